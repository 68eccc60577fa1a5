/*
 * Runs one uchardet detector over a complete byte string at a time and turns the charset name it
 * reports into a code page through a fixed table. The handle is created with the object, reset
 * before each detection and freed with the object, and the last name is read back from that same
 * handle.
 */
#include "UchardetBaseline.h"

#include "text/CodePages.h"

#include <cstring>
#include <uchardet.h>

namespace ombrel::bench {
namespace {

struct TCharsetName {
    const char* Name;
    int CodePage;
};

// The empty name is uchardet's answer when it reaches no verdict; its row makes that cpWestern
// instead of -1.
constexpr TCharsetName kNames[] = {
    {"SHIFT_JIS", cpShiftJIS},  {"EUC-JP", cpEUCJP},     {"ISO-2022-JP", cpJIS},      {"UTF-8", cpUTF8},
    {"ASCII", cpASCII},         {"", cpWestern},         {"WINDOWS-1252", cpWestern}, {"ISO-8859-1", cpWestern},
    {"ISO-8859-15", cpWestern}, {"UTF-16LE", cpUTF16LE}, {"UTF-16BE", cpUTF16BE},
};

} // namespace

TUchardet::TUchardet() : FDetector(uchardet_new()) {}
TUchardet::~TUchardet()
{
    uchardet_delete(FDetector);
}

int TUchardet::Detect(std::string_view bytes)
{
    uchardet_reset(FDetector);
    uchardet_handle_data(FDetector, bytes.data(), bytes.size());
    // Ending the data makes uchardet settle on a verdict, so the name is read only after this.
    uchardet_data_end(FDetector);
    const char* name = uchardet_get_charset(FDetector);
    for (const auto& entry : kNames)
        if (std::strcmp(entry.Name, name) == 0)
            return entry.CodePage;
    return -1;
}

const char* TUchardet::LastName() const
{
    return uchardet_get_charset(FDetector);
}

} // namespace ombrel::bench
