#pragma once
// Where every file the system keeps lives. Paths are UTF-8 and end with "/".
// Data lives in $XDG_DATA_HOME/OmbrelIRC/ wherever the program is installed or built, so removing a build
// folder never takes the user's servers and logs with it; only a file named "portable" in the program's
// folder keeps the data beside the program. SetDataFolderBase (the --data-dir option) replaces the base for
// everything.
#include <string>

namespace ombrel {

// The program start calls this once with --data-dir; an empty path restores the rule above.
void SetDataFolderBase(const std::string& dir);
// The base set by SetDataFolderBase (with its delimiter); empty when the rule above holds.
std::string GetDataFolderBase();
// The folder of the running program (with its delimiter); tests may override it.
std::string GetProgramFolder();
void SetProgramFolder(const std::string& dir);

// The folder for SubFolder ("\" counts as "/"): under the data base when there is one (PerUser unused),
// otherwise under the data root of the rule above, followed by the login name when PerUser is set.
std::string GetDataFolder(const std::string& subFolder, bool perUser);
std::string GetSettingsFolder(); // holds Servers.ini, Settings.ini, Styles.ini
std::string GetMacroFolder();    // created when missing
std::string GetLogFolder();      // base of the log path templates
// The shipped Servers/*.txt lists: beside a portable program, <prefix>/share/OmbrelIRC/Servers/ for a
// system-wide one.
std::string GetServerListFolder();
// The XDG documents folder (~/Documents when none is configured) followed by "OmbrelIRC/".
std::string GetDefaultDownloadFolder();

// The login name as one safe folder name; empty when it cannot be had.
std::string GetLoginName();
// A login name made safe as one folder name: no "/" and never "." or ".."; empty when it is too long.
std::string LoginFolderName(std::string loginName);

// Creates a folder with all missing parents (readable by the user only); false when it cannot.
bool ForceDirectories(const std::string& dir);
// Whether Path names a folder, or a regular file; links are followed.
bool DirectoryExists(const std::string& path);
bool FileExists(const std::string& path);

} // namespace ombrel
