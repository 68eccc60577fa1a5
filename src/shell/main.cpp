/*
 * Hands the command line and the build's four-part version to RunProgram.
 */
#include "shell/ProgramStart.h"

int main(int argc, char** argv)
{
    return ombrel::RunProgram(argc, argv,
                              {OMBREL_VERSION_MAJOR, OMBREL_VERSION_MINOR, OMBREL_VERSION_PATCH, OMBREL_VERSION_TWEAK});
}
