// The input is a macro file, a NUL, the message text (UTF-8), a NUL, the sender's nick, a NUL and a
// pattern and subject as raw UTF-16LE code units separated by a tab. The file is loaded as a ".tmf"; every
// macro's Params must read back to itself, patterns must match exactly when a plain dynamic-programming
// matcher says so, and the macros are run on the line.
// Plug-ins are left out: their action and function names are altered before the run. A data file whose
// lines call themselves is in place, so expansion must stay bounded.
#include "macros/CTarvoMacro.h"
#include "macros/MTarvoMacro.h"
#include "support/TempFolder.h"
#include "text/TextHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ombrel;

constexpr std::size_t MaxResultLength = 16 * 1024 * 1024;

// The macro folder of the whole run, removed when the run ends.
const ombrel::testing::TTempFolder& Folder()
{
    static const ombrel::testing::TTempFolder folder;
    return folder;
}

std::string_view NextPart(std::string_view& input)
{
    const std::size_t end = input.find('\0');
    const std::string_view part = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return part;
}

// Code points; a lone surrogate stands for itself.
std::u32string CodePoints(std::u16string_view text)
{
    std::u32string points;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            points += static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00));
        else
            points += c;
    }
    return points;
}

char32_t Fold(char32_t c)
{
    return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

bool ReferenceAlternative(const std::u32string& pattern, const std::u32string& subject)
{
    // covered[j]: the pattern read so far covers the first j characters of the subject.
    std::vector<bool> covered(subject.size() + 1, false);
    covered[0] = true;
    for (char32_t p : pattern) {
        std::vector<bool> next(subject.size() + 1, false);
        for (std::size_t j = 0; j <= subject.size(); ++j) {
            if (p == U'*')
                next[j] = covered[j] || (j > 0 && next[j - 1]);
            else if (j > 0)
                next[j] = covered[j - 1] && (p == U'?' || Fold(p) == Fold(subject[j - 1]));
        }
        covered = std::move(next);
    }
    return covered[subject.size()];
}

bool ReferenceMatch(std::u16string_view pattern, std::u16string_view subject)
{
    if (pattern.empty())
        return true;
    const std::u32string points = CodePoints(subject);
    while (!pattern.empty()) {
        const std::size_t bar = pattern.find(u'|');
        if (ReferenceAlternative(CodePoints(pattern.substr(0, bar)), points))
            return true;
        if (bar == std::u16string_view::npos)
            break;
        pattern.remove_prefix(bar + 1);
    }
    return false;
}

WideString WithoutPlugIns(WideString text)
{
    for (std::size_t at = 0; at + 3 <= text.size(); ++at)
        if (SameText(std::u16string_view(text).substr(at, 3), u"Dll"))
            text[at + 1] = u'x';
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view file = NextPart(input);
    const WideString text = Utf8ToWide(NextPart(input));
    const WideString nick = Utf8ToWide(NextPart(input));
    WideString units(input.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(input[2 * i]) |
                                         (static_cast<unsigned char>(input[2 * i + 1]) << 8));
    const std::size_t tab = units.find(u'\t');
    const std::u16string_view pattern = std::u16string_view(units).substr(0, tab);
    const std::u16string_view subject =
        tab == WideString::npos ? std::u16string_view() : std::u16string_view(units).substr(tab + 1);
    if (MatchesPattern(pattern, subject) != ReferenceMatch(pattern, subject))
        std::abort();

    const std::string macroFile = Folder().File("fuzz.tmf");
    ombrel::testing::WriteFile(macroFile, std::string(file));
    Folder().Write("Files/self.txt", "$File(self.txt)$File(self.txt)\r\n$FileOnce(self.txt)x\r\n");
    TTarvoMacros macros;
    macros.LoadFromFile(macroFile);
    for (int i = 0; i < macros.Count(); ++i) {
        TTarvoMacro& macro = *macros.Items(i);
        TTarvoMacro reread;
        reread.SetParams(macro.Params());
        if (reread.Params() != macro.Params())
            std::abort();
        for (const WideString* field : {&macro.User, &macro.Channel, &macro.MSG})
            if (MatchesPattern(*field, text) != ReferenceMatch(*field, text))
                std::abort();
        macro.Action = WithoutPlugIns(macro.Action);
        macro.ActVal = WithoutPlugIns(macro.ActVal);
    }
    macros.SetMacroDir(Folder().Path());
    macros.UserNickName = u"me";
    const WideString result = macros.Execute(u"PRIVMSG", u"#a", nick, u"me", text);
    if (result.size() > MaxResultLength)
        std::abort();
    return 0;
}
