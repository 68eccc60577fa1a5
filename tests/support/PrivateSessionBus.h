#pragma once
// A session bus of the test's own (dbus-daemon, its socket in a temp folder, no service activation, so that
// nothing starts behind the test's back), ended by the process id it was started with (Qt tests).
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace ombrel::testing {

class TPrivateSessionBus {
public:
    TPrivateSessionBus() = default;
    ~TPrivateSessionBus() { Stop(); }
    TPrivateSessionBus(const TPrivateSessionBus&) = delete;
    TPrivateSessionBus& operator=(const TPrivateSessionBus&) = delete;

    // Starts the bus with its socket and configuration in Folder; its address, or empty with Error() set.
    QByteArray Start(const QString& folder)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return Failed(QStringLiteral("dbus-daemon is missing"));
        QFile config(folder + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return Failed(QStringLiteral("cannot write the bus configuration"));
        config.write(QString::fromLatin1(Config).arg(folder).toUtf8());
        config.close();
        FBus.start(daemon, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
        if (!FBus.waitForStarted(5000) || !FBus.waitForReadyRead(5000))
            return Failed(QStringLiteral("dbus-daemon did not start"));
        const QByteArray address = FBus.readLine().trimmed();
        return address.startsWith("unix:") ? address : Failed(QStringLiteral("dbus-daemon gave no address"));
    }

    void Stop()
    {
        if (FBus.state() == QProcess::NotRunning)
            return;
        FBus.kill(); // by the process id QProcess started
        FBus.waitForFinished(5000);
    }

    const QString& Error() const { return FError; }

private:
    static constexpr char Config[] =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:path=%1/bus</listen>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n";

    QByteArray Failed(const QString& why)
    {
        FError = why;
        return {};
    }

    QProcess FBus;
    QString FError;
};

} // namespace ombrel::testing
