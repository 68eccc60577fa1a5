// Startup (Initialize), the first show that creates and connects the sessions, and closing with
// everything saved: Servers.ini first, then the quit question, then Settings.ini and the window.
#include "irc/ZavAVEText.h"
#include "platform/FileBytes.h"
#include "sessions/CSpTalk.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/BrokenFile.h"
#include "settings/CConnect.h"
#include "settings/ChannelLists.h"
#include "settings/DataFolders.h"
#include "settings/IniFile.h"
#include "shell/CallAlerts.h"
#include "shell/FError.h"
#include "shell/FMain.h"
#include "shell/FMainChannelTree.h"
#include "shell/FMainMemberList.h"
#include "shell/InputArea.h"
#include "shell/RichView.h"
#include "shell/SessionTimers.h"
#include "shell/StartNotices.h"
#include "shell/TrayIcon.h"
#include "shell/UpdateChecker.h"
#include "ui/FAutoOP.h"
#include "ui/FDCC.h"
#include "ui/FQuitMessage.h"
#include "ui/FSetuzoku.h"
#include "ui/FWhois.h"
#include "ui/SessionQuestions.h"
#include "ui/UiHelpers.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabBar>
#include <QThread>
#include <array>
#include <filesystem>

namespace ombrel {

namespace {

// Takes the main window from setup to shutdown. Initialize builds the helpers and the session
// list, reads both ini files and may run the setup wizard, but the sessions themselves are created
// and connected on the first show. Pane sizes travel from Settings.ini through FPaneSizes to the
// splitters and back. A close may pass through closeEvent more than once: FCloseRequested records
// that it is decided, FCloseQuestion whether the user may still be asked, and TearDown runs only
// when no inner event loop is left. After TearDown FSessions is empty, which later calls test for.
const WideString StartupText = u"初期設定画面を間違ってキャンセルしてしまった場合、\r\n"
                               u"一度このアプリケーションを終了して、もう一度起動してください。";
const WideString AllServers = u"全てのサーバー";

// A stored number that is neither voAlways nor voNever becomes voSeveral, so a damaged or
// hand-edited value never reaches the enum unchecked.
TVisibleOption VisibleFromSetting(int value)
{
    if (value == static_cast<int>(TVisibleOption::voAlways) || value == static_cast<int>(TVisibleOption::voNever)) {
        return static_cast<TVisibleOption>(value);
    }
    return TVisibleOption::voSeveral;
}

// Uses the option's value as the position in the group, so the group's actions must have been
// added in the order of TVisibleOption.
void CheckOption(QActionGroup* group, TVisibleOption option)
{
    group->actions().at(static_cast<int>(option))->setChecked(true);
}

// The panes whose sizes are kept, each the second pane of its splitter.
struct TPaneKey {
    const char16_t* Key;
    // The size used when Settings.ini has no value for the key, and the lower bound for the two
    // panes that grow on a first start.
    int DesignSize;
};
// The order matters: entry i belongs to FPaneSizes[i] and PaneSplitters()[i], and
// FirstStartPaneSizes returns its sizes in the same order. A change here has to be made in all of
// them.
constexpr std::array<TPaneKey, 4> PaneKeys{
    {{u"TalkRichHeight", 101}, {u"UserAreaWidth", 162}, {u"ServerTreeHeight", 97}, {u"OtherChannelHeight", 89}}};

// On a first start the side panel and the server tree grow with the window; the view keeps the most room.
std::array<int, 4> FirstStartPaneSizes(const TWindowRect& window)
{
    // A window of 1500 by 800 gives 1500 / 6 = 250 and 800 / 4 = 200, so the sizes are 101, 250,
    // 200 and 89. At a width of 600 the quotient 100 is raised to 162.
    return {PaneKeys[0].DesignSize, std::clamp(window.Width() / 6, PaneKeys[1].DesignSize, 320),
            std::clamp(window.Height() / 4, PaneKeys[2].DesignSize, 320), PaneKeys[3].DesignSize};
}

// The length the splitter divides between its panes, which is its width when they lie side by side
// and its height when they are stacked.
int Extent(const QSplitter* splitter)
{
    return splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
}

} // namespace

TMainForm::~TMainForm()
{
    // Error dialogs are children that would otherwise go after the list that keeps them.
    for (TErrorDialog* dialog : std::exchange(FErrorDialogs, {})) {
        // The loop owns the list that std::exchange took out, so FErrorDialogs is already empty
        // while the dialogs are destroyed.
        delete dialog;
    }
    // The sessions' views are children of this window: they go before the window's children do.
    FSessions.reset();
}

void TMainForm::SetModules(TMainFormModules modules)
{
    FModules = std::move(modules);
    // Read from FModules because the parameter has just been moved from. FInput must exist by now.
    FInput->ColorForm = FModules.ColorForm;
}

namespace {

// How fast each connection's lines leave: [Connection] SendBurst lines at once, then one each SendInterval
// milliseconds (a line longer than 96 bytes takes longer, TSendPace::TurnOf), for servers stricter or laxer
// than most.
TSendPace ReadSendPace(const std::string& fileName)
{
    TIniFile ini(fileName);
    TSendPace pace;
    // A missing key keeps the default of TSendPace. Out-of-range values are pulled in, so 0
    // becomes 1 and 500 becomes 100.
    pace.Burst = std::clamp(ini.ReadInteger(u"Connection", u"SendBurst", pace.Burst), 1, 100);
    // Unlike the burst, the interval may be 0; the longest is 60000 milliseconds, one minute.
    pace.Interval = std::chrono::milliseconds(
        std::clamp(ini.ReadInteger(u"Connection", u"SendInterval", static_cast<int>(pace.Interval.count())), 0, 60000));
    return pace;
}

} // namespace

// The name is appended directly, so GetSettingsFolder has to return a path that ends in a
// separator.
std::string TMainForm::SettingsFileName() const
{
    return GetSettingsFolder() + "Settings.ini";
}

std::string TMainForm::ServersFileName() const
{
    return GetSettingsFolder() + "Servers.ini";
}

// The order of the steps is fixed by what they use: questions, alerts and timers exist before the
// environment points to them, the sessions exist before their events are assigned, and both come
// before ReadSettings, which writes into FSessions and FInput.
void TMainForm::Initialize()
{
    // Its dialogs run before any event loop of the program's: a close asked for meanwhile waits for it.
    FInitializing = true;
    // The guard clears the flag on every way out, an exception included; if it stayed set,
    // closeEvent would keep postponing the teardown.
    const auto initialized = qScopeGuard([this] { FInitializing = false; });
    ForceDirectories(GetSettingsFolder());
    FServerSettings = std::make_unique<TIRCConnectServerList>();
    if (FModules.NickChangeDialog != nullptr) {
        FQuestions = std::make_unique<TSessionQuestions>(*FModules.NickChangeDialog, this);
    }
    CreateTray();
    if (FModules.CalledForm != nullptr) {
        auto alerts = std::make_unique<TCallAlerts>(*FModules.CalledForm, this);
        // Needs the tray made by CreateTray above. The tray is marked as called only while the
        // window is not the active one.
        alerts->OnAttention = [this] { FTray->SetCalled(!isActiveWindow()); };
        alerts->OnNotificationClicked = [this](int server, const WideString& target) {
            if (isMinimized())
                showNormal();
            raise();
            activateWindow();
            SelectTarget(server, target);
        };
        FCallAlerts = std::move(alerts);
    }
    TSessionEnvironment environment;
    environment.MainThread = FModules.MainThread;
    environment.FontModule = FModules.FontModule;
    environment.MacroModule = FModules.MacroModule;
    // These are plain pointers to objects this window owns, and they are null when the module
    // behind them was not supplied. They have to live as long as the sessions do.
    environment.CallAlerts = FCallAlerts.get();
    environment.Questions = FQuestions.get();
    environment.ApplicationTitle = FModules.ApplicationTitle;
    environment.SendPace = ReadSendPace(SettingsFileName());
    FTimers = std::make_unique<TSessionTimers>(this);
    environment.Timers = FTimers.get();
    environment.Jitter = RetryJitter;
    FSessions = std::make_unique<TOmbrelChatServerList>(std::move(environment));
    FSessions->ViewParent = this;
    FModules.StartConnectForm->WhenBuilt(
        [this](TStartConnectForm& wizard) { wizard.SetSource(FServerSettings.get()); });
    AssignSessionEvents();
    AssignWindowEvents();
    Label1->setText(ToQString(StartupText));

    // Without Credentials the file is not read, and SaveServerList does not write it either, so an
    // unread list is not replaced by an empty one.
    if (std::filesystem::exists(ServersFileName()) && FModules.Credentials != nullptr) {
        LoadServersAtStart(*FServerSettings, ServersFileName(), *FModules.Credentials);
    }
    TIniFile ini(SettingsFileName());
    if (ini.Damaged()) {
        ReportBrokenFile(SettingsFileName());
    }
    ReadSettings(ini);
    std::vector<WideString> skipList = ReadChannelListSkipList(ini);
    // Must exist before the scan. While it does, ScanChannelLists parks the wizard's messages in
    // it, because there are no sessions yet to queue them in.
    FStartMessages = std::make_unique<TDexMessageList>();
    const bool offered = ScanChannelLists(GetProgramFolder(), &skipList);
    WriteChannelListSkipList(ini, skipList);
    // This one write stores the skip list and also the check day that ScheduleUpdateCheck put into
    // ini during ReadSettings.
    ini.UpdateFile();
    // The empty wizard opens only if there is no server, no channel file was offered and no close
    // was asked for during the dialogs before.
    if (FServerSettings->Count() == 0 && !offered && !FCloseRequested) {
        FModules.StartConnectForm->Get().SetSource(FServerSettings.get());
        if (FModules.StartConnectForm->Get().Execute()) {
            SaveServerSettingsNow();
        }
    }
    if (FModules.FontModule != nullptr) {
        FModules.FontModule->SetDeactivedRich(RichEdit1);
    }
}

// Connects the session list to the window. The handlers capture this and mostly pass their
// arguments on, so the list must not outlive the window; the destructor and TearDown both release
// it.
void TMainForm::AssignSessionEvents()
{
    TOmbrelChatServerList& list = *FSessions;
    list.OnStatusChange = [this](const WideString& text) { SetStatus(text); };
    list.OnMembersChange = [this](TOmbrelChatServerList*) { FillMembers(); };
    list.OnChannelAdded = [this](int server, int position, const WideString& name) {
        ChannelAdded(server, position, name);
    };
    list.OnChannelRemoved = [this](int server, int position, const WideString& name) {
        ChannelRemoved(server, position, name);
    };
    list.OnSessionConnect = [this](TOmbrelChatServerList*, int server) {
        // Error dialogs left from earlier attempts on this server are closed once a connection is
        // made.
        CloseErrorDialogs(server);
        SessionConnect(server);
    };
    list.OnSessionDisconnect = [this](TOmbrelChatServerList*, int server) { SessionDisconnect(server); };
    list.OnSessionReady = [this](TOmbrelChatServer*) { SessionReady(); };
    list.OnConnectionError = [this](int server, int code, const WideString& reason) {
        ConnectionError(server, code, reason);
    };
    list.OnCertificateRejected = [this](int server, const TCertificateInfo& certificate) {
        CertificateRejected(server, certificate);
    };
    list.OnPrivateMessage = [this](int server, const WideString& nick, const WideString& text) {
        PrivateMessage(server, nick, text);
    };
    list.OnUnread = [this](int server, const WideString& channel) { MarkUnread(server, channel); };
    list.OnQueryOpened = [this](int server, const WideString& nick) { SelectTarget(server, nick); };
    list.OnInvited = [this](int server, const WideString& channel, const WideString& nick, bool, int codePage) {
        Invited(server, channel, nick, codePage);
    };
    list.OnServerReply = [this](int code, int server, const WideString& nick, const WideString& text) {
        ServerReply(code, server, nick, text);
    };
    list.OnWhoisChannels = [this](int, TIRCWhoisChannelList* channels) {
        if (channels != nullptr) {
            FModules.WhoisForm->Get().ShowChannels(*channels);
        }
    };
    list.OnURLClick = [this](IRichView*, const WideString& url) { RichEdit2DblClick(ToQString(url)); };
    list.OnDCCSend = [this](int server, TIRCUser* user, const WideString& fileName, const WideString& address,
                            std::uint16_t port, std::int64_t fileSize) {
        // An offer without a user object is dropped, since the sender's nick is taken from it.
        if (FModules.DCCForm != nullptr && user != nullptr) {
            FModules.DCCForm->Get().SetServerList(*FServerSettings);
            FModules.DCCForm->Get().AddOffer(server, FromHostBytes(user->Nick()), fileSize, port, address, fileName);
        }
    };
}

// Applies Settings.ini to the window and the sessions. The pane sizes are only read here; the
// splitters get them on the first show, when the window has its real size.
void TMainForm::ReadSettings(TIniFile& ini)
{
    const TTalkMode mode = TInputArea::ModeFromSetting(ini.ReadInteger(u"Main", u"TalkMode", 1));
    FServerTreeOption = VisibleFromSetting(ini.ReadInteger(u"Visible", u"ServerTree", 1));
    FOtherChannelOption = VisibleFromSetting(ini.ReadInteger(u"Visible", u"OtherChannel", 1));
    FToolBarOption = VisibleFromSetting(ini.ReadInteger(u"Visible", u"ToolBar", 1));
    CheckOption(ServerTreeGroup, FServerTreeOption);
    CheckOption(OtherChannelGroup, FOtherChannelOption);
    CheckOption(ToolBarGroup, FToolBarOption);
    ApplyVisibility();
    ScheduleUpdateCheck(ini);
    FSessions->SetCycleWhenAlone(ini.ReadBool(u"Naruto", u"AutoNaruto", true));
    FSlashMode = ReadSlashMode(ini);
    FCloseToTray = ini.ReadBool(u"Main", u"CloseToTray", false);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    FDCCDir = ini.ReadString(u"DCC", u"Dir", ToWide(documents + QStringLiteral("/OmbrelIRC/")));
    FFormPosition = std::make_unique<TFormPosition>(this);
    FFormPosition->SetSaveType(TSaveType::stOnlySize);
    std::array<int, 4> paneDefaults{};
    for (std::size_t i = 0; i < PaneKeys.size(); ++i) {
        paneDefaults[i] = PaneKeys[i].DesignSize;
    }
    // With a saved position the panes fall back to their design sizes; without one the window is
    // fitted to the work area and the fallbacks follow its size. A stored pane size wins over
    // either.
    if (FFormPosition->HasSavedPosition(ini)) {
        FFormPosition->LoadPosition(ini);
    } else {
        const TWindowRect first = FirstStartRect(WorkArea());
        SetBounds(first);
        paneDefaults = FirstStartPaneSizes(first);
    }
    for (std::size_t i = 0; i < PaneKeys.size(); ++i) {
        // At least 1, so that a stored zero or negative number cannot make a pane vanish.
        FPaneSizes[i] = std::max(1, ini.ReadInteger(u"MainForm", PaneKeys[i].Key, paneDefaults[i]));
    }
    FInput->SetMode(mode);
}

namespace {

std::chrono::year_month_day LocalToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 1 stand for February 2000.
    return std::chrono::year_month_day(std::chrono::year(local.tm_year + 1900),
                                       std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                       std::chrono::day(static_cast<unsigned>(local.tm_mday)));
}

} // namespace

