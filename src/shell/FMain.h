#pragma once
// The main window: the server and channel tree, the server and channel tabs, the status line, the
// conversation views with the input area, the member list and the pane that collects lines of
// conversations not on screen. It owns the saved server list and the session list, turns the session
// list's events into tree, tab, status and dialog changes, and saves everything when it closes.
#include "sessions/SessionInterfaces.h"
#include "sessions/SlashCommands.h"
#include "settings/FormPosition.h"
#include "shell/FOmbrelIRCInst.h"
#include "text/Strings.h"
#include "ui/OnFirstUse.h"
#include "update/UpdateCheck.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QTabBar;
class QToolBar;
class QTreeView;
class QWidget;

namespace ombrel {

class ICallAlerts;
class ICredentials;
class IMainThread;
class IRichView;
class TCalledForm;
class TChannelTreeModel;
class TColorForm;
class TDexMessageList;
class TErrorDialog;
class TGetPrivForm;
class TIRCOptForm;
class TMacroChooseForm;
class TUpdateChecker;
class TUpdateDialog;
class TIniFile;
class TIRCChannel;
class TIRCConnectChannel;
class TInputArea;
class TInviteForm;
class TJoinDialog;
class TServerOptForm;
class TTopicModeDialog;
class TTreeNode;
class TWhoisForm;
class TDCCForm;
class TAutoOPForm;
class TIRCWhoisChannelList;
class TInvitedForm;
class TIRCConnectServerList;
class TIRCFontModule;
class TKickDialog;
class TMemberListView;
class TNickChangeDialog;
class TOmbrelChatServer;
class TOmbrelChatServerList;
class TQuitMessageForm;
class TRichView;
class TSessionQuestions;
class TSessionTimers;
class TSlashQuestion;
class TViewSearch;
class TStartConnectForm;
class TTarvoMacroModule;
class TTrayIcon;

// The program-wide objects the main window works with, all there before Initialize; the windows are
// made on first use.
struct TMainFormModules {
    std::shared_ptr<IMainThread> MainThread;
    TIRCFontModule* FontModule = nullptr;
    TTarvoMacroModule* MacroModule = nullptr;
    TOnFirstUse<TQuitMessageForm>* QuitMessageForm = nullptr;
    TOnFirstUse<TGetPrivForm>* GetPrivForm = nullptr;
    TOnFirstUse<TNickChangeDialog>* NickChangeDialog = nullptr;
    TOnFirstUse<TInviteForm>* InviteForm = nullptr;
    TOnFirstUse<TInvitedForm>* InvitedForm = nullptr;
    TOnFirstUse<TKickDialog>* KickDialog = nullptr;
    TOnFirstUse<TColorForm>* ColorForm = nullptr;
    TOnFirstUse<TCalledForm>* CalledForm = nullptr;
    TOnFirstUse<TStartConnectForm>* StartConnectForm = nullptr;
    TOnFirstUse<TJoinDialog>* JoinDialog = nullptr;
    TOnFirstUse<TTopicModeDialog>* TopicModeDialog = nullptr;
    TOnFirstUse<TServerOptForm>* ServerOptForm = nullptr;
    TOnFirstUse<TWhoisForm>* WhoisForm = nullptr;
    TOnFirstUse<TAutoOPForm>* AutoOPForm = nullptr;
    TOnFirstUse<TIRCOptForm>* IRCOptForm = nullptr;
    TOnFirstUse<TUpdateDialog>* UpdateDialog = nullptr;
    TOnFirstUse<TMacroChooseForm>* MacroChooseForm = nullptr;
    TVersionTriple OwnVersion;
    TOnFirstUse<TDCCForm>* DCCForm = nullptr;
    ICredentials* Credentials = nullptr;
    WideString ApplicationTitle; // also the CTCP VERSION answer
};

// The saved numbers of the Visible options.
enum class TVisibleOption { voAlways = 0, voSeveral = 1, voNever = 2 };

// Tree images.
constexpr int tiServer = 0;
constexpr int tiServerConnected = 1;
constexpr int tiChannel = 2;
constexpr int tiChannelJoined = 3;

class TMainForm : public QMainWindow, public IInstanceHost, public ISessionViewHost, public IFormWindow {
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;

