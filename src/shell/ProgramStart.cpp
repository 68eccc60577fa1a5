/*
 * Starts the program in one of two ways, chosen from the raw arguments. A command such as --send
 * runs under a plain QCoreApplication and returns the exit status of its exchange with the running
 * instance. Otherwise the style and the data folder are set, the single-instance check is made,
 * and the main window runs until the event loop ends. SIGTERM reaches that window through a socket
 * pair, because a signal handler may do very little itself, and an alarm limits how long a close
 * may go without progress.
 */
#include "shell/ProgramStart.h"

#include "platform/FileBytes.h"
#include "platform/TlsClients.h"
#include "settings/DataFolders.h"
#include "shell/ExceptionBarrier.h"
#include "shell/InstanceChannel.h"
#include "shell/KeychainCredentials.h"
#include "shell/ProgramWindows.h"
#include "shell/QtMainThread.h"
#include "shell/Translations.h"
#include "ui/AppIcons.h"
#include "ui/UiHelpers.h"
#include "update/ProgramVersion.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace ombrel {

namespace {

// An empty string stands for an option that was not given.
struct TOptions {
    QString DataDir;
    QString Send;
    QString Request;
};

// The commands that talk to a running instance need no display.
bool IsCommandOnly(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        for (const char* option : {"--send", "--request", "--version", "--help", "-h", "-v"}) {
            // The arguments are read raw because the answer decides which application object is
            // made, and the parser needs that object. Both "--send" and "--send=TEXT" match, while
            // "--sender" does not.
            if (arg == option || arg.startsWith(QByteArray(option) + '=')) {
                return true;
            }
        }
    }
    return false;
}

TOptions ParseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(CommandLineText("OmbrelIRC: IRC クライアント", "OmbrelIRC: IRC client"));
    // Qt's own help option has no Japanese text in its catalogue.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  CommandLineText("このヘルプを表示します。", "Displays help on commandline options."));
    parser.addOption(help);
    parser.addVersionOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     CommandLineText("設定とログを通常の場所ではなく、指定したフォルダーに置きます。",
                                                     "Keep settings and logs in DIR instead of the usual place."),
                                     CommandLineText("フォルダー", "DIR"));
    const QCommandLineOption send(QStringLiteral("send"),
                                  CommandLineText("送信の依頼 (SendPrivMessage ...) を起動中のプログラムに渡します。",
                                                  "Hand a send request (SendPrivMessage ...) to the running instance."),
                                  CommandLineText("依頼", "TEXT"));
    const QCommandLineOption request(
        QStringLiteral("request"),
        CommandLineText("起動中のプログラムに問い合わせ (GetServer, GetActiveServer) をして、その答えを表示します。",
                        "Ask the running instance (GetServer, GetActiveServer) and print its reply."),
        CommandLineText("問い合わせ", "TEXT"));
    parser.addOptions({dataDir, send, request});
    parser.process(app);
    // The parser acts by itself only on a help option it added, so this one is answered here.
    // showHelp ends the program, as process() does for --version and for an unknown option.
    if (parser.isSet(help)) {
        parser.showHelp(0);
    }
    return {parser.value(dataDir), parser.value(send), parser.value(request)};
}

int RunCommand(const TOptions& options)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The instance of that data folder is the one asked.
    if (!options.DataDir.isEmpty()) {
        // The base must be formed as in RunProgram, because the socket name depends on it. Started
        // in /srv, the value "data" becomes "/srv/data/".
        SetDataFolderBase(QDir(options.DataDir).absolutePath().toStdString() + "/");
    }
    // When both options are given, --send wins and the query is not made.
    const bool isSend = !options.Send.isEmpty();
    return RunInstanceCommand(InstanceFolder(), isSend ? TInstanceCommand::icSend : TInstanceCommand::icRequest,
                              isSend ? options.Send : options.Request, out, err);
}

// SIGTERM closes the window the way closing it does, without the quit question. A second one while
// the close is under way saves what can be saved and ends the program; a third, or a close that makes no
// progress for ForcedExitSeconds, ends it at once.
constexpr unsigned ForcedExitSeconds = 10;
constexpr int ForcedExitStatus = 1;
// Global because a signal handler gets no context of its own: OnTerm writes to end 1 and the
// notifier reads end 0.
int TermPipe[2] = {-1, -1};
volatile std::sig_atomic_t TermCount = 0;

