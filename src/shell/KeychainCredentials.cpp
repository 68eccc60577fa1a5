#include "shell/KeychainCredentials.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

#include <utility>

namespace ombrel {

namespace {

QString EntryKey(const std::string& section, const std::string& key)
{
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

// Runs a job to its end; the window keeps being served meanwhile.
template <typename Job>
QKeychain::Error Run(Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false); // never a file in the clear
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error();
}

} // namespace

TKeychainCredentials::TKeychainCredentials(QString service) : FService(std::move(service)) {}

bool TKeychainCredentials::Store(const std::string& section, const std::string& key, const std::string& secret)
{
    if (!FKeyringUnavailable) {
        QKeychain::WritePasswordJob job(FService);
        job.setKey(EntryKey(section, key));
        job.setBinaryData(QByteArray::fromStdString(secret));
        if (Run(job) == QKeychain::NoError) {
            FThisRun.Forget(section, key);
            return true;
        }
        KeyringFailed();
    }
    FThisRun.Store(section, key, secret);
    return false;
}

std::optional<std::string> TKeychainCredentials::Read(const std::string& section, const std::string& key) const
{
    if (std::optional<std::string> kept = FThisRun.Read(section, key))
        return kept;
    if (FKeyringUnavailable)
        return std::nullopt;
    QKeychain::ReadPasswordJob job(FService);
    job.setKey(EntryKey(section, key));
    const QKeychain::Error error = Run(job);
    if (error == QKeychain::NoError)
        return job.binaryData().toStdString();
    if (error != QKeychain::EntryNotFound)
        KeyringFailed();
    return std::nullopt;
}

void TKeychainCredentials::Forget(const std::string& section, const std::string& key)
{
    FThisRun.Forget(section, key);
    if (FKeyringUnavailable)
        return;
    QKeychain::DeletePasswordJob job(FService);
    job.setKey(EntryKey(section, key));
    const QKeychain::Error error = Run(job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        KeyringFailed();
}

void TKeychainCredentials::KeyringFailed() const
{
    if (FKeyringUnavailable)
        return;
    FKeyringUnavailable = true;
    if (OnKeyringUnavailable)
        OnKeyringUnavailable();
}

} // namespace ombrel