    void SetModules(TMainFormModules modules);
    // Closes as the window's close does, but without asking for a quit message: every connected
    // session quits with its server's own message (a shutdown asked for from outside).
    void CloseWithoutQuestion();
    // Whether closing has been decided and waits for the dialogs' own loops to end.
    bool CloseRequested() const { return FCloseRequested; }
    // Writes Servers.ini and Settings.ini as they stand, without closing: for a program that must end
    // before its close has finished.
    void SaveWhatCanBeSaved();
    // Called at each step of closing, and once it has finished with everything saved and the sessions gone.
    std::function<void()> OnCloseProgress;
    std::function<void()> OnClosed;
    // Startup: loads Servers.ini and Settings.ini and wires the sessions' events; needs every module.
    void Initialize();

    void SwitchTo(int serverIndex, const WideString& target);
    void SelectTarget(int serverIndex, const WideString& target);
    TTreeNode* FindNode(int serverIndex, const WideString& name) const;
    std::pair<int, WideString> NodeTarget(const TTreeNode* node) const;
    void BuildServerNode(int serverIndex);
    void RefreshServerTabs();
    void SetStatus(const WideString& text);
    // Opens a web address (http, https, ftp) in the browser; any other clicked text is ignored.
    void RichEdit2DblClick(const QString& url);

    // The instance channel's questions.
    void ComeForward() override;
    bool ScanChannelLists(const QString& folder) override;
    // Offers the channel-list files of Folder through the setup wizard, leaving out and adding to SkipList
    // when one is given; the messages of confirmed files wait in FStartMessages until the first show.
    bool ScanChannelLists(const std::string& folder, std::vector<WideString>* skipList);
    WideString ServerNameList(bool connectedOnly) override;
    TExternalSendResult SendExternal(const WideString& serverName, const WideString& target, const WideString& message,
                                     int kind) override;

    // Where the sessions place their views.
    std::unique_ptr<IRichView> CreateView(const TChatFont& font) override;
    void AttachPopupMenu(IRichView& view) override;

    // The window as the form-position component sees it.
    std::string Name() const override { return "MainForm"; }
    int PlacementState() const override;
    TWindowRect PlacementRect() const override;
    TWindowRect WorkArea() const override;
    TWindowRect AvailableArea() const override;
    bool IsToolWindow() const override { return false; }
    bool IsMainWindow() const override { return true; }
    // The application as a whole is minimised with its main window, and otherwise shown normally: being
    // maximised is the main window's own state.
    int ApplicationPlacementState() const override { return isMinimized() ? swShowMinimized : swShowNormal; }
    void DisableAutoPlacement() override {}
    void SetBounds(const TWindowRect& screenRect) override;
    void SetSize(int width, int height) override;
    void MoveTo(int left, int top) override;
    void SetWindowState(int state) override;
    void MinimizeApplication() override;

    // Parts tests look at.
    TIRCConnectServerList* ServerSettings() const { return FServerSettings.get(); }
    TOmbrelChatServerList* Sessions() const { return FSessions.get(); }
    // Made when the first check is due; null before.
    TUpdateChecker* UpdateChecker() const { return FUpdateChecker.get(); }
    TInputArea* Input() const { return FInput; }
    TChannelTreeModel* Tree() const { return FTree; }
    // Made when the tree is first shown; null before.
    QTreeView* TreeView() const { return TreeView1; }
    QTabBar* ServerTabs() const { return TabControl2; }
    QTabBar* ChannelTabs() const { return TabControl1; }
    // Whether the channel's tab and tree node show the unread mark.
    bool ShowsUnread(int serverIndex, const WideString& channel) const;
    TMemberListView* MemberList() const { return ListView1; }
    QLabel* StatusLine() const { return Panel4; }
    QLabel* Placeholder() const { return Label1; }
    QToolBar* ToolBar() const { return ToolBar1; }
    TRichView* OtherChannels() const { return RichEdit1; }
    TViewSearch* Search() const { return FSearch; }
    QLabel* MemberCount() const { return FMemberCount; }
    const std::vector<TErrorDialog*>& ErrorDialogs() const { return FErrorDialogs; }
    TSlashMode SlashMode() const { return FSlashMode; }
    TSlashQuestion* SlashQuestion() const { return FSlashQuestion; }
    TTrayIcon* Tray() const { return FTray; }
    bool CloseToTray() const { return FCloseToTray; }

protected:
    void showEvent(QShowEvent* event) override;
    // Paints at most one frame per WindowPaintIntervalMs: a flood of lines, each handed over on its own, then
    // costs one repaint per frame instead of one per line.
    bool event(QEvent* event) override;
    // A double click on the status line opens the settings of the channel on screen.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Layout and actions (FMain.cpp).
    void FormCreate();
    QWidget* CreateConversationArea();
    QWidget* CreateSidePanel();
    // The window's commands, its menu bar, tool bar and context menus are tables (FMain.cpp).
    struct TCommandRow;
    struct TMenuRow;
    static const TCommandRow CommandRows[];
    static const TMenuRow MenuRows[];
    static QAction* TMainForm::*const ToolBarRows[];
    void CreateActions();
    void CreateMenus();
    QAction* NewCommand(const TCommandRow& row, QObject* parent);
    QActionGroup* NewVisibleGroup(const char* prefix, const QString& severalCaption, TVisibleOption& option);
    void UpdateActions();
    void CloseWindow();
    void OpenJoinDialog();
    void PartActiveChannel();
    void EditActiveChannel();
    void PauseMacros(bool paused);
    void ShowServerPanel(bool shown);
    void CopyFromView();
    void OpenSearch();
    void ShowAbout();
    std::vector<QString> CompletionNicks() const;
    void ShowMemberCount();
    void SelectAllInView();