// Does nothing without an update address or the dialog to show the result. If a check is due, it
// is put off until the event loop runs, so it does not hold up Initialize.
void TMainForm::ScheduleUpdateCheck(TIniFile& ini)
{
    const std::string url = WideToUtf8(ini.ReadString(u"Main", u"UpdateURL", u""));
    if (url.empty() || FModules.UpdateDialog == nullptr)
        return;
    const std::chrono::year_month_day today = LocalToday();
    if (!UpdateCheckDue(ini.ReadDate(u"Main", u"Lastupdate", NoLastCheckDay(today)), today))
        return;
    // The day is noted before the check runs, so a check that fails also counts and is not
    // repeated until the next one is due.
    ini.WriteDate(u"Main", u"Lastupdate", today);
    FUpdateChecker = std::make_unique<TUpdateChecker>(*FModules.UpdateDialog, FModules.OwnVersion);
    QTimer::singleShot(0, this, [this, url] { FUpdateChecker->CheckForUpdate(url); });
}

// Same order as PaneKeys, which does not follow the numbers in the splitters' names.
std::array<QSplitter*, 4> TMainForm::PaneSplitters() const
{
    return {Splitter4, Splitter3, Splitter1, Splitter2};
}

// Sizes take effect once the window has its size; a splitter shares out sizes set before in proportion.
void TMainForm::ApplyPaneSizes()
{
    for (std::size_t i = 0; i < FPaneSizes.size(); ++i) {
        ApplyPaneSize(i);
    }
}

