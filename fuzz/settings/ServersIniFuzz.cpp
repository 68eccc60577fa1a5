// Reads arbitrary bytes as Servers.ini. Loading must not fail; the list saved into a fresh file must
// hold no password key and read back to a list that saves to the very same bytes.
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

std::string TempName(const char* what)
{
    return "/tmp/ombrel-ini-fuzz-" + std::to_string(::getpid()) + "-" + what + ".ini";
}

std::string ReadAll(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string SavedFresh(const ombrel::TIRCConnectServerList& list, ombrel::ICredentials& credentials,
                       const std::string& name)
{
    ::unlink(name.c_str());
    if (!list.SaveToIni(name, credentials))
        std::abort();
    return ReadAll(name);
}

void ExpectNoPasswordKeys(const std::string& name)
{
    const ombrel::TIniFile ini(name);
    for (const auto& section : ini.ReadSections())
        for (const auto& key : ini.ReadSection(section))
            if (key == u"Password" || (key.size() > 5 && key.ends_with(u".Pass")))
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input = TempName("in"), first = TempName("first"), second = TempName("second");
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    ombrel::TMemoryCredentials credentials;
    ombrel::TIRCConnectServerList list;
    list.LoadFromIni(input, credentials);
    const std::string saved = SavedFresh(list, credentials, first);
    ExpectNoPasswordKeys(first);

    ombrel::TIRCConnectServerList again;
    again.LoadFromIni(first, credentials);
    if (again.Count() != list.Count() || SavedFresh(again, credentials, second) != saved)
        std::abort();
    for (const std::string* name : {&input, &first, &second})
        ::unlink(name->c_str());
    return 0;
}
