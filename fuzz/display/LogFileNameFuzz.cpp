// Expands an arbitrary template with arbitrary server and room names (the three separated by U+FFFF) at an
// arbitrary moment, under a locale without era and under ja_JP. No value may change the template's folder
// structure: the path has exactly the template's folder levels, holds no NUL but the template's own, and
// a "..", "." or empty level appears only where the template itself has it.
#include "FuzzInput.h"
#include "display/LogWriter.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using namespace ombrel;

template <typename String, typename Char>
std::vector<String> Split(const String& s, std::initializer_list<Char> delimiters)
{
    std::vector<String> parts(1);
    for (Char c : s) {
        bool delimiter = false;
        for (Char d : delimiters)
            delimiter = delimiter || c == d;
        if (delimiter)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

void Check(const std::u16string& fileNameTemplate, const std::string& path)
{
    if (std::count(path.begin(), path.end(), '\0') !=
        std::count(fileNameTemplate.begin(), fileNameTemplate.end(), u'\0'))
        std::abort();
    const auto levels = Split<std::u16string, char16_t>(fileNameTemplate, {u'/', u'\\'});
    const auto names = Split<std::string, char>(path, {'/'});
    if (levels.size() != names.size())
        std::abort();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if ((name.empty() || name == "." || name == "..") && WideToUtf8(levels[i]) != name)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TTimeLocale plain("C");
    static const TTimeLocale japanese("ja_JP.UTF-8");
    if (size < 4)
        return 0;
    const std::time_t when = static_cast<std::time_t>(data[0] | (data[1] << 8) | (data[2] << 16)) * 256 + data[3];
    const auto parts = Split<std::u16string, char16_t>(UnitsOf(data + 4, size - 4), {u'\xFFFF'});
    const std::u16string& fileNameTemplate = parts[0];
    const std::u16string server = parts.size() > 1 ? parts[1] : u"Net";
    const std::u16string room = parts.size() > 2 ? parts[2] : u"#a";
    for (const TTimeLocale* locale : {&plain, &japanese})
        Check(fileNameTemplate, ExpandLogFileName(fileNameTemplate, server, room, when, *locale));
    return 0;
}
