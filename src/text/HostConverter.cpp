/*
 * Converts between byte strings in a numbered code page and UTF-16 by way of iconv. The number is
 * looked up as an iconv name, a cache held per thread opens a descriptor for that number and
 * direction, and a shared loop drives iconv, growing the output and replacing what it rejects.
 * Decoding of 932 and 51932 leaves that path: their tables are filled once by probing iconv with
 * byte sequences and are then shared by all threads. A code page that cannot be opened shows up as
 * kNoDescriptor, which the conversions through the cache turn into empty output.
 */
#include "text/HostConverter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <string_view>
#include <vector>

namespace ombrel::host {
namespace {

struct TCodePageName {
    int CodePage;
    const char* Name;
};

// Windows code-page numbers and the glibc names with the same tables.
constexpr TCodePageName kCodePageNames[] = {
    {932, "CP932"},         {51932, "EUC-JP-MS"},   {20932, "EUC-JP"},      {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"}, {65000, "UTF-7"},       {65001, "UTF-8"},
    {20127, "US-ASCII"},    {437, "CP437"},         {850, "IBM850"},        {866, "CP866"},
    {874, "CP874"},         {936, "CP936"},         {949, "CP949"},         {950, "CP950"},
    {1250, "CP1250"},       {1251, "CP1251"},       {1252, "CP1252"},       {1253, "CP1253"},
    {1254, "CP1254"},       {1255, "CP1255"},       {1256, "CP1256"},       {1257, "CP1257"},
    {1258, "CP1258"},       {12000, "UTF-32LE"},    {12001, "UTF-32BE"},    {20866, "KOI8-R"},
    {21866, "KOI8-U"},      {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {50225, "ISO-2022-KR"}, {51936, "EUC-CN"},      {51949, "EUC-KR"},      {54936, "GB18030"},
};

// The byte order is spelled out because plain "UTF-16" would make iconv write a byte order mark,
// and because the output is used in place as native char16_t units.
constexpr const char* kWide = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// Page 0 has no entry here, so the host default must be resolved to a real number before a
// conversion is asked for.
const char* IconvName(int codePage)
{
    for (const auto& entry : kCodePageNames)
        if (entry.CodePage == codePage)
            return entry.Name;
    return nullptr;
}

enum class TDirection { ToWide, FromWide };

// iconv descriptors carry conversion state, so each thread keeps its own.
class TDescriptorCache {
public:
    // Runs when the owning thread ends. Entries for failed opens are kept in the list too, and
    // their value must not reach iconv_close.
    ~TDescriptorCache()
    {
        for (const auto& entry : FEntries)
            if (entry.Descriptor != kNoDescriptor)
                iconv_close(entry.Descriptor);
    }

    iconv_t Get(int codePage, TDirection direction)
    {
        for (const auto& entry : FEntries)
            if (entry.CodePage == codePage && entry.Direction == direction)
                return entry.Descriptor;
        iconv_t descriptor = Open(codePage, direction);
        // A failed open is stored as well, so an unknown code page costs iconv_open or the name
        // lookup once per thread and not once per line.
        FEntries.push_back({codePage, direction, descriptor});
        return descriptor;
    }

private:
    struct TEntry {
        int CodePage;
        TDirection Direction;
        iconv_t Descriptor;
    };

    static iconv_t Open(int codePage, TDirection direction)
    {
        const char* name = IconvName(codePage);
        if (!name)
            return kNoDescriptor;
        // iconv_open takes the target encoding first and the source second.
        return direction == TDirection::ToWide ? iconv_open(kWide, name) : iconv_open(name, kWide);
    }

    std::vector<TEntry> FEntries;
};

iconv_t Descriptor(int codePage, TDirection direction)
{
    thread_local TDescriptorCache cache;
    iconv_t descriptor = cache.Get(codePage, direction);
    // Puts the cached descriptor back into its initial shift state. Without this, an ISO-2022-JP
    // line that ended in two-byte mode would make the next line's ASCII be read as kanji.
    if (descriptor != kNoDescriptor)
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    return descriptor;
}

// Runs iconv over the whole input into out (a string of Unit), growing it as needed; onInvalid is told
// about every invalid sequence, appends its replacement and returns how many input bytes to skip.
template <class Out, class OnInvalid>
void Convert(iconv_t descriptor, const char* input, std::size_t inputSize, Out& out, OnInvalid onInvalid)
{
    using Unit = typename Out::value_type;
    // iconv's signature wants a non-const pointer, but it only moves the pointer and does not
    // write to the input.
    char* in = const_cast<char*>(input);
    std::size_t inLeft = inputSize;
    // Counts finished units of Out, not bytes. While the loop runs, out.size() is the room on
    // offer and used is the real length.
    std::size_t used = 0;
    // The extra 16 units give empty input some room for the final flush and keep the doubling
    // below from starting at zero.
    out.resize(inputSize + 16);
    auto run = [&](char** source, std::size_t* sourceLeft) {
        // Worked out afresh on each run, since a resize between runs may have moved the buffer.
        char* target = reinterpret_cast<char*>(out.data() + used);
        std::size_t targetLeft = (out.size() - used) * sizeof(Unit);
        const std::size_t result = iconv(descriptor, source, sourceLeft, &target, &targetLeft);
        const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
        // iconv advances target even when it stops with an error, so the part converted before the
        // error is counted and kept.
        used = (target - reinterpret_cast<char*>(out.data())) / sizeof(Unit);
        return error;
    };
    while (true) {
        const int error = run(&in, &inLeft);
        // The input pointer already stands after what was converted, so the next round carries on
        // from there with more room.
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ is an invalid sequence and EINVAL one cut off by the end of the input. Both leave
        // the input pointer at the start of that sequence.
        if (error == EILSEQ || error == EINVAL) {
            // Cuts off the unused room first, so that the replacement onInvalid appends lands
            // directly after the converted text.
            out.resize(used);
            const std::size_t skip = onInvalid(out, std::string_view(in, inLeft));
            used = out.size();
            out.resize(used + inLeft + 16);
            in += skip;
            // The skip has to lie between 1 and inLeft: 0 would repeat the same error forever, and
            // more would wrap the unsigned count.
            inLeft -= skip;
            continue;
        }
        if (error != 0 || inLeft == 0)
            break;
    }
    // A null source asks iconv to write whatever returns the output to its initial state, such as
    // the closing ESC ( B of ISO-2022-JP. It can run out of room like the main loop.
    while (run(nullptr, nullptr) == E2BIG)
        out.resize(out.size() * 2);
    out.resize(used);
}

// Runs iconv over exactly these bytes; true when they make one UTF-16 unit, which goes to unit.
bool ConvertsToOneUnit(iconv_t descriptor, const char* bytes, std::size_t size, char16_t& unit)
{
    // The preceding probe may have failed halfway, and its state must not colour this one.
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    // Room for two units, 4 bytes. Exactly one unit leaves 2 of them free, which is what the
    // targetLeft test asks for; no output or a second unit fails it.
    char16_t units[2];
    char* in = const_cast<char*>(bytes);
    char* target = reinterpret_cast<char*>(units);
    std::size_t inLeft = size;
    std::size_t targetLeft = sizeof units;
    if (iconv(descriptor, &in, &inLeft, &target, &targetLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
        targetLeft != sizeof units - sizeof(char16_t))
        return false;
    unit = units[0];
    return true;
}

// Shift_JIS and EUC-JP carry most received lines and are stateless, so they decode through a table that
// iconv fills once: the same characters and the same U+FFFD rules, without iconv's cost on every short line.
class TDoubleByteTable {
public:
    explicit TDoubleByteTable(int codePage)
    {
        // The code page must have an entry in kCodePageNames, because the name goes to iconv_open
        // unchecked. If the open fails, all kinds stay Invalid and Decode gives one U+FFFD per
        // byte.
        const iconv_t descriptor = iconv_open(kWide, IconvName(codePage));
        if (descriptor == kNoDescriptor)
            return;
        for (int b = 0; b < 256; ++b)
            ReadByte(descriptor, static_cast<unsigned char>(b));
        iconv_close(descriptor);
        FPairs.shrink_to_fit();
        FTriples.shrink_to_fit();
    }

    WideString Decode(std::string_view bytes) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::size_t n = bytes.size();
        // A step takes at least one byte and writes exactly one unit, so n units are enough and
        // the string is only shortened at the end.
        WideString out(n, u'\0');
        std::size_t used = 0;
        std::size_t i = 0;
        while (i < n) {
            char16_t unit = kNone;
            std::size_t length = 1;
            switch (FKinds[p[i]]) {
            case TKind::Single:
                unit = FSingles[p[i]];
                break;
            case TKind::Lead:
                // A lead byte at the very end leaves unit at kNone and so becomes U+FFFD.
                if (i + 1 < n) {
                    // Rows are 256 units long, so the row number shifted by 8 is the row's start
                    // and the trail byte the place in it. In 932, 0x82 0xA0 picks the row of 0x82
                    // and yields U+3042.
                    unit = FPairs[FPairRow[p[i]] << 8 | p[i + 1]];
                    length = 2;
                }
                break;
            case TKind::TripleLead:
                if (i + 2 < n) {
                    unit = FTriples[FTripleRow[p[i + 1]] << 8 | p[i + 2]];
                    length = 3;
                }
                break;
            case TKind::Invalid:
                break;
            }
            // Catches invalid bytes, cut-off sequences and pairs without a character. For 0x82
            // 0x20 in 932 the length falls back from 2 to 1, so the 0x20 is still decoded as a
            // space.
            if (unit == kNone) {
                unit = u'\uFFFD'; // skip the bad byte only, as with iconv
                length = 1;
            }
            out[used++] = unit;
            i += length;
        }
        out.resize(used);
        return out;
    }

private:
    // Invalid comes first so that the zero-initialised FKinds means "nothing known for this byte".
    enum class TKind : unsigned char { Invalid, Single, Lead, TripleLead };
    static constexpr char16_t kNone = u'\uFFFF'; // a noncharacter, which no table yields
    using TRow = std::array<char16_t, 256>;

    // Rows are kept only for the bytes that start a sequence (a few dozen of 256); row 0 is all kNone, for
    // every other byte.
    static void AddRow(std::vector<char16_t>& rows, std::array<std::uint16_t, 256>& rowOf, unsigned char b,
                       const TRow& row)
    {
        // Creates row 0 before the first real row, which therefore gets number 1; a row number of
        // 0 can then stand for "no row".
        if (rows.empty())
            rows.assign(row.size(), kNone);
        rowOf[b] = static_cast<std::uint16_t>(rows.size() / row.size());
        rows.insert(rows.end(), row.begin(), row.end());
    }

    // The units of Prefix followed by each byte; false when none converts.
    static bool ReadRow(iconv_t descriptor, std::string_view prefix, TRow& row)
    {
        // ConvertsToOneUnit writes its unit only on success, so combinations that fail keep kNone.
        row.fill(kNone);
        bool any = false;
        char bytes[3] = {};
        std::copy(prefix.begin(), prefix.end(), bytes);
        for (int last = 0; last < 256; ++last) {
            bytes[prefix.size()] = static_cast<char>(last);
            // The call stands left of the || on purpose: the other way round, the first hit would
            // short-circuit the remaining probes and leave their cells empty.
            any = ConvertsToOneUnit(descriptor, bytes, prefix.size() + 1, row[static_cast<std::size_t>(last)]) || any;
        }
        return any;
    }

    // Tries the byte alone, then with one more byte, and only for 0x8F with two more. In 932, 0x8F
    // is an ordinary lead byte, so it is settled by the pair step and never reaches the triples.
    void ReadByte(iconv_t descriptor, unsigned char b)
    {
        const char first = static_cast<char>(b);
        if (ConvertsToOneUnit(descriptor, &first, 1, FSingles[b])) {
            FKinds[b] = TKind::Single;
            return;
        }
        TRow row;
        if (ReadRow(descriptor, std::string_view(&first, 1), row)) {
            FKinds[b] = TKind::Lead;
            AddRow(FPairs, FPairRow, b, row);
        }
        // EUC-JP reaches JIS X 0212 through 0x8F and two more bytes.
        if (FKinds[b] != TKind::Invalid || b != 0x8F)
            return;
        for (int second = 0; second < 256; ++second) {
            const char pair[] = {first, static_cast<char>(second)};
            if (ReadRow(descriptor, std::string_view(pair, 2), row)) {
                FKinds[b] = TKind::TripleLead;
                AddRow(FTriples, FTripleRow, static_cast<unsigned char>(second), row);
            }
        }
    }

    std::array<TKind, 256> FKinds{};
    std::array<char16_t, 256> FSingles{};
    std::array<std::uint16_t, 256> FPairRow{};
    // Indexed by the second byte of a triple, since the first one is the same for all of them.
    std::array<std::uint16_t, 256> FTripleRow{};
    std::vector<char16_t> FPairs;
    std::vector<char16_t> FTriples;
};

// Built on first use; static initialisation keeps that safe across threads.
const TDoubleByteTable* TableFor(int codePage)
{
    if (codePage == 932) {
        static const TDoubleByteTable shiftJIS(932);
        return &shiftJIS;
    }
    if (codePage == 51932) {
        static const TDoubleByteTable eucJP(51932);
        return &eucJP;
    }
    // Other pages, 20932 among them, have no table, and ToWide sends them to iconv.
    return nullptr;
}

} // namespace

// The descriptors opened for this test stay in the calling thread's cache and serve its later
// conversions.
bool CanConvert(int codePage)
{
    return Descriptor(codePage, TDirection::ToWide) != kNoDescriptor &&
           Descriptor(codePage, TDirection::FromWide) != kNoDescriptor;
}

WideString ToWide(std::string_view bytes, int codePage)
{
    if (const TDoubleByteTable* table = TableFor(codePage))
        return table->Decode(bytes);
    return IconvToWide(bytes, codePage);
}

WideString IconvToWide(std::string_view bytes, int codePage)
{
    WideString out;
    iconv_t descriptor = Descriptor(codePage, TDirection::ToWide);
    if (descriptor == kNoDescriptor)
        return out;
    // Resuming one byte later means a broken sequence can give several marks: in UTF-8, E3 81 41
    // becomes two U+FFFD and an "A".
    Convert(descriptor, bytes.data(), bytes.size(), out, [](WideString& text, std::string_view) {
        text.push_back(u'\uFFFD');
        return std::size_t{1};
    });
    return out;
}

AnsiString FromWide(std::u16string_view text, int codePage)
{
    AnsiString out;
    iconv_t descriptor = Descriptor(codePage, TDirection::FromWide);
    if (descriptor == kNoDescriptor)
        return out;
    // iconv counts in bytes, hence the doubled size; the rest handed to the lambda is in bytes
    // too.
    Convert(descriptor, reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t), out,
            [](AnsiString& bytes, std::string_view rest) {
                bytes.push_back('?');
                // A surrogate pair the code page cannot hold is one character, not two.
                char16_t units[2] = {};
                // Copied out because rest is a view of chars, and limited so that a single unit at
                // the end is not read past.
                std::copy_n(rest.data(), std::min(rest.size(), sizeof units), reinterpret_cast<char*>(units));
                const bool pair = rest.size() >= sizeof units && units[0] >= 0xD800 && units[0] <= 0xDBFF &&
                                  units[1] >= 0xDC00 && units[1] <= 0xDFFF;
                // In bytes: U+1F600 is D83D DE00, so 932 gets one "?" and 4 bytes are skipped,
                // while a lone D83D skips 2.
                return std::min(rest.size(), pair ? sizeof units : sizeof units[0]);
            });
    return out;
}

} // namespace ombrel::host
