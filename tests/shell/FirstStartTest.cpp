// A first start with an empty data folder against a real IRC server: the setup wizard, driven page by
// page, makes the only setting; the first show connects with it and joins its channel; closing saves it.
#include "platform/Credentials.h"
#include "platform/Socket.h"
#include "settings/CConnect.h"
#include "settings/DataFolders.h"
#include "shell/ProgramWindows.h"
#include "shell/QtMainThread.h"
#include "support/NgircdFixture.h"
#include "support/RawIrcPeer.h"
#include "support/RequiredProgram.h"
#include "ui/DialogDriver.h"
#include "ui/FSetuzoku.h"
#include "update/ProgramVersion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace ombrel;
using namespace ombrel::test;

namespace {

constexpr int WaitMs = 10000;

bool Contains(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

// A second IRC client on the channel. The program runs in this thread, so after registering and joining
// the peer only looks at what has arrived (Saw) and never blocks the event loop.
class TPeer : public testing::TRawIrcPeer {
public:
    TPeer() : TRawIrcPeer(WaitMs) {}
    bool Register(std::uint16_t port) { return TRawIrcPeer::Register(port, "bob"); }
    bool Join(const std::string& channel)
    {
        Send("JOIN " + channel);
        return WaitFor([](const std::string& line) { return Contains(line, ":bob!") && Contains(line, " JOIN "); })
            .has_value();
    }
};

// The program's folder (with the shipped server lists) and its data folder; set first, reset last.
struct TFolders {
    TFolders(const QString& program, const QString& data)
    {
        SetProgramFolder(program.toStdString());
        SetDataFolderBase(data.toStdString() + "/");
    }
    ~TFolders()
    {
        SetDataFolderBase(std::string());
        SetProgramFolder(std::string());
    }
};

// The folders and the services the program's windows use; made before them, gone after them.
struct TProgramServices {
    TProgramServices(const QString& program, const QString& data) : Folders(program, data) {}

    TFolders Folders;
    std::shared_ptr<TQtMainThread> MainThread = std::make_shared<TQtMainThread>();
    TMemoryCredentials Credentials;
};

// The program's windows and modules as the program start makes them, a memory keyring in place of the
// desktop's.
struct TProgram : TProgramServices, TProgramWindows {
    TProgram(const QString& program, const QString& data) : TProgramServices(program, data)
    {
        Wire(MainThread, &Credentials, ApplicationTitle(0, 1, 0));
    }
    ~TProgram()
    {
        Form.CloseWithoutQuestion();
        MainThread->Shutdown();
    }
};

QString PageName(const TStartConnectForm& wizard)
{
    return wizard.findChild<QStackedWidget*>()->currentWidget()->objectName();
}

QStringList TabTexts(const QTabBar* bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i) {
        texts << bar->tabText(i);
    }
    return texts;
}

bool IsTaroJoiningLobby(const std::string& line)
{
    return Contains(line, ":taro!") && Contains(line, " JOIN ") && Contains(line, "#lobby");
}

} // namespace

class FirstStartTest : public QObject {
    Q_OBJECT

private:
    // The user's way through the wizard: a handle name that is a nickname, the shipped group's host
    // with the server's port, one channel to join, a setting name, connect at start.
    static void WalkThroughWizard(TStartConnectForm& wizard, std::uint16_t port, QStringList& pages)
    {
        auto next = [&] {
            pages << PageName(wizard);
            Click(&wizard, "Button1");
        };
        next();
        Type(&wizard, "HandleName", QStringLiteral("taro"));
        next();
        QCOMPARE(Find<QComboBox>(&wizard, "ServerGroup")->currentText(), QStringLiteral("local"));
        QCOMPARE(Find<QComboBox>(&wizard, "ServerHost")->currentText(), QStringLiteral("127.0.0.1"));
        Find<QSpinBox>(&wizard, "Port")->setValue(port);
        next();
        Type(&wizard, "AddChannel", QStringLiteral("lobby"));
        Click(&wizard, "AddChannelButton");
        QListWidgetItem* channel = Find<QListWidget>(&wizard, "Channels")->item(0);
        QVERIFY(channel != nullptr);
        QCOMPARE(channel->text(), QStringLiteral("#lobby"));
        channel->setCheckState(Qt::Checked);
        next();
        Type(&wizard, "SettingName", QStringLiteral("local"));
        next();
        QVERIFY(Find<QCheckBox>(&wizard, "AutoConnect")->isChecked());
        next();
    }

