#pragma once
// Protected storage for secrets such as server passwords, addressed by the INI section and key they
// would otherwise have had. The desktop keeps them in the Secret Service; tests and runs without a
// keyring keep them in memory for the run.
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace ombrel {

class ICredentials {
public:
    virtual ~ICredentials() = default;
    // False when the secret could be kept for this run only.
    virtual bool Store(const std::string& section, const std::string& key, const std::string& secret) = 0;
    virtual std::optional<std::string> Read(const std::string& section, const std::string& key) const = 0;
    virtual void Forget(const std::string& section, const std::string& key) = 0;
};

// Secrets for the lifetime of the object.
class TMemoryCredentials : public ICredentials {
public:
    bool Store(const std::string& section, const std::string& key, const std::string& secret) override;
    std::optional<std::string> Read(const std::string& section, const std::string& key) const override;
    void Forget(const std::string& section, const std::string& key) override;

    std::size_t Count() const { return FSecrets.size(); }

private:
    std::map<std::pair<std::string, std::string>, std::string> FSecrets;
};

} // namespace ombrel