void TMainForm::ApplyPaneSize(std::size_t pane)
{
    QSplitter* splitter = PaneSplitters()[pane];
    // The second pane gets its kept size and the first the rest: an extent of 800 with a pane of
    // 250 gives 550 and 250. If the pane is larger than the extent, the first still gets 1.
    splitter->setSizes({std::max(1, Extent(splitter) - FPaneSizes[pane]), FPaneSizes[pane]});
}

// A hidden pane, or a tree never shown, keeps the size it had.
void TMainForm::RememberPaneSizes()
{
    const std::array<QSplitter*, 4> splitters = PaneSplitters();
    for (std::size_t i = 0; i < splitters.size(); ++i) {
        const QWidget* pane = splitters[i]->widget(1);
        // isVisibleTo asks whether the pane would show if the window did, so sizes are also taken
        // while the window itself is hidden or minimized.
        if (pane != nullptr && pane->isVisibleTo(this) && splitters[i]->sizes().at(1) > 0) {
            FPaneSizes[i] = splitters[i]->sizes().at(1);
        }
    }
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Runs once, although the window may be hidden and shown again. A show before Initialize has
    // made the session list does not use up this one chance.
    if (!FShown && FSessions) {
        FShown = true;
        ApplyPaneSizes();
        FormShow();
    }
}

