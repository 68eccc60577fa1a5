/*
 * Works out the folders for settings, logs, macros, server lists and downloads. GetDataFolder is
 * the centre: a base set by SetDataFolderBase wins, then a portable program's own folder, then the
 * XDG data folder. The base and the program folder are shared state behind one mutex and are
 * handed out as copies. Most paths are only computed, so a caller that writes must create the
 * folder with ForceDirectories, which GetMacroFolder does itself.
 */
#include "settings/DataFolders.h"

#include "platform/FileBytes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {
namespace {

constexpr std::size_t kMaxLoginName = 260;

// Guards both strings below. It is not recursive, so code holding it must not call DataBase or
// GetProgramFolder.
std::mutex gMutex;
std::string gDataBase;
std::string gProgramFolder;

// An empty path becomes "/", the root, which is why the setters test for an empty one first.
std::string WithDelimiter(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/') + 1);
}

std::string OwnProgramFolder()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length. On
    // failure the program folder is taken to be the current one.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? FolderOf(std::string(buffer, static_cast<std::size_t>(n))) : std::string("./");
}

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    std::string home = Environment("HOME");
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::geteuid()))
            home = pw->pw_dir;
    return WithDelimiter(home);
}

// XDG base folders must be absolute; anything else falls back to the default.
std::string XdgFolder(const char* variable, const std::string& fallback)
{
    const std::string value = Environment(variable);
    return value.starts_with('/') ? WithDelimiter(value) : fallback;
}

bool IsSystemWide(const std::string& programFolder)
{
    return programFolder.starts_with("/usr/") || programFolder.starts_with("/opt/");
}

bool IsPortable(const std::string& programFolder)
{
    // Must be a regular file; a folder of that name does not count.
    return FileExists(programFolder + "portable");
}

std::string DataBase()
{
    std::lock_guard lock(gMutex);
    return gDataBase;
}

// The documents folder as user-dirs.dirs names it: XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string ConfiguredDocumentsFolder()
{
    const std::string bytes =
        ReadFileBytes(XdgFolder("XDG_CONFIG_HOME", HomeFolder() + ".config/") + "user-dirs.dirs").value_or("");
    const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
    for (const std::string_view line : SplitAtLineFeeds(bytes)) {
        if (!line.starts_with(prefix) || !line.ends_with('"'))
            continue;
        // For a line that is nothing but the prefix the length wraps round to a huge number;
        // substr cuts it to what is left, and the empty value is passed over below.
        std::string value(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        // HomeFolder already ends with "/", so the 6 characters of "$HOME/" go: "$HOME/Documents"
        // becomes "/home/u/" + "Documents".
        if (value.starts_with("$HOME/"))
            value = HomeFolder() + value.substr(6);
        if (value.starts_with('/'))
            return WithDelimiter(value);
    }
    return {};
}

} // namespace

void SetDataFolderBase(const std::string& dir)
{
    std::lock_guard lock(gMutex);
    gDataBase = dir.empty() ? std::string() : WithDelimiter(dir);
}

std::string GetDataFolderBase()
{
    return DataBase();
}

std::string GetProgramFolder()
{
    std::lock_guard lock(gMutex);
    // Looked up at the first call and kept. SetProgramFolder with an empty path clears it, so the
    // next call looks it up again.
    if (gProgramFolder.empty())
        gProgramFolder = OwnProgramFolder();
    return gProgramFolder;
}

void SetProgramFolder(const std::string& dir)
{
    std::lock_guard lock(gMutex);
    gProgramFolder = dir.empty() ? std::string() : WithDelimiter(dir);
}

std::string GetLoginName()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return LoginFolderName(pw && pw->pw_name ? pw->pw_name : "");
}

std::string LoginFolderName(std::string name)
{
    // A name beyond the limit is refused, not cut; GetDataFolder then leaves out the login folder.
    if (name.size() > kMaxLoginName)
        return {};
    std::replace(name.begin(), name.end(), '/', '_');
    // Only these two whole names would lead to another folder: ".." becomes "__", while "a.b"
    // stays.
    if (name == "." || name == "..")
        std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

std::string GetDataFolder(const std::string& subFolder, bool perUser)
{
    std::string sub = subFolder;
    std::replace(sub.begin(), sub.end(), '\\', '/');
    // DataBase has released the mutex when it returns, so GetProgramFolder can take it below.
    if (const std::string base = DataBase(); !base.empty())
        return WithDelimiter(base + sub);
    const std::string program = GetProgramFolder();
    const std::string root =
        IsPortable(program) ? program : XdgFolder("XDG_DATA_HOME", HomeFolder() + ".local/share/") + "OmbrelIRC/";
    std::string folder = WithDelimiter(root + sub);
    if (const std::string login = perUser ? GetLoginName() : std::string(); !login.empty())
        folder += login + '/';
    return folder;
}

std::string GetSettingsFolder()
{
    // The login name comes between the two parts: ".../OmbrelIRC/Settings/u/Settings/", or
    // "<base>/Settings/Settings/" with a data base.
    return GetDataFolder("Settings", true) + "Settings/";
}

std::string GetMacroFolder()
{
    std::string folder = GetDataFolder("Settings/", true) + "Macros/";
    // The result is not looked at: the path is returned even when the folder could not be created.
    ForceDirectories(folder);
    return folder;
}

std::string GetLogFolder()
{
    return GetDataFolder("Logs", false);
}

std::string GetServerListFolder()
{
    const std::string program = GetProgramFolder();
    if (!IsSystemWide(program))
        return program + "Servers/";
    // <prefix>/bin/ -> <prefix>/share/OmbrelIRC/Servers/
    const std::string prefix = FolderOf(program.substr(0, program.size() - 1));
    // The trailing "/" was cut before FolderOf, or it would have given the same folder back:
    // "/usr/bin/" to "/usr/bin" to "/usr/".
    return prefix + "share/OmbrelIRC/Servers/";
}

std::string GetDefaultDownloadFolder()
{
    std::string documents = ConfiguredDocumentsFolder();
    if (documents.empty())
        documents = HomeFolder() + "Documents/";
    return documents + "OmbrelIRC/";
}

bool ForceDirectories(const std::string& dir)
{
    if (dir.empty())
        return false;
    const std::string path = WithDelimiter(dir);
    // Starts at 1 to pass over the root's "/". "/a/b/" creates "/a" and then "/a/b"; the delimiter
    // added above makes the last part count too.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also reported when a file has the name, so the end result is tested once more.
    return DirectoryExists(path);
}

bool DirectoryExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace ombrel