    // When the wizard opens it is walked through; a failed step must not leave the start waiting.
    static void WalkThroughWizardWhenShown(std::uint16_t port, QStringList& pages)
    {
        WhenModal<TStartConnectForm>([port, &pages](TStartConnectForm* wizard) {
            WalkThroughWizard(*wizard, port, pages);
            if (wizard->isVisible()) {
                wizard->reject();
            }
        });
    }

    // The program folder ships one server group, "local", holding the loopback host.
    bool ShipLocalGroup() const
    {
        QFile group(FProgram.filePath(QStringLiteral("Servers/local.txt")));
        return QDir().mkpath(FProgram.filePath(QStringLiteral("Servers"))) && group.open(QIODevice::WriteOnly) &&
               group.write("127.0.0.1\r\n") == 11;
    }

    QTemporaryDir FProgram;
    QTemporaryDir FData;

private slots:
    void wizardSettingConnectsJoinsAndIsSaved()
    {
        testing::NgircdFixture server;
        OMBREL_QTEST_START(server);
        QVERIFY(ShipLocalGroup());
        TPeer peer;
        QVERIFY(peer.Register(server.Port()));
        QVERIFY(peer.Join("#lobby"));

        TProgram program(FProgram.path(), FData.path());
        QStringList pages;
        WalkThroughWizardWhenShown(server.Port(), pages);
        program.Form.Initialize();
        QCOMPARE(pages,
                 (QStringList{"FirstPage", "SystemNameTab", "ServerOpt", "ChannelOpt", "SetteiNameTab", "EndSetting"}));
        QCOMPARE(program.Form.ServerSettings()->Count(), 1);

        program.Form.show();
        QTRY_VERIFY_WITH_TIMEOUT(peer.Saw(IsTaroJoiningLobby), WaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(TabTexts(program.Form.ChannelTabs()),
                                  QStringList({"サーバー", "#lobby", "新しいチャンネル"}), WaitMs);

        program.Form.CloseWithoutQuestion();
        QTRY_VERIFY_WITH_TIMEOUT(
            peer.Saw([](const std::string& line) { return Contains(line, ":taro!") && Contains(line, " QUIT "); }),
            WaitMs);
        TIRCConnectServerList saved;
        saved.LoadFromIni(FData.filePath(QStringLiteral("Settings/Settings/Servers.ini")).toStdString(),
                          program.Credentials);
        QCOMPARE(saved.Count(), 1);
        const TIRCConnectServer& setting = *saved.Items(0);
        QCOMPARE(setting.Name(), AnsiString("local"));
        QCOMPARE(setting.Server(), AnsiString("127.0.0.1"));
        QCOMPARE(setting.Port(), server.Port());
        QCOMPARE(setting.Servers(), (std::vector<TServerAddress>{{"127.0.0.1", server.Port()}}));
        QCOMPARE(setting.Handle(), AnsiString("taro"));
        QVERIFY(setting.AutoConnect());
        QCOMPARE(setting.Count(), 1);
        QCOMPARE(setting.Items(0)->Name(), AnsiString("#lobby"));
        QVERIFY(setting.Items(0)->AutoConnect());
    }

    // The wizard's setting is on disk once the wizard ends: a program killed right after it (this one is
    // never closed) leaves a start that connects with it instead of asking again.
    void wizardSettingSurvivesAKill()
    {
        testing::NgircdFixture server;
        OMBREL_QTEST_START(server);
        QVERIFY(ShipLocalGroup());
        QTemporaryDir data;
        TPeer peer;
        QVERIFY(peer.Register(server.Port()));
        QVERIFY(peer.Join("#lobby"));
        {
            TProgram program(FProgram.path(), data.path());
            QStringList pages;
            WalkThroughWizardWhenShown(server.Port(), pages);
            program.Form.Initialize();
            QCOMPARE(program.Form.ServerSettings()->Count(), 1);

            QTemporaryDir runtime;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            QProcess next;
            next.setProcessEnvironment(environment);
            next.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            next.start(QStringLiteral(OMBRELIRC_PATH), {QStringLiteral("--data-dir"), data.path()});
            const auto stop = qScopeGuard([&next] {
                next.kill();
                next.waitForFinished(WaitMs);
            });
            QVERIFY(next.waitForStarted(WaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(peer.Saw(IsTaroJoiningLobby), WaitMs);
        }
    }
};

QTEST_MAIN(FirstStartTest)
#include "FirstStartTest.moc"