// Creates one session and one tree node for each saved server, in the same order, which is what
// lets the rest of the window use a single index for both lists.
void TMainForm::FormShow()
{
    for (int i = 0; i < FServerSettings->Count(); ++i) {
        TOmbrelChatServer* session = FSessions->Add();
        session->SetSetting(FServerSettings->Items(i));
        BuildServerNode(i);
        // Delete moves later entries down, so the list is walked from its end. A message's ID is
        // the index of the server it was written for.
        for (int m = FStartMessages->Count() - 1; m >= 0; --m) {
            const TDexMessage* message = FStartMessages->Items(m);
            if (message->ID() == i) {
                session->QueueMessage(FromHostBytes(message->Dest()), FromHostBytes(message->Message()));
                FStartMessages->Delete(m);
            }
        }
        // Connecting comes after queueing, so the messages are already waiting when the session
        // starts.
        if (FServerSettings->Items(i)->AutoConnect()) {
            session->Connect();
        }
    }
    // Its absence marks the end of startup: from now on ScanChannelLists passes a wizard's result
    // to AdoptWizardResult.
    FStartMessages.reset();
    if (FTree->TopLevelCount() > 0) {
        FTree->SetCurrent(nullptr);
        SwitchTo(0, WideString());
    }
    RefreshServerTabs();
    ShowStartNotices(this);
    // Asking the desktop for a tray host waits on it: the window comes first.
    QTimer::singleShot(0, FTray, [this] { FTray->ShowWhereAvailable(); });
}

