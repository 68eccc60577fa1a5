#pragma once
// Where every file the system keeps lives. Paths are UTF-8 and end with "/".
// A system-wide install (program under /usr/ or /opt/) keeps data in $XDG_DATA_HOME/OmbrelIRC/; any other
// install is portable and keeps it beside the program. SetDataFolderBase (the --data-dir option) replaces
// the base for everything.
#include <string>

namespace ombrel {

// The program start calls this once with --data-dir; an empty path restores the rule above.
void SetDataFolderBase(const std::string& dir);
// The folder of the running program (with its delimiter); tests may override it.
std::string GetProgramFolder();
void SetProgramFolder(const std::string& dir);

std::string GetDataFolder(const std::string& subFolder, bool perUser);
std::string GetSettingsFolder();      // holds Servers.ini, Settings.ini, Styles.ini
std::string GetMacroFolder();         // created when missing
std::string GetLogFolder();           // base of the log path templates
std::string GetServerListFolder();    // the shipped Servers/*.txt lists
std::string GetDefaultDownloadFolder();

// Creates a folder with all missing parents; false when it cannot.
bool ForceDirectories(const std::string& dir);

} // namespace ombrel
