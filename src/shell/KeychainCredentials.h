#pragma once
// Server passwords in the desktop's Secret Service (or KWallet) through QtKeychain. When no keyring
// answers, a password is kept in memory for this run only, and the user is told once.
#include "platform/Credentials.h"

#include <QString>
#include <functional>

namespace ombrel {

class TKeychainCredentials : public ICredentials {
public:
    explicit TKeychainCredentials(QString service = QStringLiteral("OmbrelIRC"));

    bool Store(const std::string& section, const std::string& key, const std::string& secret) override;
    std::optional<std::string> Read(const std::string& section, const std::string& key) const override;
    void Forget(const std::string& section, const std::string& key) override;

    // True once the keyring failed; secrets are then kept for this run.
    bool KeyringUnavailable() const { return FKeyringUnavailable; }
    // Raised the first time the keyring fails, so that the window can tell the user.
    std::function<void()> OnKeyringUnavailable;

private:
    bool KeyringUsable() const;
    void KeyringFailed() const;

    QString FService;
    mutable TMemoryCredentials FThisRun;
    mutable bool FKeyringUnavailable = false;
};

} // namespace ombrel