// Closing is decided here, but the sessions are torn down only from the outermost event loop: a close
// asked for while a dialog runs its own loop (a question asked by a session, the quit question, a wizard)
// ends those loops first and comes back once they have returned.
void TMainForm::closeEvent(QCloseEvent* event)
{
    // Without sessions there is nothing to ask about or save: either Initialize has not made them
    // yet or TearDown has already run.
    if (!FSessions) {
        event->accept();
        return;
    }
    // Hiding in the tray is not a close: no question is asked and the sessions go on.
    if (ClosesToTray()) {
        hide();
        event->ignore();
        return;
    }
    // A postponed close comes through here again with FCloseRequested set, so the user is asked
    // only once.
    if (!FCloseRequested && !AskToClose()) {
        event->ignore();
        return;
    }
    FCloseRequested = true;
    // Level 1 is the program's own loop; a dialog running its own makes it 2 or more. During
    // Initialize the level alone would not tell, hence the flag.
    if (FInitializing || QThread::currentThread()->loopLevel() > 1) {
        EndNestedLoops();
        FTearDownTimer.start();
        event->ignore();
        return;
    }
    FTearDownTimer.stop();
    TearDown();
    event->accept();
    if (OnClosed) {
        OnClosed();
    }
}

// If a close is already under way, only the flag changes; AskToClose looks at it again after its
// dialog returns, and ReportSaveFailure then shows no box.
void TMainForm::CloseWithoutQuestion()
{
    FCloseQuestion = TCloseQuestion::cqNone;
    if (FCloseRequested) {
        return;
    }
    close();
}

