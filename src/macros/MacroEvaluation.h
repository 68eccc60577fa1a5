#pragma once
// The pieces of one macro evaluation, shared by the MTarvoMacro_*.cpp files.
#include "macros/CTarvoMacro.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::macroeval {

// Where a character of an action text came from. Calls are only recognised in Own text, and text from the
// IRC line (Outside) never names a file or library nor forms the command word of a raw line.
enum class TOrigin : unsigned char { Own, Local, Outside };

// A text with the origin of each character.
class TMacroText {
public:
    TMacroText() = default;
    TMacroText(std::u16string_view text, TOrigin origin) { Append(text, origin); }

    const WideString& Text() const { return FText; }
    std::size_t Size() const { return FText.size(); }
    bool Has(TOrigin origin, std::size_t begin = 0, std::size_t end = WideString::npos) const;
    bool IsOwn(std::size_t begin, std::size_t end) const;
    // The origin for a value computed from this text: Outside when any character was.
    TOrigin Taint() const { return Has(TOrigin::Outside) ? TOrigin::Outside : TOrigin::Own; }

    void Append(std::u16string_view text, TOrigin origin);
    void Insert(std::size_t position, const TMacroText& text);
    void Erase(std::size_t position, std::size_t length);
    TMacroText Sub(std::size_t position, std::size_t length = WideString::npos) const;
    // The position of "$" + Name + "(" (Name ignoring ASCII case) lying wholly in Own text, or npos.
    std::size_t FindCall(std::u16string_view name) const;
    // Splits at the first Delimiter: the text before it, and this text becomes the rest (empty without one).
    TMacroText SplitAt(char16_t delimiter);

private:
    WideString FText;
    std::vector<TOrigin> FOrigins;
};

// The message line a list is evaluated for.
struct TMacroContext {
    const TTarvoMacros& List;
    std::u16string_view Kind;
    std::u16string_view Channel;
    std::u16string_view Nick;
    std::u16string_view MyNick;
    std::u16string_view Text;
};

// Grows an expansion may not exceed: calls of one function per text, and the text length after which no
// further call is expanded.
inline constexpr int MaxCallsPerFunction = 100;
inline constexpr std::size_t MaxExpandedLength = 65536;

TMacroText ExpandVariables(std::u16string_view text, const TMacroContext& context);
void ExpandFunctions(TMacroText& text, const TMacroContext& context);

bool SameAsciiText(std::u16string_view a, std::u16string_view b);
// Removes characters up to U+0020 and U+3000 at both ends.
std::u16string_view TrimBlanks(std::u16string_view text);
// Appends Piece on a new CR LF line unless it is blank.
void AppendPiece(WideString& result, std::u16string_view piece);

// Data files and libraries.
enum class TLookupScope { MacroFolder, MacroFolderOrAsWritten };
enum class TLineUse { Keep, Remove };

// A name the file functions and library calls may look up: not empty, no drive, folder delimiter, ".."
// or NUL.
bool IsPlainFileName(std::u16string_view name);
// Macro folder, then "Files/", then "File/" (a file found directly in the macro folder is moved into
// "Files/" first); with MacroFolderOrAsWritten finally Name itself.
std::optional<std::string> LookupFile(const std::string& macroDir, const std::string& name, TLookupScope scope);
// A line of the file drawn by MT19937 from Seed; Remove rewrites the file without it. Empty for an
// unreadable or empty file.
WideString TakeRandomLine(const std::string& path, TLineUse use, std::uint32_t seed);

WideString CallLibraryFunction(const std::string& macroDir, std::u16string_view library, std::u16string_view function,
                               std::u16string_view parameter);
WideString CallLibraryHook(const std::string& macroDir, std::u16string_view library, std::u16string_view function,
                           const TMacroContext& context);

} // namespace ombrel::macroeval
