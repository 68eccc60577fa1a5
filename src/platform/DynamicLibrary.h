#pragma once
// A shared object loaded with dlopen for as long as the object lives.
#include <string>

namespace ombrel {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library at Path (UTF-8); false when it cannot be loaded (Error() says why). With
    // KeepForRun the code stays mapped after Close, for libraries that leave work queued in the event loop.
    bool Open(const std::string& path, bool keepForRun = false);
    void Close();
    bool IsOpen() const { return FHandle != nullptr; }
    // The address of an exported symbol, or null.
    void* Symbol(const std::string& name) const;
    const std::string& Error() const { return FError; }

private:
    void* FHandle = nullptr;
    std::string FError;
};

} // namespace ombrel
