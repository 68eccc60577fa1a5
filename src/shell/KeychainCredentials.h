#pragma once
// Server passwords in the desktop's Secret Service (or KWallet) through QtKeychain. When no keyring
// answers, a password is kept in memory for this run only. The user is told once, and only when it
// matters: a password is to be stored, or the keyring refuses to give one back. Looking for passwords
// that may not exist (every server at start) and forgetting them tell nothing.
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
    // Raised once, the first time a password cannot go into the keyring or cannot be read from it.
    std::function<void()> OnKeyringUnavailable;

private:
    bool KeyringUsable() const;
    void KeyringFailed() const;
    void TellOnce() const;

    QString FService;
    mutable TMemoryCredentials FThisRun;
    mutable bool FKeyringUnavailable = false;
    mutable bool FTold = false;
};

} // namespace ombrel
