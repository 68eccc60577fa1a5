/*
 * Checks where the program keeps settings, macros, logs, downloads and shipped server lists, as
 * derived from the program folder, a data folder override or the environment. The fixture gives
 * each test a temp home without XDG variables and puts the process-wide state back afterwards.
 * Path tests set a folder, a variable or a file first and then compare the whole returned string,
 * closing slash included. The tests at the end try the folder helpers on real files and folders.
 */
#include "settings/DataFolders.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace ombrel {
namespace {

// Points HOME and the XDG variables into a temp folder and restores everything afterwards.
class DataFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            // The text is copied because a later setenv may invalidate the pointer from getenv. An
            // empty optional records "was not set", which TearDown must tell apart from "set to
            // nothing".
            FSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", FHome.Path().c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : FSaved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // Both settings outlive a test, so they are cleared here; otherwise the next test would
        // start with this one's folders.
        SetProgramFolder("");
        SetDataFolderBase("");
    }

    testing::TTempFolder FHome;
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

// Where the data goes for each kind of program folder. "<home>" is the temp home, "<program>" the
// program's folder; an empty data dir means no --data-dir.
struct TDataRule {
    const char* Case;
    std::string Program;
    bool PortableMarker;
    std::string DataDir;
    std::string Root;        // base of Logs/
    std::string PerUserRoot; // base of Settings/ and Macros/ (Root + "Settings/<login>/" unless --data-dir)
};

TEST_F(DataFoldersTest, DataFolderRuleForEachKindOfProgramFolder)
{
    const std::string home = FHome.Path();
    const std::string login = GetLoginName();
    ASSERT_FALSE(login.empty());
    const std::string build = home + "src/build/debug/src/shell/";
    const std::string portable = home + "Tools/Chat/";
    const std::string xdg = home + ".local/share/OmbrelIRC/";
    const TDataRule rules[] = {
        {"portable marker", portable, true, "", portable, portable + "Settings/" + login + "/"},
        {"build tree", build, false, "", xdg, xdg + "Settings/" + login + "/"},
        {"system-wide /usr", "/usr/bin/", false, "", xdg, xdg + "Settings/" + login + "/"},
        {"system-wide /opt", "/opt/ombrel/bin/", false, "", xdg, xdg + "Settings/" + login + "/"},
        {"--data-dir on a build", build, false, home + "d", home + "d/", home + "d/Settings/"},
        {"--data-dir on a portable one", portable, true, home + "d", home + "d/", home + "d/Settings/"},
    };
    std::filesystem::create_directories(portable);
    std::filesystem::create_directories(build);
    // The marker is a file called "portable" beside the program. It stays for the whole loop, so
    // the last row shows that a data dir wins over the marker.
    FHome.Write("Tools/Chat/portable", "");
    for (const TDataRule& rule : rules) {
        SCOPED_TRACE(rule.Case);
        SetProgramFolder(rule.Program);
        SetDataFolderBase(rule.DataDir);
        EXPECT_EQ(GetLogFolder(), rule.Root + "Logs/");
        // For login "taro", a build tree gives .local/share/OmbrelIRC/Settings/taro/Settings/
        // under the home. With --data-dir the login level drops out: d/Settings/.
        EXPECT_EQ(GetSettingsFolder(), rule.PerUserRoot + "Settings/");
        EXPECT_EQ(GetMacroFolder(), rule.PerUserRoot + "Macros/");
        EXPECT_TRUE(std::filesystem::is_directory(GetMacroFolder()));
        // The backslash in the argument comes back as a slash, and the result lies under Root,
        // without the login level.
        EXPECT_EQ(GetDataFolder("Settings\\", false), rule.Root + "Settings/");
    }
}

TEST_F(DataFoldersTest, XdgDataHomeMovesTheDataUnlessRelative)
{
    SetProgramFolder(FHome.Path() + "build/");
    const std::string data = FHome.Path() + "data/";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(GetLogFolder(), data + "OmbrelIRC/Logs/");
    EXPECT_EQ(GetSettingsFolder(), data + "OmbrelIRC/Settings/" + GetLoginName() + "/Settings/");
    ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    // The variable changed between two calls and the answer followed, so the folder must be worked
    // out anew each time. A relative value counts as not set.
    EXPECT_EQ(GetLogFolder(), FHome.Path() + ".local/share/OmbrelIRC/Logs/");
}

TEST_F(DataFoldersTest, ShippedServerListsLieBesideTheProgramOrUnderTheSharePrefix)
{
    SetProgramFolder(FHome.Path() + "build/");
    EXPECT_EQ(GetServerListFolder(), FHome.Path() + "build/Servers/");
    // Passed without a closing slash on purpose: "/usr/bin" must still lead to the prefix "/usr"
    // and from there to its share folder.
    SetProgramFolder("/usr/bin");
    EXPECT_EQ(GetServerListFolder(), "/usr/share/OmbrelIRC/Servers/");
}

TEST_F(DataFoldersTest, LoginNameIsOneSafeFolderName)
{
    EXPECT_EQ(LoginFolderName("taro"), "taro");
    EXPECT_EQ(LoginFolderName("a/b"), "a_b");
    // A name of dots alone would point at the folder itself or its parent, so its dots become
    // underscores. "..x" is an ordinary name and stays.
    EXPECT_EQ(LoginFolderName(".."), "__");
    EXPECT_EQ(LoginFolderName("."), "_");
    EXPECT_EQ(LoginFolderName("..x"), "..x");
    // An overlong name gives an empty string rather than a shortened one, which two logins could
    // share.
    EXPECT_EQ(LoginFolderName(std::string(261, 'a')), "");
}

TEST_F(DataFoldersTest, DownloadFolderFollowsTheXdgDocumentsFolder)
{
    EXPECT_EQ(GetDefaultDownloadFolder(), FHome.Path() + "Documents/OmbrelIRC/");
    std::filesystem::create_directories(FHome.Path() + ".config");
    // $HOME inside the quoted value has to be expanded, and the comment line skipped.
    // XDG_CONFIG_HOME is unset, so the file is looked for in .config under the home.
    FHome.Write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(GetDefaultDownloadFolder(), FHome.Path() + "Dokumente/OmbrelIRC/");
}

TEST_F(DataFoldersTest, ForceDirectoriesCreatesMissingParents)
{
    const std::string deep = FHome.Path() + "a/b/c/";
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(ForceDirectories(deep)) << "an existing folder is fine";
    FHome.Write("file", "x");
    EXPECT_FALSE(ForceDirectories(FHome.Path() + "file"));
    // A file in the place of a parent folder makes the call return false.
    EXPECT_FALSE(ForceDirectories(FHome.Path() + "file/sub"));
}

TEST_F(DataFoldersTest, DirectoryAndFileExistTellFoldersFromFiles)
{
    FHome.Write("file", "x");
    EXPECT_TRUE(DirectoryExists(FHome.Path()));
    EXPECT_FALSE(DirectoryExists(FHome.File("file")));
    EXPECT_FALSE(DirectoryExists(FHome.File("missing")));
    EXPECT_TRUE(FileExists(FHome.File("file")));
    EXPECT_FALSE(FileExists(FHome.Path()));
    EXPECT_FALSE(FileExists(FHome.File("missing")));
    EXPECT_FALSE(FileExists(""));
}

} // namespace
} // namespace ombrel
