// ombrelirc-codec: the client's code-page detection and conversion on standard input, for checking lines
// by hand and in scripts.
#include "text/CodePages.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace ombrel;

// Kept apart from 1, which main returns when the output could not be written, so scripts can tell
// the two.
constexpr int kUsageError = 2;

constexpr const char* kHelp = "Usage: ombrelirc-codec COMMAND [CODEPAGE]\n"
                              "\n"
                              "Detects and converts text the way OmbrelIRC does, reading standard input.\n"
                              "\n"
                              "Commands:\n"
                              "  detect         print the detected code page of each input line (CR LF or LF ended)\n"
                              "  decode CP      convert input in code page CP to UTF-8\n"
                              "  encode CP      convert UTF-8 input to code page CP, as the client sends it\n"
                              "  --help, -h     show this text\n"
                              "\n"
                              "Code pages are Windows numbers: 932 Shift_JIS, 50220 ISO-2022-JP, 51932 EUC-JP,\n"
                              "65001 UTF-8, 65000 UTF-7, 20127 US-ASCII, 0 the host default (932).\n"
                              "Detection prints 1252 when it finds no code page, or 1200/1201 for a UTF-16 guess.\n";

// Stream buffer iterators skip no white space, so line ends and blanks reach the converter
// unchanged.
std::string ReadAll(std::istream& in)
{
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(std::string_view bytes)
{
    // Written by length, not as a C string, so zero bytes in converted text don't cut it short.
    std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Detect(std::istream& in)
{
    std::string line;
    // An empty line still gets its line of output, so results can be matched to input lines by
    // number. A last line without LF is examined too.
    while (std::getline(in, line)) {
        // getline has removed the LF only; the CR must go as well so that detection sees just the
        // text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::cout << DetectCodePage(line) << '\n';
    }
}

// The decoder and encoder the client picks for a code page.
void Decode(int codePage, std::string_view bytes)
{
    // Shift_JIS and ISO-2022-JP go to DecodeText, other code pages to DecodePlatform.
    const bool own = codePage == cpShiftJIS || codePage == cpJIS;
    Write(WideToUtf8(own ? DecodeText(codePage, bytes) : DecodePlatform(bytes, codePage)));
}

void Encode(int codePage, std::string_view utf8)
{
    const WideString text = Utf8ToWide(utf8);
    // UTF-8 has its own encoder; the remaining code pages go through EncodeText.
    Write(codePage == cpUTF8 ? EncodeUTF8(text) : EncodeText(codePage, text));
}

// Accepts a whole decimal number and nothing else. "932x" stops before the end and is refused, an
// empty or too large number gives an error, and from_chars skips no leading blanks. IsConvertible
// comes last because it needs a value that was really read.
std::optional<int> ParseCodePage(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !IsConvertible(value))
        return std::nullopt;
    return value;
}

// Reports on standard error, so a script's converted output stays free of messages, and returns
// the status so that callers can report and leave in one statement.
int UsageError(const std::string& message)
{
    std::cerr << "ombrelirc-codec: " << message << " (try --help)\n";
    return kUsageError;
}

// The arguments are checked in full before standard input is read, so a mistyped command fails at
// once instead of waiting for input.
int Run(int argc, char** argv)
{
    if (argc < 2)
        return UsageError("missing command");
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h") {
        std::cout << kHelp;
        return 0;
    }
    if (command == "detect") {
        if (argc != 2)
            return UsageError("detect takes no argument");
        Detect(std::cin);
        return 0;
    }
    if (command != "decode" && command != "encode")
        return UsageError("unknown command '" + std::string(command) + "'");
    if (argc != 3)
        return UsageError(std::string(command) + " needs exactly one code page");
    const std::optional<int> codePage = ParseCodePage(argv[2]);
    if (!codePage)
        return UsageError("'" + std::string(argv[2]) + "' is not a code page that can be converted");
    // Read whole rather than by line, because a multibyte character or an ISO-2022-JP shift state
    // must not be cut at a block or line boundary.
    const std::string input = ReadAll(std::cin);
    if (command == "decode")
        Decode(*codePage, input);
    else
        Encode(*codePage, input);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the first input or output. C++ streams may then buffer on their own, so
    // stdio calls must not be mixed in.
    std::ios::sync_with_stdio(false);
    const int status = Run(argc, argv);
    // Flushed before the stream is tested, so that a write that fails only now, on a full disk for
    // example, still turns the exit status into 1.
    std::cout.flush();
    return std::cout ? status : 1;
}