    // Startup, first show and closing (FMain_Startup.cpp).
    void AssignSessionEvents();
    void ReadSettings(TIniFile& ini);
    // Once a day, with an update address set: records today and starts the check once the event loop
    // runs, so the window is up first.
    void ScheduleUpdateCheck(TIniFile& ini);
    std::array<QSplitter*, 4> PaneSplitters() const;
    void ApplyPaneSizes();
    void ApplyPaneSize(std::size_t pane);
    void RememberPaneSizes();
    void FormShow();
    enum class TCloseQuestion { cqAsk, cqNone };
    bool AskToClose();
    void EndNestedLoops();
    void TearDown();
    void ReportProgress();
    void SaveServerList();
    void WriteSettings();
    // Written at once when the user confirms a change, so a crash afterwards loses none of it.
    void SaveServerSettingsNow();
    void SaveSettingsNow();
    void SaveStylesNow();
    void ReportSaveFailure(const std::string& fileName, const std::string& why);
    std::string SettingsFileName() const;
    std::string ServersFileName() const;

    // Tree, tabs and visibility (FMain_Tree.cpp).
    TTreeNode* ServerNode(int serverIndex) const;
    TTreeNode* AddNode(TTreeNode* parent, const WideString& text, int nodeData, int image);
    void ShowTree(bool visible);
    void CreateTreeView();
    void FillChannelTabs(TOmbrelChatServer& session);
    void ResetChannelTabs();
    void SelectChannelTab(const WideString& caption);
    void SelectFirstMemberFor(const WideString& target);
    void ChannelAdded(int serverIndex, int position, const WideString& name);
    void ChannelRemoved(int serverIndex, int position, const WideString& name);
    void SessionConnect(int serverIndex);
    void SessionDisconnect(int serverIndex);
    void SessionReady();
    void TreeChange(TTreeNode* node);
    // A channel node we are not in (saved, or one we were kicked from) is joined again.
    void TreeDoubleClick(TTreeNode* node);
    void ServerTabChange(int index);
    void TabControl1Change(int index);
    void MemberSelectionChange();
    void FillMembers();
    bool SeveralServers() const;
    void ApplyVisibility();
    static bool IsVisible(TVisibleOption option, bool several);

    // Typed text and the question about "/" lines (FMain_Typing.cpp).
    void TypeText(int kind, const WideString& text);
    void SlashQuestionAnswered();

    // Marks on the tabs and tree nodes of channels with unread messages (FMain_Unread.cpp).
    void MarkUnread(int serverIndex, const WideString& channel);
    void ClearUnread(int serverIndex, const WideString& channel);
    void ShowUnreadMarks();
    bool IsUnread(int serverIndex, const QString& channel) const;

    // The notification-area icon and its menu (FMain_Tray.cpp).
    void CreateTray();
    void ShowOrHide();
    void ConnectAll();
    // Each connected server quits with its own saved message: one menu item, no question per server.
    void DisconnectAll();
    // The window's close with its quit question, even when closing would only hide the window.
    void QuitFromTray();
    // Whether this close only hides the window into the tray.
    bool ClosesToTray() const;

