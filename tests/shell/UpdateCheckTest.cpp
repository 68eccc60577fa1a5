// The update check against a loopback web server: which answers bring up the update dialog, a server
// that never answers leaves the program responsive, and the check runs once a day at most.
#include "MainWindowFixture.h"
#include "settings/IniFile.h"
#include "shell/UpdateChecker.h"
#include "support/PageServerFixture.h"
#include "support/RequiredProgram.h"
#include "ui/FUpdate.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <string>

using namespace ombrel;

namespace {

// Drives the update check at three levels against one local web server. The checker alone is run
// with pages of various versions, with the user's answer played by a timer; then the main window
// is started twice on one data folder to see when a check is due; last, the installed program runs
// as a separate process against an address that stays unanswered. The server's request list is
// shared by the tests and keeps growing, so each test that counts requests notes the size first
// and compares with that.
constexpr TVersionTriple OwnVersion{1, 1, 8};

// The first strong element, 0.001, stands under another heading on purpose. A reader that took the
// first number on the page would find an older version and never ask; the version that counts
// follows the download heading.
std::string DownloadPage(const std::string& version)
{
    return "<html><body><h3>お知らせ</h3><strong>0.001</strong>"
           "<h3>ダウンロード</h3><p>最新版は <strong>" +
           version + "</strong> です</p></body></html>";
}

// What one check ended with: whether the dialog came up (and the published text it showed) and the
// page opened for download.
struct TCheckEnd {
    bool Ended = false;
    bool Download = false;
    std::optional<QString> Shown;
    std::optional<std::string> Opened;
};

// Runs one check to its end and plays the user. The dialog is modal, so the answer has to come
// from a timer that keeps firing while the dialog is open. The callbacks are set before the check
// starts and write into locals of this function, which outlive the checker's use of them here
// because it is destroyed on return.
TCheckEnd RunCheck(const std::string& url, bool answerYes)
{
    TOnFirstUse<TUpdateDialog> dialog;
    TUpdateChecker checker(dialog, OwnVersion, HTTP_MODULE_PATH);
    TCheckEnd end;
    checker.OnChecked = [&](bool download) {
        end.Ended = true;
        end.Download = download;
    };
    checker.OpenPage = [&](const std::string& page) { end.Opened = page; };
    // Polls for the dialog as long as this check runs, and no longer.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // A dialog that is built need not be on screen yet, so the poll also waits until it is the
        // active modal window.
        if (dialog.IfBuilt() == nullptr || QApplication::activeModalWidget() != dialog.IfBuilt())
            return;
        // Stopped before the dialog is answered, so that no later tick reads or answers it a
        // second time.
        poll.stop();
        end.Shown = dialog->findChild<QLabel*>(QStringLiteral("PublishedVersion"))->text();
        // The triple 1, 1, 8 is displayed as 1.108: the last part takes two digits. By the same
        // reading 1.109 is one step newer and 1.099 is older.
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("OwnVersion"))->text(), QStringLiteral("1.108"));
        answerYes ? dialog->accept() : dialog->reject();
    });
    poll.start(10);
    checker.CheckForUpdate(url);
    // QVERIFY cannot be used in a function that returns a value, so a timeout only warns here;
    // Ended and Download then stay false for the caller to test.
    if (!QTest::qWaitFor([&] { return end.Ended; }, 10000))
        qWarning("the check did not end");
    return end;
}

// Settings.ini of a data folder with an update address and, when given, the last check's day.
void WriteSettings(const QString& dataDir, const std::string& url, const WideString& lastUpdate = WideString())
{
    const QString settings = dataDir + QStringLiteral("/Settings/Settings/");
    QDir().mkpath(settings);
    TIniFile ini((settings + QStringLiteral("Settings.ini")).toStdString());
    ini.WriteString(u"Main", u"UpdateURL", Utf8ToWide(url));
    // With no day given the key is left out altogether, which is how the settings look before a
    // first check.
    if (!lastUpdate.empty())
        ini.WriteString(u"Main", u"Lastupdate", lastUpdate);
    ini.UpdateFile();
    // One saved server that is not connected at start: no setup wizard.
    QFile servers(settings + QStringLiteral("Servers.ini"));
    if (servers.open(QIODevice::WriteOnly))
        servers.write("[Servers]\r\nCount=1\r\n" + ServerSection(0, "local", 1, false, ""));
}

