#pragma once
// The whole program in end-to-end tests: its environment (offscreen, an instance-channel folder of the
// test's own, never the user's keyring), a start that ends it when a check fails first, one --send or
// --request run, and the files it writes in its data folder; a second IRC client beside it. OMBRELIRC_PATH
// names the program.
#include "support/RawIrcPeer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace ombrel::testing {

constexpr int ProgramWaitMs = 10000;

// A second IRC client on the program's channel, "bob", reading with bounded waits.
class TPeer : public TRawIrcPeer {
public:
    TPeer() : TRawIrcPeer(ProgramWaitMs) {}
    bool Register(std::uint16_t port) { return TRawIrcPeer::Register(port, "bob"); }
};

inline bool Contains(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

class TProgramRun {
public:
    const QTemporaryDir& Runtime() const { return FRuntime; }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime.path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // never the user's keyring
        return environment;
    }

    // Starts the program on DataDir; the returned guard ends it if a check fails first.
    auto Start(QProcess& program, const QString& dataDir) const
    {
        program.setProcessEnvironment(Environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(OMBRELIRC_PATH), {QStringLiteral("--data-dir"), dataDir});
        return qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(ProgramWaitMs);
            }
        });
    }

    // One --send or --request run of the program for the instance of DataDir; its output, and what it told
    // on stderr.
    QByteArray Command(const QString& dataDir, const QString& option, const QString& text, int* status = nullptr,
                       QByteArray* told = nullptr) const
    {
        QProcess command;
        command.setProcessEnvironment(Environment());
        command.start(QStringLiteral(OMBRELIRC_PATH), {QStringLiteral("--data-dir"), dataDir, option, text});
        const bool finished = command.waitForFinished(ProgramWaitMs);
        if (!finished) {
            command.kill();
            command.waitForFinished(ProgramWaitMs);
        }
        if (status != nullptr) {
            *status = finished ? command.exitCode() : -1;
        }
        if (told != nullptr) {
            *told = command.readAllStandardError();
        }
        return command.readAllStandardOutput();
    }

    static QString SettingsIn(const QString& dataDir) { return dataDir + QStringLiteral("/Settings/Settings/"); }

    // Every text log under DataDir, one after the other.
    static QString TextLogsIn(const QString& dataDir)
    {
        QString all;
        QDirIterator files(dataDir + QStringLiteral("/Logs"), {QStringLiteral("*.txt")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly)) {
                all += QString::fromUtf8(file.readAll());
            }
        }
        return all;
    }

private:
    QTemporaryDir FRuntime;
};

} // namespace ombrel::testing