    // Channel-list files after the first show (FMain_External.cpp).
    void AdoptWizardResult(int settingIndex, const AnsiString& channel, const AnsiString& message);

    // Commands, dialogs and notification windows (FMain_Commands.cpp).
    void ConnectServer(int serverIndex);
    void DisconnectServer(int serverIndex);
    void PartChannelAsk(int serverIndex, const WideString& channel);
    void JoinSavedChannel(int serverIndex, const WideString& channel);
    bool JoinChannelDialog();
    void EditChannelSettings(int serverIndex, const WideString& channel);
    void EditJoinedChannel(int serverIndex, TIRCChannel& channel);
    void EditSavedChannel(int serverIndex, TIRCConnectChannel& saved);
    void EditServerList();
    void EditIRCSettings();
    // The macro list window on the server entries; their use marks are saved when it closes.
    void EditMacros();
    void RetargetErrorDialogs(const std::vector<std::pair<TErrorDialog*, AnsiString>>& errorServers);
    void ServerReply(int code, int serverIndex, const WideString& nick, const WideString& text);
    void WhoisCTCP(const WideString& mes, const WideString& param);
    // The automatic-operator dialog for Nick of the session on screen; a member whose host is not known
    // yet is asked with a CTCP PING first and the dialog opens on the answer.
    void EditAutoOP(const WideString& nick);
    void OpenAutoOPFor(int serverIndex, const WideString& nick);
    void OpenTextLog(int serverIndex, const WideString& channel);
    void ChangeNick();
    void InviteMember();
    void KickMember();
    void GiveOperator(bool give);
    void MemberDoubleClick();
    void MemberIconClick(const QPoint& pos);
    static bool AnyVisible(const QMenu* menu);
    bool IsLogged(int serverIndex, const WideString& channel) const;
    WideString SelectedMember() const;
    void ConnectActive();
    void DisconnectActive();
    // The context menus' items act on FMenuTarget.
    void JoinMenuTarget();
    void PartMenuTarget();
    void OpenMenuTargetLog();
    void EditMenuTarget();
    void ConnectMenuTarget();
    void DisconnectMenuTarget();
    void GiveOperatorToSelected();
    void TakeOperatorFromSelected();
    void EditAutoOPOfSelected();
    void WhoisSelected();
    void SendFileToSelected();
    void AssignDCCEvents(TDCCForm& form);
    void TreePopup(const QPoint& pos);
    void TabPopup(const QPoint& pos);
    void MemberPopup(const QPoint& pos);
    void ConnectionError(int serverIndex, int code, const WideString& reason);
    // The server is linked again (by itself or by hand): its error dialogs are out of date.
    void CloseErrorDialogs(int serverIndex);
    void ReConnect(int serverIndex, bool wantChangeServer);
    void CertificateRejected(int serverIndex, const TCertificateInfo& certificate);
    void PrivateMessage(int serverIndex, const WideString& nick, const WideString& text);
    void Invited(int serverIndex, const WideString& channel, const WideString& nick, int codePage);
    void AssignWindowEvents();
    TOmbrelChatServer* ActiveSession() const;
    AnsiString ServerName(int serverIndex) const;
    QString FromAnsiName(int serverIndex) const;

