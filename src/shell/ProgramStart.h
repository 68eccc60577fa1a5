#pragma once
// The program start: options, the single-instance check, the windows and modules in their fixed order,
// the title, the main window's initialisation and the event loop.

#include <QString>

namespace ombrel {

struct TProgramVersion {
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
};

// The keyring service the passwords are kept under: a run with --data-dir DataDir never shares them
// with the usual data folder or with another data folder.
QString KeyringService(const QString& dataDir);

// The process's exit status.
int RunProgram(int argc, char** argv, const TProgramVersion& version);

} // namespace ombrel
