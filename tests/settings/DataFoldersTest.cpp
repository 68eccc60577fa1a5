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
        SetProgramFolder("");
        SetDataFolderBase("");
    }

    testing::TTempFolder FHome;
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST_F(DataFoldersTest, PortableInstallKeepsPerUserSettingsBesideTheProgram)
{
    const std::string program = FHome.Path() + "Tools/Chat/";
    SetProgramFolder(program);
    const std::string login = GetLoginName();
    ASSERT_FALSE(login.empty());
    EXPECT_EQ(GetSettingsFolder(), program + "Settings/" + login + "/Settings/");
    EXPECT_EQ(GetLogFolder(), program + "Logs/");
    EXPECT_EQ(GetDataFolder("Settings\\", false), program + "Settings/");
    EXPECT_EQ(GetServerListFolder(), program + "Servers/");
    EXPECT_EQ(GetMacroFolder(), program + "Settings/" + login + "/Macros/");
    EXPECT_TRUE(std::filesystem::is_directory(GetMacroFolder()));
}

TEST_F(DataFoldersTest, SystemWideInstallKeepsDataInXdgDataHome)
{
    SetProgramFolder("/usr/bin");
    const std::string data = FHome.Path() + "data/";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(GetSettingsFolder(), data + "OmbrelIRC/Settings/Settings/");
    EXPECT_EQ(GetMacroFolder(), data + "OmbrelIRC/Settings/Macros/");
    EXPECT_EQ(GetLogFolder(), data + "OmbrelIRC/Logs/");
    EXPECT_EQ(GetServerListFolder(), "/usr/share/OmbrelIRC/Servers/");

    ::unsetenv("XDG_DATA_HOME");
    SetProgramFolder("/opt/ombrel/bin/");
    EXPECT_EQ(GetSettingsFolder(), FHome.Path() + ".local/share/OmbrelIRC/Settings/Settings/");
    ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(GetLogFolder(), FHome.Path() + ".local/share/OmbrelIRC/Logs/");
}

TEST_F(DataFoldersTest, DataDirReplacesTheBaseForEverything)
{
    SetProgramFolder("/usr/bin/");
    SetDataFolderBase(FHome.Path() + "d");
    EXPECT_EQ(GetSettingsFolder(), FHome.Path() + "d/Settings/Settings/");
    EXPECT_EQ(GetMacroFolder(), FHome.Path() + "d/Settings/Macros/");
    EXPECT_EQ(GetLogFolder(), FHome.Path() + "d/Logs/");
    SetDataFolderBase("");
    EXPECT_EQ(GetLogFolder(), FHome.Path() + ".local/share/OmbrelIRC/Logs/");
}

TEST_F(DataFoldersTest, LoginNameIsOneSafeFolderName)
{
    EXPECT_EQ(LoginFolderName("taro"), "taro");
    EXPECT_EQ(LoginFolderName("a/b"), "a_b");
    EXPECT_EQ(LoginFolderName(".."), "__");
    EXPECT_EQ(LoginFolderName("."), "_");
    EXPECT_EQ(LoginFolderName("..x"), "..x");
    EXPECT_EQ(LoginFolderName(std::string(261, 'a')), "");
}

TEST_F(DataFoldersTest, DownloadFolderFollowsTheXdgDocumentsFolder)
{
    EXPECT_EQ(GetDefaultDownloadFolder(), FHome.Path() + "Documents/OmbrelIRC/");
    std::filesystem::create_directories(FHome.Path() + ".config");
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