// Dialogs that run their own loop are rejected; any opened meanwhile go the same way on the next try.
void TMainForm::EndNestedLoops()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isModal() || !window->isVisible()) {
            continue;
        }
        // reject makes a running QDialog::exec return as if cancelled, so the code waiting on it
        // takes its refusal path. Other modal windows have no such result and are just closed.
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->reject();
        } else {
            window->close();
        }
    }
}

// Servers.ini first, then the quit question; false when the user keeps the window open.
bool TMainForm::AskToClose()
{
    ForceDirectories(GetSettingsFolder());
    SaveServerList();
    // With no server tabs there is nobody to send a quit message to, so the question is skipped.
    if (FCloseQuestion == TCloseQuestion::cqNone || TabControl2->count() == 0) {
        return true;
    }
    TQuitMessageForm& dialog = FModules.QuitMessageForm->Get();
    dialog.SetQuitDest(AllServers);
    dialog.SetQuitMessage(WideString());
    const bool confirmed = dialog.Execute();
    // A close asked for from outside while the question was open wins over its answer.
    if (FCloseRequested || FCloseQuestion == TCloseQuestion::cqNone) {
        return true;
    }
    if (!confirmed) {
        return false;
    }
    // Set only after a confirmed question. In the other cases it stays unset and TearDown sends no
    // Quit of its own.
    FQuitMessage = dialog.QuitMessage();
    return true;
}

// Everything that reads the sessions or the server settings, WriteSettings above all, has to come
// before the resets at the end.
void TMainForm::TearDown()
{
    if (FQuitMessage) {
        for (int i = 0; i < FSessions->Count(); ++i) {
            FSessions->Items(i)->Quit(*FQuitMessage);
        }
    }
    ReportProgress();
    WriteSettings();
    SaveStylesNow();
    ReportProgress();
    // Works on a copy, since closing a dialog may take it out of FErrorDialogs.
    for (TErrorDialog* dialog : std::vector<TErrorDialog*>(FErrorDialogs)) {
        dialog->close();
    }
    FSessions->Terminating = true;
    // The sessions go before FServerSettings because each was given a pointer to its entry there
    // by SetSetting.
    FSessions.reset();
    FServerSettings.reset();
    ReportProgress();
}

void TMainForm::ReportProgress()
{
    if (OnCloseProgress) {
        OnCloseProgress();
    }
}

// A shortened save for a sudden end: server list and settings are written, while the sessions are
// neither told to quit nor released. After TearDown it does nothing.
void TMainForm::SaveWhatCanBeSaved()
{
    if (!FSessions) {
        return;
    }
    // The program ends right after: a failure is logged, with no box to wait for.
    FCloseQuestion = TCloseQuestion::cqNone;
    ForceDirectories(GetSettingsFolder());
    SaveServerList();
    WriteSettings();
}

void TMainForm::SaveServerList()
{
    if (FModules.Credentials == nullptr) {
        return;
    }
    std::string why;
    if (!FServerSettings->SaveToIni(ServersFileName(), *FModules.Credentials, &why)) {
        ReportSaveFailure(ServersFileName(), why);
    }
}

void TMainForm::SaveServerSettingsNow()
{
    ForceDirectories(GetSettingsFolder());
    SaveServerList();
}

void TMainForm::SaveStylesNow()
{
    if (FModules.FontModule != nullptr && !FModules.FontModule->SaveStyles()) {
        ReportSaveFailure(FModules.FontModule->StylesFileName(), "");
    }
}

void TMainForm::SaveSettingsNow()
{
    // WriteSettings uses both without checking. FFormPosition is made in ReadSettings, so nothing
    // is written before the stored settings have been read.
    if (FSessions && FFormPosition) {
        ForceDirectories(GetSettingsFolder());
        WriteSettings();
    }
}

