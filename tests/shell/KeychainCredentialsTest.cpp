// Passwords through a real Secret Service: Debian's gnome-keyring-daemon on a private session bus that
// this test starts (and stops) itself, in a temporary home. Then, with the keyring gone, passwords are
// kept for the run and the user is told once.
#include "shell/KeychainCredentials.h"

#include "support/PrivateSessionBus.h"
#include "support/RequiredProgram.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace ombrel;

namespace {

void Stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill(); // by the process id QProcess started
    process.waitForFinished(5000);
}

} // namespace

class KeychainCredentialsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void SecretServiceStoresAndReads();
    void WithoutKeyringThePasswordLivesForThisRun();
    void WithoutSessionBusTheKeyringCountsAsGone();

private:
    QTemporaryDir FRoot{QStringLiteral("/tmp/ombrel-keyring-XXXXXX")};
    testing::TPrivateSessionBus FBus;
    QProcess FKeyring;
};

void KeychainCredentialsTest::initTestCase()
{
    const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (keyringDaemon.isEmpty())
        OMBREL_QTEST_MISSING("gnome-keyring-daemon is not installed (Debian package gnome-keyring)");
    QVERIFY(FRoot.isValid());
    const QString root = FRoot.path();
    for (const char* folder : {"home", "data", "config", "cache", "runtime"})
        QVERIFY(QDir(root).mkdir(QLatin1String(folder)));
    QVERIFY(QFile::setPermissions(root + QStringLiteral("/runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray address = FBus.Start(root);
    QVERIFY2(!address.isEmpty(), qPrintable(FBus.Error()));
    // Before anything in this process opens the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));
    environment.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    FKeyring.setProcessEnvironment(environment);
    FKeyring.start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                   QStringLiteral("--components=secrets")});
    QVERIFY(FKeyring.waitForStarted(5000));
    // An empty password line unlocks the login keyring, creating it first.
    FKeyring.write("\n");
    FKeyring.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(root + QStringLiteral("/data/keyrings/login.keyring")), 10000);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QVERIFY(bus);
    QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(), 10000);
}

void KeychainCredentialsTest::cleanupTestCase()
{
    Stop(FKeyring);
    FBus.Stop();
}

void KeychainCredentialsTest::SecretServiceStoresAndReads()
{
    int told = 0;
    TKeychainCredentials writer(QStringLiteral("OmbrelIRC-test"));
    writer.OnKeyringUnavailable = [&] { ++told; };
    QVERIFY(writer.Store("Servers0", "Password", "秘密\x01pass"));
    QVERIFY(writer.Store("Servers1", "Password", "other"));

    TKeychainCredentials reader(QStringLiteral("OmbrelIRC-test")); // nothing in its memory
    QCOMPARE(reader.Read("Servers0", "Password").value_or(""), std::string("秘密\x01pass"));
    QCOMPARE(reader.Read("Servers1", "Password").value_or(""), std::string("other"));
    QVERIFY(!reader.Read("Servers2", "Password"));
    reader.Forget("Servers0", "Password");
    QVERIFY(!reader.Read("Servers0", "Password"));
    QVERIFY(!writer.KeyringUnavailable());
    QVERIFY(!reader.KeyringUnavailable());
    QCOMPARE(told, 0);
}

void KeychainCredentialsTest::WithoutKeyringThePasswordLivesForThisRun()
{
    Stop(FKeyring);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY_WITH_TIMEOUT(!bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value(), 10000);

    int told = 0;
    TKeychainCredentials credentials(QStringLiteral("OmbrelIRC-test"));
    credentials.OnKeyringUnavailable = [&] { ++told; };
    // Looking for passwords nobody stored, and forgetting them, is no reason to tell the user.
    QVERIFY(!credentials.Read("Servers5", "Password"));
    credentials.Forget("Servers5", "Password");
    QCOMPARE(told, 0);
    QVERIFY(!credentials.Store("Servers0", "Password", "for now"));
    QVERIFY(credentials.KeyringUnavailable());
    QVERIFY(!credentials.Store("Servers1", "Password", "also"));
    QCOMPARE(told, 1);
    QCOMPARE(credentials.Read("Servers0", "Password").value_or(""), std::string("for now"));
    credentials.Forget("Servers0", "Password");
    QVERIFY(!credentials.Read("Servers0", "Password"));
    QCOMPARE(credentials.Read("Servers1", "Password").value_or(""), std::string("also"));
    QCOMPARE(told, 1);
}

// No bus address and no bus in the runtime folder: the keyring counts as gone at once; the user is told
// once a password is to be stored, and it lives for this run.
void KeychainCredentialsTest::WithoutSessionBusTheKeyringCountsAsGone()
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", (FRoot.path() + QStringLiteral("/home")).toLocal8Bit());
    int told = 0;
    TKeychainCredentials credentials(QStringLiteral("OmbrelIRC-test"));
    credentials.OnKeyringUnavailable = [&] { ++told; };
    QVERIFY(!credentials.Read("Servers0", "Password"));
    credentials.Forget("Servers0", "Password");
    QVERIFY(credentials.KeyringUnavailable());
    QCOMPARE(told, 0);
    QVERIFY(!credentials.Store("Servers0", "Password", "for now"));
    QCOMPARE(told, 1);
    QCOMPARE(credentials.Read("Servers0", "Password").value_or(""), std::string("for now"));
}

QTEST_GUILESS_MAIN(KeychainCredentialsTest)
#include "KeychainCredentialsTest.moc"
