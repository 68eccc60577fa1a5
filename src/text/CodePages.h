#pragma once
// Code-page numbers, detection of a received line's code page, and conversion between the wire
// encodings (ISO-2022-JP, Shift_JIS, EUC-JP, UTF-8, ...) and UTF-16.
#include "text/Strings.h"

#include <cstddef>
#include <string_view>

namespace ombrel {

// Windows code-page numbers, as stored in settings files and compared in code.
constexpr int cpHostDefault = 0;
constexpr int cpShiftJIS = 932;
constexpr int cpJIS = 50220;
constexpr int cpEUCJP = 51932;
constexpr int cpUTF8 = 65001;
constexpr int cpUTF7 = 65000;
constexpr int cpASCII = 20127;
constexpr int cpWestern = 1252; // detection result: no code page found
constexpr int cpUTF16LE = 1200;
constexpr int cpUTF16BE = 1201;

// The host code page that code page 0 stands for (932 unless changed at start-up).
int HostCodePage();
void SetHostCodePage(int codePage);

// 20127 for 7-bit text without JIS escapes, 50220 with them, else 65001, 932 or 51932 by which reading
// looks most like Japanese text; for bytes none of them fits, 1252, or 1200/1201 when they could be
// UTF-16 (which decodes to empty text).
int DetectCodePage(const char* bytes, std::size_t length);
inline int DetectCodePage(std::string_view bytes)
{
    return DetectCodePage(bytes.data(), bytes.size());
}

// The decoder for 932 and 50220.
WideString DecodeText(int codePage, std::string_view bytes);
// The general decoder; 0 means the host default.
WideString DecodePlatform(std::string_view bytes, int codePage);

// The encoder for outgoing IRC text (65001 goes through EncodeUTF8).
AnsiString EncodeText(int codePage, std::u16string_view text);
std::string EncodeUTF8(std::u16string_view text);
// The general encoder; 0 means the host default.
AnsiString EncodePlatform(std::u16string_view text, int codePage);

std::string ToUTF8(std::string_view bytes, int codePage);
std::string FromUTF8(std::string_view utf8, int codePage);

bool IsConvertible(int codePage);
// True when the code page is convertible and the text read back from its bytes lost no character to a
// "?" or U+FFFD (JIS still counts as carrying half-width katakana, which it sends full-width).
bool CarriesText(int codePage, std::u16string_view text);

std::string JISToShiftJIS(std::string_view jis);
std::string ShiftJISToJIS(std::string_view sjis);
std::string ShiftJISToEUC(std::string_view sjis);

// A received line with the code page it was read in.
struct TReceivedText {
    int CodePage = cpASCII;
    WideString Text;
};

// Detects, picks fallbackCodePage when the detector finds nothing (the server's first preferred code page,
// or 65001 when it has none), and decodes with the matching decoder.
TReceivedText DecodeReceivedLine(std::string_view raw, int fallbackCodePage);

} // namespace ombrel
