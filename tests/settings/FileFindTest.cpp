/*
 * Checks a wildcard search over one folder that selects files, folders or both. A search stands on
 * its first match once constructed, and the caller steps on with FindNext while Found holds. The
 * fixture's names cover letter case, a leading dot, a missing extension and a folder that looks
 * like a text file.
 */
#include "settings/FileFind.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

class FileFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"b.txt", "a.txt", "C.TXT", "notes.md", ".hidden.txt", "noext"})
            FFolder.Write(name, "x");
        std::filesystem::create_directory(FFolder.Path() + "sub.txt");
    }
    static std::vector<std::string> Names(TFileFind&& find)
    {
        std::vector<std::string> names;
        for (; find.Found(); find.FindNext())
            names.push_back(find.Name());
        return names;
    }

    testing::TTempFolder FFolder;
};

TEST_F(FileFindTest, PatternsAndAttributes)
{
    struct TCase {
        std::string Pattern;
        int Attributes;
        std::vector<std::string> Expected;
    };
    // Matches ignore case but come in byte order, so "C.TXT" precedes "a.txt". Names with a
    // leading dot appear only when the pattern starts with a dot too. An empty pattern and "*.*"
    // also find "noext".
    const TCase cases[] = {
        {"*.txt", faFiles, {"C.TXT", "a.txt", "b.txt"}},
        {"*.txt", faAnyFile, {"C.TXT", "a.txt", "b.txt", "sub.txt"}},
        {"*.txt", faFolders, {"sub.txt"}},
        {"?.txt", faFiles, {"C.TXT", "a.txt", "b.txt"}},
        {"", faAnyFile, {"C.TXT", "a.txt", "b.txt", "noext", "notes.md", "sub.txt"}},
        {"*.*", faFiles, {"C.TXT", "a.txt", "b.txt", "noext", "notes.md"}},
        {".h*", faFiles, {".hidden.txt"}},
        {"*.none", faAnyFile, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Names(TFileFind(FFolder.Path() + c.Pattern, c.Attributes)), c.Expected) << c.Pattern;
}

TEST_F(FileFindTest, FullNameIsTheFolderPartAndTheName)
{
    TFileFind find(FFolder.Path() + "a.*");
    ASSERT_TRUE(find.Found());
    EXPECT_EQ(find.Folder(), FFolder.Path());
    EXPECT_EQ(find.FullName(), FFolder.Path() + "a.txt");
    EXPECT_FALSE(find.IsFolder());
    EXPECT_FALSE(find.FindNext());
    // Stepping past the end stays harmless: it returns false again and the name is empty.
    EXPECT_FALSE(find.FindNext());
    EXPECT_EQ(find.Name(), "");
}

TEST_F(FileFindTest, MissingFolderFindsNothing)
{
    TFileFind find(FFolder.Path() + "missing/*.txt");
    EXPECT_FALSE(find.Found());
}

} // namespace
} // namespace ombrel