void TMainForm::ReportSaveFailure(const std::string& fileName, const std::string& why)
{
    const QString text = QStringLiteral("%1 に保存できませんでした。\n%2")
                             .arg(QString::fromStdString(fileName), QString::fromStdString(why));
    WriteErrorLine(text.toStdString());
    // Told on screen when the user closed the window; a close from outside has nobody to wait for.
    if (FCloseQuestion == TCloseQuestion::cqAsk) {
        QMessageBox::warning(this, QStringLiteral("保存エラー"), text);
    }
}

void TMainForm::WriteSettings()
{
    TIniFile ini(SettingsFileName());
    ini.WriteInteger(u"Main", u"TalkMode", static_cast<std::int32_t>(FInput->Mode()));
    ini.WriteInteger(u"Visible", u"ToolBar", static_cast<std::int32_t>(FToolBarOption));
    ini.WriteInteger(u"Visible", u"ServerTree", static_cast<std::int32_t>(FServerTreeOption));
    ini.WriteInteger(u"Visible", u"OtherChannel", static_cast<std::int32_t>(FOtherChannelOption));
    FFormPosition->SavePosition(ini);
    // Brings FPaneSizes up to date before the loop below writes it.
    RememberPaneSizes();
    for (std::size_t i = 0; i < PaneKeys.size(); ++i) {
        ini.WriteInteger(u"MainForm", PaneKeys[i].Key, FPaneSizes[i]);
    }
    ini.WriteBool(u"Naruto", u"AutoNaruto", FSessions->CycleWhenAlone());
    WriteSlashMode(ini, FSlashMode);
    ini.WriteBool(u"Main", u"CloseToTray", FCloseToTray);
    // IfBuilt is asked so that saving does not create the form just to read its folder. Without
    // the form, FDCCDir keeps the value read at startup.
    if (const TDCCForm* dcc = FModules.DCCForm != nullptr ? FModules.DCCForm->IfBuilt() : nullptr) {
        FDCCDir = dcc->DownloadDir();
    }
    ini.WriteString(u"DCC", u"Dir", FDCCDir);
    if (!ini.UpdateFile()) {
        ReportSaveFailure(SettingsFileName(), ini.LastError());
    }
}

int TMainForm::PlacementState() const
{
    // Tested first because Qt can report a window as minimized and maximized at the same time.
    if (isMinimized()) {
        return swShowMinimized;
    }
    return isMaximized() ? swShowMaximized : swShowNormal;
}

// Gives the normal geometry for a maximized or minimized window, so the size to return to is what
// gets saved. Right and bottom are exclusive: left 100 and width 800 give 900, where
// QRect::right() would say 899.
TWindowRect TMainForm::PlacementRect() const
{
    const QRect rect = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

TWindowRect TMainForm::WorkArea() const
{
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    // If Qt reports no screen at all, a plain 1024 by 768 area is used.
    const QRect area = shown != nullptr ? shown->availableGeometry() : QRect(0, 0, 1024, 768);
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

// The smallest rectangle around the usable areas of all screens. Left and top can be negative if a
// screen lies left of or above the primary one; with no screens the result is all zeros.
TWindowRect TMainForm::AvailableArea() const
{
    QRect area;
    for (const QScreen* each : QGuiApplication::screens()) {
        area = area.united(each->availableGeometry());
    }
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

// setGeometry places the window without its frame, the same way PlacementRect reads it through
// geometry().
void TMainForm::SetBounds(const TWindowRect& screenRect)
{
    setGeometry(screenRect.Left, screenRect.Top, screenRect.Width(), screenRect.Height());
}

void TMainForm::SetSize(int width, int height)
{
    resize(width, height);
}

void TMainForm::MoveTo(int left, int top)
{
    move(left, top);
}

void TMainForm::SetWindowState(int state)
{
    // Replaces the whole window state, so maximizing also ends a minimized state. A value that is
    // neither of the two gives a normal window.
    setWindowState(state == wsMaximized   ? Qt::WindowMaximized
                   : state == wsMinimized ? Qt::WindowMinimized
                                          : Qt::WindowNoState);
}

void TMainForm::MinimizeApplication()
{
    setWindowState(Qt::WindowMinimized);
}

} // namespace ombrel
