#pragma once
// The program start: options, the single-instance check, the windows and modules in their fixed order,
// the title, the main window's initialisation and the event loop.

namespace ombrel {

struct TProgramVersion {
    int Major = 0;
    int Minor = 0;
    int Release = 0;
    int Build = 0;
};

// The process's exit status.
int RunProgram(int argc, char** argv, const TProgramVersion& version);

} // namespace ombrel
