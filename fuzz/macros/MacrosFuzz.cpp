// The input is a macro file, a NUL, the message text (UTF-8), a NUL and the sender's nick. The file is
// loaded as a ".tmf"; every macro's Params must read back to itself, and the macros are run on the line.
// Plug-ins are left out: their action and function names are altered before the run. A data file whose
// lines call themselves is in place, so expansion must stay bounded.
#include "macros/CTarvoMacro.h"
#include "text/TextHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using namespace ombrel;

constexpr std::size_t MaxResultLength = 16 * 1024 * 1024;

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrel-macros-fuzz-XXXXXX").string();
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

void Write(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string_view NextPart(std::string_view& input)
{
    const std::size_t end = input.find('\0');
    const std::string_view part = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    return part;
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

    const std::filesystem::path macroFile = Folder() / "fuzz.tmf";
    Write(macroFile, file);
    Write(Folder() / "Files" / "self.txt", "$File(self.txt)$File(self.txt)\r\n$FileOnce(self.txt)x\r\n");
    TTarvoMacros macros;
    macros.LoadFromFile(macroFile.string());
    for (int i = 0; i < macros.Count(); ++i) {
        TTarvoMacro& macro = *macros.Items(i);
        TTarvoMacro reread;
        reread.SetParams(macro.Params());
        if (reread.Params() != macro.Params())
            std::abort();
        macro.Action = WithoutPlugIns(macro.Action);
        macro.ActVal = WithoutPlugIns(macro.ActVal);
    }
    macros.SetMacroDir(Folder().string());
    macros.UserNickName = u"me";
    const WideString result = macros.Execute(u"PRIVMSG", u"#a", nick, u"me", text);
    if (result.size() > MaxResultLength)
        std::abort();
    return 0;
}
