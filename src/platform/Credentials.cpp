/*
 * Keeps secrets in a map under their section and key pair, so they vanish with the object.
 */
#include "platform/Credentials.h"

namespace ombrel {

bool TMemoryCredentials::Store(const std::string& section, const std::string& key, const std::string& secret)
{
    FSecrets[{section, key}] = secret;
    // False reports that the secret lasts for this run only, not that storing failed; it replaces
    // an earlier one under the same pair.
    return false;
}

std::optional<std::string> TMemoryCredentials::Read(const std::string& section, const std::string& key) const
{
    const auto it = FSecrets.find({section, key});
    if (it == FSecrets.end())
        return std::nullopt;
    return it->second;
}

void TMemoryCredentials::Forget(const std::string& section, const std::string& key)
{
    FSecrets.erase({section, key});
}

} // namespace ombrel
