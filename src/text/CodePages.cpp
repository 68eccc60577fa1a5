// Decoding and encoding between the wire code pages and UTF-16.
#include "text/CodePages.h"

#include "text/HostConverter.h"

#include <algorithm>
#include <atomic>

namespace ombrel {
namespace {

// Starts as Shift_JIS. Relaxed order is enough because the number stands alone: no other data is
// published with it.
std::atomic<int> gHostCodePage{cpShiftJIS};

// Turns the cpHostDefault placeholder into the code page set at this moment; other values pass
// through unchanged.
int Resolve(int codePage)
{
    return codePage == cpHostDefault ? HostCodePage() : codePage;
}

bool IsAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
bool IsAscii(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// Code pages whose 7-bit bytes are ASCII (for JIS: as long as there is no escape), so plain ASCII
// needs no converter.
bool IsAsciiCompatible(int codePage)
{
    switch (codePage) {
    case cpShiftJIS:
    case cpEUCJP:
    case cpUTF8:
    case cpASCII:
    case cpWestern:
    case cpJIS:
        return true;
    default:
        return false;
    }
}

// JIS text is all 7-bit, so IsAscii alone would let ESC $ B and the kanji bytes after it through
// as plain letters.
bool HasEscape(std::string_view bytes)
{
    return bytes.find('\x1B') != std::string_view::npos;
}

// Copies unit by unit, which is right only below 0x80: where char is signed, a higher byte would
// widen to 0xFFxx. Callers check IsAscii first.
WideString Widen(std::string_view ascii)
{
    return WideString(ascii.begin(), ascii.end());
}
AnsiString Narrow(std::u16string_view ascii)
{
    return AnsiString(ascii.begin(), ascii.end());
}

// Expects a resolved code page, since cpHostDefault has no case here.
WideString HostToWide(std::string_view bytes, int codePage)
{
    if (IsAsciiCompatible(codePage) && IsAscii(bytes) && !HasEscape(bytes))
        return Widen(bytes);
    if (codePage == cpUTF8)
        return Utf8ToWide(bytes);
    // glibc's ISO-2022-JP refuses the 8-bit half-width katakana that JIS lines carry; ours takes them.
    if (codePage == cpJIS)
        return host::ToWide(JISToShiftJIS(bytes), cpShiftJIS);
    return host::ToWide(bytes, codePage);
}

// Mirrors HostToWide: JIS is made by way of Shift_JIS, so it carries only what that conversion
// keeps.
AnsiString HostFromWide(std::u16string_view text, int codePage)
{
    if (IsAsciiCompatible(codePage) && IsAscii(text))
        return Narrow(text);
    if (codePage == cpUTF8)
        return WideToUtf8(text);
    if (codePage == cpJIS)
        return ShiftJISToJIS(host::FromWide(text, cpShiftJIS));
    return host::FromWide(text, codePage);
}

} // namespace

int HostCodePage()
{
    return gHostCodePage.load(std::memory_order_relaxed);
}
void SetHostCodePage(int codePage)
{
    gHostCodePage.store(codePage, std::memory_order_relaxed);
}

// The three Japanese code pages count as convertible without asking the host converter.
bool IsConvertible(int codePage)
{
    codePage = Resolve(codePage);
    return codePage == cpShiftJIS || codePage == cpJIS || codePage == cpEUCJP || host::CanConvert(codePage);
}

// Tests by round trip: encodes the text, decodes it again and counts the characters that mark a
// loss.
bool CarriesText(int codePage, std::u16string_view text)
{
    if (!IsConvertible(codePage))
        return false;
    const int resolved = Resolve(codePage);
    const std::string bytes = resolved == cpUTF8 ? EncodeUTF8(text) : EncodeText(resolved, text);
    const bool own = resolved == cpShiftJIS || resolved == cpJIS;
    const WideString back = own ? DecodeText(resolved, bytes) : DecodePlatform(bytes, resolved);
    const auto lost = [](std::u16string_view t) {
        return std::count_if(t.begin(), t.end(), [](char16_t c) { return c == u'?' || c == u'\uFFFD'; });
    };
    return lost(back) <= lost(text);
}

// An unconvertible code page falls back to the host's, unlike in DecodePlatform, which uses the
// one it is given.
WideString DecodeText(int codePage, std::string_view bytes)
{
    if (bytes.empty())
        return {};
    codePage = IsConvertible(codePage) ? Resolve(codePage) : HostCodePage();
    return HostToWide(bytes, codePage);
}

// UTF-16 gives empty text, which is how a line that the fallback detector takes for UTF-16 ends up
// empty.
WideString DecodePlatform(std::string_view bytes, int codePage)
{
    codePage = Resolve(codePage);
    if (bytes.empty() || codePage == cpUTF16LE || codePage == cpUTF16BE)
        return {};
    return HostToWide(bytes, codePage);
}

AnsiString EncodeText(int codePage, std::u16string_view text)
{
    if (text.empty())
        return {};
    codePage = IsConvertible(codePage) ? Resolve(codePage) : HostCodePage();
    // EUC-JP is rewritten from Shift_JIS bytes here, whereas EncodePlatform hands non-ASCII text
    // straight to the host converter.
    if (codePage == cpEUCJP)
        return ShiftJISToEUC(HostFromWide(text, cpShiftJIS));
    return HostFromWide(text, codePage);
}

std::string EncodeUTF8(std::u16string_view text)
{
    return WideToUtf8(text);
}

AnsiString EncodePlatform(std::u16string_view text, int codePage)
{
    if (text.empty())
        return {};
    return HostFromWide(text, Resolve(codePage));
}

// Bytes already in UTF-8 are returned as they came, without a check that they are well formed.
std::string ToUTF8(std::string_view bytes, int codePage)
{
    codePage = Resolve(codePage);
    if (codePage == cpUTF8)
        return std::string(bytes);
    return WideToUtf8(DecodePlatform(bytes, codePage));
}

std::string FromUTF8(std::string_view utf8, int codePage)
{
    if (Resolve(codePage) == cpUTF8)
        return std::string(utf8);
    return EncodePlatform(Utf8ToWide(utf8), codePage);
}

TReceivedText DecodeReceivedLine(std::string_view raw, int fallbackCodePage)
{
    TReceivedText line;
    line.CodePage = DetectCodePage(raw);
    // cpWestern means no Japanese or Unicode reading won, so the caller's choice decides. It is
    // stored unresolved: a fallback of cpHostDefault is reported as such, though DecodePlatform
    // resolves it for the text.
    if (line.CodePage == cpWestern)
        line.CodePage = fallbackCodePage;
    if (line.CodePage == cpShiftJIS || line.CodePage == cpJIS)
        line.Text = DecodeText(line.CodePage, raw);
    else
        line.Text = DecodePlatform(raw, line.CodePage);
    return line;
}

} // namespace ombrel
