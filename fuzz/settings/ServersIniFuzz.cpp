// Reads arbitrary bytes as an INI file and as Servers.ini. Every section and key copied into a fresh file
// must read back as it was; the server list saved into a fresh file must hold no password key and read
// back to a list that saves to the very same bytes.
#include "platform/Credentials.h"
#include "settings/CConnect.h"
#include "settings/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// The process id keeps fuzzers running side by side from overwriting each other's files.
std::string TempName(const char* what)
{
    return "/tmp/ombrel-ini-fuzz-" + std::to_string(::getpid()) + "-" + what + ".ini";
}

std::string ReadAll(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Removes any file of that name first, so the returned bytes come from this save alone and nothing
// older is merged in. A failed save aborts.
std::string SavedFresh(const ombrel::TIRCConnectServerList& list, ombrel::ICredentials& credentials,
                       const std::string& name)
{
    ::unlink(name.c_str());
    if (!list.SaveToIni(name, credentials))
        std::abort();
    return ReadAll(name);
}

// Catches the exact key "Password" and any key with something before ".Pass", such as "a.Pass"; a
// bare ".Pass" is let through by the length test.
void ExpectNoPasswordKeys(const std::string& name)
{
    const ombrel::TIniFile ini(name);
    for (const auto& section : ini.ReadSections())
        for (const auto& key : ini.ReadSection(section))
            if (key == u"Password" || (key.size() > 5 && key.ends_with(u".Pass")))
                std::abort();
}

void ExpectIniRoundTrip(const std::string& input, const std::string& copy)
{
    const ombrel::TIniFile source(input);
    ::unlink(copy.c_str());
    {
        // The inner scope ends the writer's life before the copy is opened again for reading.
        ombrel::TIniFile target(copy);
        for (const auto& section : source.ReadSections())
            for (const auto& key : source.ReadSection(section))
                target.WriteString(section, key, source.ReadString(section, key, u""));
        if (!target.UpdateFile())
            std::abort();
    }
    const ombrel::TIniFile back(copy);
    // The lists are compared whole, because looping over the source's sections and keys alone
    // would miss extra ones in the copy.
    if (back.ReadSections() != source.ReadSections())
        std::abort();
    for (const auto& section : source.ReadSections()) {
        if (back.ReadSection(section) != source.ReadSection(section))
            std::abort();
        for (const auto& key : source.ReadSection(section))
            if (back.ReadString(section, key, u"") != source.ReadString(section, key, u""))
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = TempName("in"), first = TempName("first"), second = TempName("second");
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before anything opens it.
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    ExpectIniRoundTrip(input, first);

    // One store serves both loads and both saves, since the saved file itself must carry no
    // passwords.
    ombrel::TMemoryCredentials credentials;
    ombrel::TIRCConnectServerList list;
    list.LoadFromIni(input, credentials);
    // Reuses the file of the INI copy; SavedFresh unlinks it before saving.
    const std::string saved = SavedFresh(list, credentials, first);
    ExpectNoPasswordKeys(first);

    ombrel::TIRCConnectServerList again;
    again.LoadFromIni(first, credentials);
    // Compares the second save with the first, not with the input, which may hold lines or layout
    // that a save does not keep.
    if (again.Count() != list.Count() || SavedFresh(again, credentials, second) != saved)
        std::abort();
    // Reached only when every check passed; an abort leaves the files behind.
    for (const std::string* name : {&input, &first, &second})
        ::unlink(name->c_str());
    return 0;
}