    TMainFormModules FModules;
    std::unique_ptr<TIRCConnectServerList> FServerSettings;
    // Outlives the sessions, which cancel their timers when they go.
    std::unique_ptr<TSessionTimers> FTimers;
    std::unique_ptr<TOmbrelChatServerList> FSessions;
    // The target of the node the last tree or tab context menu refers to. Kept instead of the node: a
    // part or a kick may delete the node while the menu is open.
    std::pair<int, WideString> FMenuTarget{-1, WideString()};
    std::unique_ptr<TDexMessageList> FStartMessages;
    std::unique_ptr<TSessionQuestions> FQuestions;
    std::unique_ptr<ICallAlerts> FCallAlerts;
    std::unique_ptr<TUpdateChecker> FUpdateChecker;
    std::unique_ptr<TFormPosition> FFormPosition;
    std::vector<TErrorDialog*> FErrorDialogs;
    TVisibleOption FToolBarOption = TVisibleOption::voSeveral;
    TVisibleOption FServerTreeOption = TVisibleOption::voSeveral;
    TVisibleOption FOtherChannelOption = TVisibleOption::voSeveral;
    bool FShown = false;
    bool FInitializing = false;
    bool FCloseRequested = false;
    TCloseQuestion FCloseQuestion = TCloseQuestion::cqAsk;
    std::optional<WideString> FQuitMessage; // the quit question's answer
    QTimer FTearDownTimer;                  // retries the close until the dialogs' loops have ended
    bool FTreeHandlerAttached = true;
    bool FChannelTabHandlerAttached = true;
    bool FMemberHandlerAttached = true;
    QElapsedTimer FLastPaint;
    QTimer FPaintTimer;
    // TalkRichHeight, UserAreaWidth, ServerTreeHeight, OtherChannelHeight.
    std::array<int, 4> FPaneSizes{101, 162, 97, 89};
    static constexpr std::size_t TreePane = 2;
    TSlashMode FSlashMode = TSlashMode::smAsk;
    TSlashQuestion* FSlashQuestion = nullptr;
    std::vector<std::pair<int, WideString>> FTypedWaiting; // typed while the slash question is open
    std::vector<std::pair<int, QString>> FUnread;          // server index and channel name
    TTrayIcon* FTray = nullptr;
    bool FCloseToTray = false;
    WideString FDCCDir;     // [DCC] Dir, the DCC window's download folder once it is made
    bool FQuitting = false; // the tray's quit: a close that really closes

    // Controls, named as on the form.
    QToolBar* ToolBar1 = nullptr;
    QTabBar* TabControl2 = nullptr;
    QTabBar* TabControl1 = nullptr;
    QLabel* Panel4 = nullptr;
    QSplitter* Splitter2 = nullptr; // Panel1 above the other-channels pane
    QSplitter* Splitter3 = nullptr; // conversation area beside Panel2
    QSplitter* Splitter4 = nullptr; // views above RichEdit2
    QSplitter* Splitter1 = nullptr; // member list above the tree
    QWidget* Panel2 = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* FViewArea = nullptr; // Label1 and the views, one over the other
    QLabel* Label1 = nullptr;
    TInputArea* FInput = nullptr;
    TViewSearch* FSearch = nullptr;
    QLabel* FMemberCount = nullptr;
    TMemberListView* ListView1 = nullptr;
    TChannelTreeModel* FTree = nullptr;
    QTreeView* TreeView1 = nullptr;
    TRichView* RichEdit1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QMenu* PopupMenu4 = nullptr;
    QMenu* PopupMenu5 = nullptr;
    // PopupMenu1 (member list).
    QAction* o2 = nullptr;
    QAction* N01 = nullptr;
    QAction* A5 = nullptr;
    QAction* MemberSeparator = nullptr;
    QAction* W1 = nullptr;
    QAction* F1 = nullptr;
    // PopupMenu3 (tree).
    QAction* J1 = nullptr;
    QAction* L2 = nullptr;
    QAction* O4 = nullptr;
    QAction* M7 = nullptr;
    QAction* J2 = nullptr;
    QAction* Q1 = nullptr;
    // PopupMenu4 (channel tabs).
    QAction* C7 = nullptr;
    QAction* L1 = nullptr;
    QAction* MenuItem2 = nullptr;
    QAction* L3 = nullptr;
    QAction* M6 = nullptr;

    // Actions.
    QAction* Connect1 = nullptr;
    QAction* End1 = nullptr;
    QAction* SetNick1 = nullptr;
    QAction* Close1 = nullptr;
    QAction* Join2 = nullptr;
    QAction* Part2 = nullptr;
    QAction* Mode2 = nullptr;
    QAction* Option1 = nullptr;
    QAction* Invite2 = nullptr;
    QAction* Kick2 = nullptr;
    QAction* IRCOPT1 = nullptr;
    QAction* EditMacro1 = nullptr;
    QAction* ExecMacro1 = nullptr;
    QAction* ServerPanel1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* About1 = nullptr;
    QActionGroup* ToolBarGroup = nullptr;
    QActionGroup* ServerTreeGroup = nullptr;
    QActionGroup* OtherChannelGroup = nullptr;
};

} // namespace ombrel