// Linux lists the files mapped into a process in its maps file, so a library loaded at run time
// appears there as well as one linked at build time. A file that cannot be opened gives false.
bool MapsQtNetwork(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Network");
}

} // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT

private:
    testing::PageServerFixture FServer;

private slots:
    void initTestCase()
    {
        // The main window finds the HTTP module beside the program, as installed.
        SetProgramFolder(QFileInfo(QStringLiteral(OMBRELIRC_PATH)).absolutePath().toStdString() + "/");
        OMBREL_QTEST_START(FServer);
    }

    void onlyANewerPublishedVersionAsks_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown"); // empty: no dialog
        QTest::newRow("newer") << "/newer.html"
                               << "1.109";
        QTest::newRow("next major") << "/major.html"
                                    << "2.000";
        QTest::newRow("same") << "/same.html"
                              << "";
        QTest::newRow("older") << "/older.html"
                               << "";
        QTest::newRow("no markers") << "/plain.html"
                                    << "";
        // The page's body decides and not the HTTP status: a version found in an error page still
        // brings up the dialog.
        QTest::newRow("404 page with markers") << "/missing/newer.html"
                                               << "1.109";
        QTest::newRow("no page at all") << "/nothing.html"
                                        << "";
        QTest::newRow("over 1 MiB") << "/huge.html"
                                    << "";
    }

    void onlyANewerPublishedVersionAsks()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        FServer.WritePage("newer.html", DownloadPage("1.109"));
        FServer.WritePage("major.html", DownloadPage("2.000"));
        FServer.WritePage("same.html", DownloadPage("1.108"));
        FServer.WritePage("older.html", DownloadPage("1.099"));
        // The number is newer than the program's, but no download heading precedes it, so it must
        // not count.
        FServer.WritePage("plain.html", "<p>version <strong>9.999</strong></p>");
        // A valid, newer version followed by 1 MiB of spaces: the page is just over the limit, and
        // its size is the only reason for the dialog to stay away.
        FServer.WritePage("huge.html", DownloadPage("9.999") + std::string(1024 * 1024, ' '));
        const TCheckEnd end = RunCheck(FServer.Url(path.toStdString()), false);
        // Comes first because a check that is still running would also have shown nothing, and
        // would pass for the rows that expect no dialog.
        QVERIFY(end.Ended);
        // No dialog leaves Shown unset, which becomes the empty string that the table uses for
        // those rows.
        QCOMPARE(end.Shown.value_or(QString()), shown);
        QVERIFY(!end.Download);
        QVERIFY(!end.Opened);
    }

    void yesOpensTheUpdatePage()
    {
        FServer.WritePage("newer.html", DownloadPage("1.109"));
        const TCheckEnd end = RunCheck(FServer.Url("/newer.html"), true);
        QVERIFY(end.Download);
        QCOMPARE(end.Opened.value_or(std::string()), FServer.Url("/newer.html"));
    }

    void aCheckerGoneMidRequestCallsNobody()
    {
        bool called = false;
        const std::size_t asked = FServer.Requests().size();
        {
            TOnFirstUse<TUpdateDialog> dialog;
            TUpdateChecker checker(dialog, OwnVersion, HTTP_MODULE_PATH);
            checker.OnChecked = [&](bool) { called = true; };
            checker.CheckForUpdate(FServer.Url("/silent"));
            // Waits until the request has reached the server, so that the checker is destroyed
            // with a request under way and not before it was sent.
            QTRY_VERIFY_WITH_TIMEOUT(FServer.Requests().size() == asked + 1, 10000);
        }
        // processEvents() alone does not carry out deleteLater() here, so those deletions are
        // delivered explicitly. The queued events run after them, giving a late answer its chance
        // to call back; the flag lives outside the block for that reason.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void aStartChecksOnceADay_data()
    {
        QTest::addColumn<QString>("lastUpdate");
        QTest::addColumn<bool>("checks");
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy/MM/dd"));
        QTest::newRow("first start") << "" << true;
        QTest::newRow("checked yesterday") << yesterday << true;
        QTest::newRow("checked today") << today << false;
        // A day that cannot be read counts as no day at all, so the check is made.
        QTest::newRow("unreadable day") << "someday" << true;
    }

    void aStartChecksOnceADay()
    {
        QFETCH(QString, lastUpdate);
        QFETCH(bool, checks);
        QTemporaryDir data;
        // Without a version no dialog opens, so nothing modal waits for an answer during the
        // start.
        FServer.WritePage("plain.html", "no version here");
        const std::string url = FServer.Url("/plain.html");
        WriteSettings(data.path(), url, ToWide(lastUpdate));
        const std::size_t asked = FServer.Requests().size();
        // Both starts use the same data folder, and the first window is gone before the second
        // reads it. With yesterday's day, start 0 has a checker and start 1 has none, so one
        // request is made; with today's day neither has one and the count stays as it was.
        for (int start = 0; start < 2; ++start) {
            TProgram program(data.path());
            program.Form.Initialize();
            QCOMPARE(program.Form.UpdateChecker() != nullptr, checks && start == 0);
            if (TUpdateChecker* checker = program.Form.UpdateChecker()) {
                bool ended = false;
                checker->OnChecked = [&](bool) { ended = true; };
                QVERIFY(QTest::qWaitFor([&] { return ended; }, 10000));
            }
        }
        QCOMPARE(FServer.Requests().size(), asked + (checks ? 1 : 0));
        TIniFile ini((data.path() + QStringLiteral("/Settings/Settings/Settings.ini")).toStdString());
        const QDate today = QDate::currentDate();
        const std::chrono::year_month_day expected{std::chrono::year(today.year()),
                                                   std::chrono::month(static_cast<unsigned>(today.month())),
                                                   std::chrono::day(static_cast<unsigned>(today.day()))};
        if (checks)
            QVERIFY(ini.ReadDate(u"Main", u"Lastupdate", {}) == expected);
    }

    // The whole program: with no address it never maps Qt Network; with a server that never answers it
    // is up, answers on its instance channel and the check is still waiting.
    void aSilentServerNeverHoldsTheProgram()
    {
        QTemporaryDir data;
        QTemporaryDir runtime;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The program and the request commands share this fresh runtime folder, apart from the one
        // of the user's session.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // Runs the program a second time as a command to the running instance and returns its exit
        // code, 0 being success. A command that hangs for 5 seconds is killed and gives -1, so it
        // can never be taken for an answer.
        const auto request = [&] {
            QProcess command;
            command.setProcessEnvironment(environment);
            command.start(QStringLiteral(OMBRELIRC_PATH), {QStringLiteral("--data-dir"), data.path(),
                                                           QStringLiteral("--request"), QStringLiteral("GetServer")});
            if (!command.waitForFinished(5000)) {
                command.kill();
                command.waitForFinished();
                return -1;
            }
            return command.exitCode();
        };
        for (const bool withAddress : {false, true}) {
            WriteSettings(data.path(), withAddress ? FServer.Url("/silent") : std::string());
            const std::size_t asked = FServer.Requests().size();
            QProcess program;
            program.setProcessEnvironment(environment);
            program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            program.start(QStringLiteral(OMBRELIRC_PATH), {QStringLiteral("--data-dir"), data.path()});
            // A failed check returns from the test at once, so the kill is tied to the scope. It
            // also ends the first pass's program before the second pass starts one on the same
            // data folder.
            const auto end = qScopeGuard([&program] {
                program.kill();
                program.waitForFinished();
            });
            QVERIFY(program.waitForStarted());
            // The instance needs time before it can answer, so the command is repeated until it
            // succeeds.
            QTRY_COMPARE_WITH_TIMEOUT(request(), 0, 10000);
            if (withAddress) {
                QTRY_VERIFY_WITH_TIMEOUT(FServer.Requests().size() == asked + 1, 10000);
                QCOMPARE(FServer.Requests().back(), std::string("/silent"));
                QCOMPARE(request(), 0); // the request is still unanswered
                QVERIFY(MapsQtNetwork(program.processId()));
            } else {
                // The program has already answered a command by now, so it is well into its start
                // and has still asked for nothing.
                QCOMPARE(FServer.Requests().size(), asked);
                QVERIFY(!MapsQtNetwork(program.processId()));
            }
        }
    }
};

QTEST_MAIN(UpdateCheckTest)
#include "UpdateCheckTest.moc"
