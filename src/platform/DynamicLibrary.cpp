/*
 * Owns one dlopen handle at a time and releases it on Close, on reopening and on destruction.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace ombrel {

DynamicLibrary::~DynamicLibrary()
{
    Close();
}

bool DynamicLibrary::Open(const std::string& path, bool keepForRun)
{
    // The old library goes before the new one is tried, so a failed Open leaves none open.
    Close();
    // RTLD_LOCAL keeps one plug-in's symbols from leaking into the next one's.
    FHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keepForRun ? RTLD_NODELETE : 0));
    if (!FHandle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = dlerror();
        FError = why ? why : "dlopen failed";
        return false;
    }
    FError.clear();
    return true;
}

void DynamicLibrary::Close()
{
    if (FHandle) {
        dlclose(FHandle);
        FHandle = nullptr;
    }
}

void* DynamicLibrary::Symbol(const std::string& name) const
{
    if (!FHandle)
        return nullptr;
    return dlsym(FHandle, name.c_str());
}

} // namespace ombrel
