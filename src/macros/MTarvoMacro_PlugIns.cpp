// Calls into user-supplied plug-in libraries: loaded, called and unloaded for every call.
#include "macros/MacroEvaluation.h"
#include "platform/DynamicLibrary.h"
#include "text/CodePages.h"

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace ombrel::macroeval {
namespace {

constexpr std::size_t OutputSize = 4098;
using TOutput = std::array<char, OutputSize>;

extern "C" {
using TLibraryFunction = void (*)(const char* parameter, char* output);
using TLibraryHook = void (*)(const char* nick1, const char* nick2, const char* nick3, const char* kind,
                              const char* channel, const char* text, char* output);
}

// Makes a folder the present folder for as long as it lives and then returns to the one before, also when
// the call fails.
class TWorkingFolder {
public:
    // When the folder cannot be entered the library still loads, by its absolute path.
    explicit TWorkingFolder(const std::filesystem::path& folder)
        : FPrevious(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC))
    {
        FEntered = FPrevious >= 0 && ::chdir(folder.c_str()) == 0;
    }
    ~TWorkingFolder()
    {
        if (FEntered) {
            [[maybe_unused]] const int restored = ::fchdir(FPrevious);
        }
        if (FPrevious >= 0)
            ::close(FPrevious);
    }
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

private:
    int FPrevious;
    bool FEntered = false;
};

std::string HostText(std::u16string_view text)
{
    return EncodePlatform(text, cpHostDefault);
}

// The output up to its first zero byte; the last byte is forced to zero so that a library filling the whole
// buffer cannot make the read run past it.
WideString OutputText(TOutput& output)
{
    output.back() = '\0';
    return DecodePlatform(std::string_view(output.data()), cpHostDefault);
}

// Opens the library at Path from its own folder and hands Call the function's address. False when the
// library cannot be loaded, so that the next candidate name is tried.
template <class TCall> bool CallInLibrary(const std::string& path, const std::string& function, TCall call)
{
    std::error_code error;
    std::filesystem::path library = std::filesystem::absolute(path, error);
    if (error)
        library = path;
    const TWorkingFolder folder(library.parent_path());
    DynamicLibrary plugIn;
    if (!plugIn.Open(library.string()))
        return false;
    if (void* symbol = plugIn.Symbol(function))
        call(symbol);
    return true;
}

bool EndsWithDll(std::string_view name)
{
    return name.size() > 4 && SameAsciiText(Utf8ToWide(name.substr(name.size() - 4)), u".dll");
}

// A library named "x.dll" by an older macro file is tried as written, then as "x.so".
template <class TCall>
void CallNamedLibrary(const std::string& macroDir, std::u16string_view library, TLookupScope scope,
                      std::u16string_view function, TCall call)
{
    const std::string name = WideToUtf8(library);
    std::vector<std::string> names{name};
    if (EndsWithDll(name))
        names.push_back(name.substr(0, name.size() - 4) + ".so");
    const std::string symbol = WideToUtf8(function);
    for (const std::string& candidate : names) {
        const std::optional<std::string> path = LookupFile(macroDir, candidate, scope);
        if (path && CallInLibrary(*path, symbol, call))
            return;
    }
}

} // namespace

WideString CallLibraryFunction(const std::string& macroDir, std::u16string_view library, std::u16string_view function,
                               std::u16string_view parameter)
{
    TOutput output{};
    const std::string argument = HostText(parameter);
    CallNamedLibrary(macroDir, library, TLookupScope::MacroFolder, function, [&](void* symbol) {
        reinterpret_cast<TLibraryFunction>(symbol)(argument.c_str(), output.data());
    });
    return OutputText(output);
}

WideString CallLibraryHook(const std::string& macroDir, std::u16string_view library, std::u16string_view function,
                           const TMacroContext& context)
{
    if (library.empty())
        return {};
    TOutput output{};
    const std::string nick = HostText(context.Nick);
    const std::string kind = HostText(context.Kind);
    const std::string channel = HostText(context.Channel);
    const std::string text = HostText(context.Text);
    CallNamedLibrary(macroDir, library, TLookupScope::MacroFolderOrAsWritten, function, [&](void* symbol) {
        reinterpret_cast<TLibraryHook>(symbol)(nick.c_str(), nick.c_str(), nick.c_str(), kind.c_str(), channel.c_str(),
                                               text.c_str(), output.data());
    });
    return OutputText(output);
}

} // namespace ombrel::macroeval