// Runs in signal context, where only async-signal-safe calls such as write and _exit are allowed;
// anything touching the window waits for the notifier. The third signal exits right here, so it
// works even when the event loop is stuck.
void OnTerm(int)
{
    TermCount = TermCount + 1;
    if (TermCount >= 3) {
        ::_exit(ForcedExitStatus);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(TermPipe[1], &byte, 1);
}

void OnCloseStalled(int)
{
    ::_exit(ForcedExitStatus);
}

void WatchCloseProgress(TMainForm& mainForm)
{
    struct sigaction action {};
    action.sa_handler = OnCloseStalled;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    // alarm replaces the one pending, so each report of progress starts the ten seconds afresh. A
    // close that reports every 9 seconds runs on; one silent for 10 is ended by OnCloseStalled.
    mainForm.OnCloseProgress = [] { ::alarm(ForcedExitSeconds); };
    mainForm.OnClosed = [] {
        ::alarm(0);
        QCoreApplication::quit();
    };
}

void WatchTermSignal(TMainForm& mainForm)
{
    // Without the socket pair no handler is installed, so SIGTERM keeps its previous action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, TermPipe) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(TermPipe[0], QSocketNotifier::Read, &mainForm);
    QObject::connect(notifier, &QSocketNotifier::activated, &mainForm, [&mainForm] {
        char byte = 0;
        // One byte is taken for each signal. When two are waiting the notifier fires again, so the
        // second signal gets a turn of its own.
        [[maybe_unused]] const ssize_t read = ::read(TermPipe[0], &byte, 1);
        // A close the user began counts as well: the first SIGTERM during it already takes this
        // branch.
        if (mainForm.CloseRequested()) {
            mainForm.SaveWhatCanBeSaved();
            // _exit does not flush the stdio buffers, so this is done by hand.
            std::fflush(stderr);
            ::_exit(0);
        }
        ::alarm(ForcedExitSeconds);
        // The alarm is set before this call, so a close that hangs in its very first step is ended
        // too.
        mainForm.CloseWithoutQuestion();
    });
    // Installed last, when the pipe and its notifier exist, so that OnTerm has a valid descriptor
    // to write to. SA_RESTART lets interrupted system calls resume where the system supports it,
    // instead of failing with EINTR.
    struct sigaction action {};
    action.sa_handler = OnTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

constexpr char KeyringNotice[] = "パスワードを保存するキーリングに接続できません。"
                                 "パスワードはこのプログラムを終了するまでの間だけ保持されます。";

// Shown once the main window is on screen and no dialog is open, so that it never stacks under another;
// a window that closes first has it on stderr only.
void TellKeyringUnavailable(TMainForm* mainForm)
{
    WriteErrorLine(KeyringNotice);
    auto* wait = new QTimer(mainForm);
    wait->setInterval(250);
    QObject::connect(wait, &QTimer::timeout, mainForm, [mainForm, wait] {
        if (mainForm->CloseRequested()) {
            // deleteLater rather than delete, because the timer is still emitting the signal that
            // led here.
            wait->deleteLater();
            return;
        }
        // Nothing is lost by returning: the timer keeps running and looks again 250 ms later.
        if (!mainForm->isVisible() || QApplication::activeModalWidget() != nullptr) {
            return;
        }
        wait->deleteLater();
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("メッセージ"),
                                    QString::fromUtf8(KeyringNotice), QMessageBox::Ok, mainForm);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Not modal and shown without exec, so the conversation stays usable; the box deletes
        // itself when closed.
        box->setModal(false);
        box->show();
    });
    wait->start();
}

int RunWindows(QApplication& app, const TOptions& options, const TProgramVersion& version)
{
    const QString folder = InstanceFolder();
    // Declared before the windows and so released after them: another start cannot take the lock
    // while they are being destroyed.
    std::unique_ptr<TInstanceLock> lock;
    switch (StartSingleInstance(folder, QCoreApplication::applicationFilePath(), lock)) {
    case TInstanceStart::isHandedOver:
        return 0;
    case TInstanceStart::isUnreachable:
        QMessageBox::information(nullptr, QString::fromUtf16(DoubleStartCaption),
                                 QString::fromUtf16(DoubleStartMessage), QMessageBox::Ok);
        return 1;
    case TInstanceStart::isFirst:
        break;
    }

    auto mainThread = std::make_shared<TQtMainThread>();
    // Wire passes the address of this object on, so it is declared before the windows and outlives
    // them.
    TKeychainCredentials credentials(KeyringService(options.DataDir));
    const WideString title = ApplicationTitle(version.Major, version.Minor, version.Release);

    TProgramWindows windows;
    TMainForm& mainForm = windows.Form;
    // StartSingleInstance also reports isFirst without a lock, when there is no private folder or
    // lock file; this start then opens no channel.
    if (lock) {
        windows.InstForm.Listen(folder);
    }

    QApplication::setApplicationDisplayName(QString());
    mainForm.setWindowTitle(ToQString(title));
    windows.OwnVersion = {version.Major, version.Minor, version.Release};
    windows.Wire(mainThread, &credentials, title);
    credentials.OnKeyringUnavailable = [&mainForm] { TellKeyringUnavailable(&mainForm); };
    WatchCloseProgress(mainForm);
    WatchTermSignal(mainForm);

    mainForm.Initialize();
    // A close requested during Initialize ends the program here, before the window is shown or the
    // event loop entered.
    if (mainForm.CloseRequested()) {
        mainForm.close();
        mainThread->Shutdown();
        return 0;
    }
    // The channel has been listening since before Initialize, but gets its host only once that is
    // done. The host is taken away again after the event loop, before the window is destroyed.
    windows.InstForm.SetHost(&mainForm);
    mainForm.show();
    const int status = app.exec();
    windows.InstForm.SetHost(nullptr);
    mainThread->Shutdown();
    return status;
}

// Qt's raster engine splits every fill taller than about a hundred rows across the global thread pool,
// which grows to one thread per core at the window's first paint and keeps each idle thread, its stack
// and its malloc arena for half a minute. The program itself gives the pool no work, and a fill of the
// whole window is no job for many cores: one helper thread does it.
void PaintFillsOnOneHelperThread()
{
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

// OMBREL_DARK=1 draws the windows with Fusion and a dark palette, for desktops without a dark theme
// Qt can follow (and for the dark screenshots).
void ApplyDarkPaletteIfAsked()
{
    // An unset or non-numeric value reads as 0, so only a value equal to 1 turns the dark palette
    // on.
    if (qEnvironmentVariableIntValue("OMBREL_DARK") != 1) {
        return;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QColor window(0x2b, 0x2d, 0x30);
    const QColor base(0x1e, 0x1f, 0x22);
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor disabled(0x80, 0x80, 0x80);
    QPalette palette;
    for (const auto& [role, colour] :
         std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{{QPalette::Window, window},
                                                                       {QPalette::WindowText, text},
                                                                       {QPalette::Base, base},
                                                                       {QPalette::AlternateBase, window},
                                                                       {QPalette::ToolTipBase, window},
                                                                       {QPalette::ToolTipText, text},
                                                                       {QPalette::PlaceholderText, disabled},
                                                                       {QPalette::Text, text},
                                                                       {QPalette::Button, window},
                                                                       {QPalette::ButtonText, text},
                                                                       {QPalette::BrightText, Qt::red},
                                                                       {QPalette::Link, QColor(0x5e, 0xa8, 0xff)},
                                                                       {QPalette::Highlight, QColor(0x2f, 0x65, 0xca)},
                                                                       {QPalette::HighlightedText, Qt::white}}) {
        palette.setColor(role, colour);
    }
    // setColor without a group has just written all groups, the disabled one included. Set any
    // earlier, these greys would be overwritten.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    QApplication::setPalette(palette);
}

// Empty when the program's folder is not known: the current folder is no place to load code from.
std::string TlsModuleBesideProgram()
{
    const std::string program = GetProgramFolder();
    return program.starts_with('/') ? program + OMBREL_TLS_MODULE : std::string();
}

} // namespace

// Gives each data folder its own service name, so that equal section and key names in two folders
// do not share a password. From /srv, "a/../b/" gives "OmbrelIRC /srv/b". Links are not resolved,
// so a link and its target count as two folders.
QString KeyringService(const QString& dataDir)
{
    const QString service = QStringLiteral("OmbrelIRC");
    if (dataDir.isEmpty()) {
        return service;
    }
    return service + QLatin1Char(' ') + QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath());
}

int RunProgram(int argc, char** argv, const TProgramVersion& version)
{
    SetTlsClientMaker(TlsModuleMaker(TlsModuleBesideProgram()));
    const QString versionText =
        QStringLiteral("%1.%2.%3.%4").arg(version.Major).arg(version.Minor).arg(version.Release).arg(version.Build);
    if (IsCommandOnly(argc, argv)) {
        QCoreApplication app(argc, argv);
        InstallQtTranslations(app);
        QCoreApplication::setApplicationName(QStringLiteral("ombrelirc"));
        QCoreApplication::setApplicationVersion(versionText);
        return RunCommand(ParseOptions(app));
    }
    TOmbrelApplication app(argc, argv);
    PaintFillsOnOneHelperThread();
    ApplyDarkPaletteIfAsked();
    UseProgramStyle();
    InstallQtTranslations(app);
    QCoreApplication::setApplicationName(QStringLiteral("ombrelirc"));
    // The parser's version option prints the application's name and version, so both are set
    // before ParseOptions.
    QCoreApplication::setApplicationVersion(versionText);
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ombrelirc.OmbrelIRC"));
    const TOptions options = ParseOptions(app);
    if (!options.DataDir.isEmpty()) {
        // Must come before RunWindows, whose lock and socket paths depend on the base.
        SetDataFolderBase(QDir(options.DataDir).absolutePath().toStdString() + "/");
    }
    return RunWindows(app, options, version);
}

} // namespace ombrel
