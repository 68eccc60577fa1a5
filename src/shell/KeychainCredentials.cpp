#include "shell/KeychainCredentials.h"

#include <QEventLoop>
#include <QFileInfo>
#include <qt6keychain/keychain.h>
#include <utility>

namespace ombrel {

namespace {

QString EntryKey(const std::string& section, const std::string& key)
{
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

// Runs a job to its end; the window keeps being served meanwhile.
template <typename Job> QKeychain::Error Run(Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never a file in the clear
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error();
}

// Without an advertised session bus no keyring answers; asking anyway loads GIO and libsecret for
// nothing and has D-Bus launch a bus of its own.
bool SessionBusAdvertised()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

TKeychainCredentials::TKeychainCredentials(QString service) : FService(std::move(service)) {}

bool TKeychainCredentials::Store(const std::string& section, const std::string& key, const std::string& secret)
{
    if (KeyringUsable()) {
        QKeychain::WritePasswordJob job(FService);
        job.setKey(EntryKey(section, key));
        job.setBinaryData(QByteArray::fromStdString(secret));
        if (Run(job) == QKeychain::NoError) {
            FThisRun.Forget(section, key);
            return true;
        }
        KeyringFailed();
    }
    TellOnce();
    FThisRun.Store(section, key, secret);
    return false;
}

std::optional<std::string> TKeychainCredentials::Read(const std::string& section, const std::string& key) const
{
    if (std::optional<std::string> kept = FThisRun.Read(section, key))
        return kept;
    if (!KeyringUsable())
        return std::nullopt;
    QKeychain::ReadPasswordJob job(FService);
    job.setKey(EntryKey(section, key));
    const QKeychain::Error error = Run(job);
    if (error == QKeychain::NoError)
        return job.binaryData().toStdString();
    if (error != QKeychain::EntryNotFound)
        KeyringFailed();
    // A keyring that holds the password but refuses it is worth telling; a missing backend is not, as
    // most servers have no password at all.
    if (error == QKeychain::AccessDenied || error == QKeychain::AccessDeniedByUser)
        TellOnce();
    return std::nullopt;
}

void TKeychainCredentials::Forget(const std::string& section, const std::string& key)
{
    FThisRun.Forget(section, key);
    if (!KeyringUsable())
        return;
    QKeychain::DeletePasswordJob job(FService);
    job.setKey(EntryKey(section, key));
    const QKeychain::Error error = Run(job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        KeyringFailed();
}

bool TKeychainCredentials::KeyringUsable() const
{
    if (!FKeyringUnavailable && !SessionBusAdvertised())
        KeyringFailed();
    return !FKeyringUnavailable;
}

void TKeychainCredentials::KeyringFailed() const
{
    FKeyringUnavailable = true;
}

void TKeychainCredentials::TellOnce() const
{
    if (FTold)
        return;
    FTold = true;
    if (OnKeyringUnavailable)
        OnKeyringUnavailable();
}

} // namespace ombrel
