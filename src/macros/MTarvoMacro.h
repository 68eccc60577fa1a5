#pragma once
// The macro module: runs the macro files a server entry uses on one message line and returns the IRC
// command lines they produce. Evaluation is pure: nothing is sent here, and the caller bounds chains of
// macros that answer their own echoed lines.
#include "macros/CTarvoMacro.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel {

class TTarvoMacroModule {
public:
    TTarvoMacroModule();
    ~TTarvoMacroModule();
    TTarvoMacroModule(const TTarvoMacroModule&) = delete;
    TTarvoMacroModule& operator=(const TTarvoMacroModule&) = delete;

    // The folder set, or the per-user default "Settings/Macros/" (created when missing). UTF-8, ends with
    // "/".
    std::string MacroDir() const;
    void SetMacroDir(const std::string& dir);

    bool EffectMacro = true; // false pauses every macro
    TTarvoMacros::TClock Now = [] { return std::chrono::system_clock::now(); };

    // Runs name + ".tmf" of every name in UseMacros (the server entry's list, host code page), in order, on
    // one line of a PRIVMSG or ACTION; the result holds the commands as CR LF separated lines, or is empty.
    WideString ExecuteMacros(const std::vector<AnsiString>& useMacros, std::u16string_view kind,
                             std::u16string_view channel, std::u16string_view nick, std::u16string_view myNick,
                             std::u16string_view text);

private:
    struct TCachedFile;
    TTarvoMacros* LoadMacroFile(const std::string& path);

    std::string FMacroDir;
    // Parsed macro files by path, reused only while the file's identity, size and time stamp are unchanged.
    std::map<std::string, std::unique_ptr<TCachedFile>> FCache;
};

// A subject matches when any "|"-separated alternative covers it whole; "*" is any run, "?" one character,
// A-Z equal a-z. An empty pattern matches everything.
bool MatchesPattern(std::u16string_view pattern, std::u16string_view subject);

} // namespace ombrel
