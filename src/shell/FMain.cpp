// The main window's controls, icons, actions and menus.
#include "shell/FMain.h"

#include "macros/MTarvoMacro.h"
#include "notify/CallNotify.h"
#include "sessions/CSpTalk.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "shell/FMainChannelTree.h"
#include "shell/FMainMemberList.h"
#include "shell/FrameThrottle.h"
#include "shell/InputArea.h"
#include "shell/RichView.h"
#include "shell/SessionTimers.h"
#include "shell/TrayIcon.h"
#include "shell/UpdateChecker.h"
#include "shell/ViewSearch.h"
#include "ui/AppIcons.h"
#include "ui/SessionQuestions.h"
#include "ui/UiHelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

namespace ombrel {

namespace {

// Operator, voice, operator with voice, half-operator: the member list's status marks.
TMemberIcons MemberIcons()
{
    return {BundledIcon("member-op"), BundledIcon("member-voice"), BundledIcon("member-op-voice"),
            BundledIcon("member-halfop")};
}

// The tool bar's images by the actions' image numbers; number 4 is used by no command.
struct TToolBarImage {
    const char* ThemeName;
    const char* BundledName;
};
// The position in the array is the image number, so rows cannot be moved or removed alone: Option1
// has Image 8 and thereby gets the ninth row, "preferences-system".
constexpr std::array<TToolBarImage, 9> ToolBarImages{{
    {"network-connect", "connect"},
    {"network-disconnect", "disconnect"},
    {"go-jump", "join"},
    {"system-log-out", "part"},
    {nullptr, nullptr},
    {"document-properties", "channel-settings"},
    {"mail-message-new", "invite"},
    {"list-remove-user", "kick"},
    {"preferences-system", "settings"},
}};

QIcon ToolBarImage(int index)
{
    // at() throws for a number past the last row; negative numbers are filtered out by NewCommand
    // before this is called. Number 4 has no theme name and gives an empty icon.
    const TToolBarImage& image = ToolBarImages.at(static_cast<std::size_t>(index));
    return image.ThemeName != nullptr ? ThemedIcon(image.ThemeName, image.BundledName) : QIcon();
}

// Makes a widget whose children are stacked vertically without gaps. FormCreate and
// CreateConversationArea cast its layout to QVBoxLayout without a check, so the layout's type must
// not change.
QWidget* Column(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return widget;
}

// Keeps a placeholder label in its area's layout only while no other widget of the area is shown over it:
// behind a view the label is hidden, so its text is neither laid out nor measured.
class TPlaceholderKeeper : public QObject {
public:
    // The label must already sit in its area: its parent widget becomes both the owner of this
    // object and the area being watched.
    explicit TPlaceholderKeeper(QLabel& placeholder) : QObject(placeholder.parentWidget()), FPlaceholder(placeholder)
    {
        // The label existed before this filter, so its own showing and hiding is not observed and
        // Follow does not trigger itself. Widgets added to the area from now on are picked up
        // through ChildAdded.
        parent()->installEventFilter(this);
        // The window's first show comes before the start shows its first view, so the label waits out of the
        // layout until the event loop runs, which is before anything is painted.
        FPlaceholder.hide();
        FollowLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool area = watched == parent();
        if (area && event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) {
                // At this point the child is still being constructed, so nothing but its being a
                // widget can be relied on. Its later show and hide events arrive in this same
                // filter.
                child->installEventFilter(this);
            }
        } else if (area && event->type() == QEvent::ChildRemoved) {
            // The child is half destroyed and still in the layout until this event is through.
            FollowLater();
        } else if (!area && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
            // Show and hide relative to the parent are used because they also arrive while the
            // window itself is not visible.
            Follow();
        }
        // The filter only observes; the events go on to their receivers.
        return false;
    }

private:
    void Follow()
    {
        const QObjectList& children = parent()->children();
        const bool covered = std::any_of(children.begin(), children.end(), [this](const QObject* child) {
            // isHidden tells whether the widget itself was hidden, whereas isVisible would be
            // false for all of them until the window is on screen. With one view shown the area is
            // covered and the label goes; once all views are hidden it returns.
            return child != &FPlaceholder && child->isWidgetType() && !static_cast<const QWidget*>(child)->isHidden();
        });
        FPlaceholder.setVisible(!covered);
    }
    // A queued call runs when control is back in the event loop, and is dropped if this object is
    // destroyed before that.
    void FollowLater() { QMetaObject::invokeMethod(this, &TPlaceholderKeeper::Follow, Qt::QueuedConnection); }

    QLabel& FPlaceholder;
};

} // namespace

TMainForm::TMainForm()
{
    setObjectName(QStringLiteral("MainForm"));
    // The timer is not single-shot: while it runs, close() is tried again every 20 ms until the
    // timer is stopped.
    FTearDownTimer.setInterval(20);
    connect(&FTearDownTimer, &QTimer::timeout, this, &QWidget::close);
    FPaintTimer.setSingleShot(true);
    connect(&FPaintTimer, &QTimer::timeout, this, [this] {
        // Makes up for the update request that event() held back. It passes through event() again,
        // so if the timer fires slightly early the request is held once more for the remaining
        // time.
        QEvent request(QEvent::UpdateRequest);
        event(&request);
    });
    FTree = new TChannelTreeModel(
        {BundledIcon("server-off"), BundledIcon("server-on"), BundledIcon("channel-off"), BundledIcon("channel-on")},
        this);
    // The current node is followed through the selection model kept by FTree, not through the
    // view, so TreeChange works whether or not CreateTreeView has been called.
    connect(FTree->Selection(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { TreeChange(TChannelTreeModel::NodeAt(current)); });
    FormCreate();
}

// Builds the window in the order its parts need each other: the window commands first, then the
// panes with the input area, then the menus that collect the actions of both. The tree view is not
// made here but by CreateTreeView.
void TMainForm::FormCreate()
{
    resize(731, 644);
    CreateActions();

    auto* central = Column(this);
    TabControl2 = new QTabBar(central);
    TabControl2->setObjectName(QStringLiteral("TabControl2"));
    TabControl2->setShape(QTabBar::RoundedNorth);
    TabControl2->setDrawBase(false);
    TabControl2->setExpanding(false);
    TabControl2->hide();
    TabControl1 = new QTabBar(central);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setExpanding(false);
    TabControl1->addTab(QStringLiteral("サーバー"));
    TabControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    Panel4 = new QLabel(central);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(20);
    // The line is cut off at the window's edge: a long topic must not set the window's minimum width.
    Panel4->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Panel4->setAutoFillBackground(true);
    // Its own colours, whatever the desktop's palette (a palette, not a style sheet: a style sheet
    // brings the style-sheet machinery into every start).
    QPalette statusColors = Panel4->palette();
    statusColors.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    statusColors.setColor(QPalette::WindowText, Qt::white);
    Panel4->setPalette(statusColors);
    Panel4->setContentsMargins(5, 0, 0, 0);
    Panel4->setTextFormat(Qt::PlainText);
    SetStatus(u"　現在どこにも接続していません");
    Panel4->installEventFilter(this);

    Splitter2 = new QSplitter(Qt::Vertical, central);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setChildrenCollapsible(false);
    Splitter3 = new QSplitter(Qt::Horizontal, Splitter2);
    Splitter3->setObjectName(QStringLiteral("Splitter3"));
    Splitter3->setChildrenCollapsible(false);
    Splitter3->addWidget(CreateConversationArea());
    Splitter3->addWidget(CreateSidePanel());
    Splitter3->setStretchFactor(0, 1);
    // The widths add up to the initial window width: 731 - 162 = 569 for the conversation and 162
    // for the side panel. Only the conversation has a stretch factor, so it takes the extra width
    // when the window grows.
    Splitter3->setSizes({731 - 162, 162});
    RichEdit1 = new TRichView(TOmbrelChatFontSetting::DefaultFont(), Splitter2);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->AppendRun(u"他チャンネルのログはここに入ります", TRunAttributes());
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->OnURLClick = [this](IRichView*, const WideString& url) { RichEdit2DblClick(ToQString(url)); };
    Splitter2->setStretchFactor(0, 1);
    // The same split for the height: 644 - 89 = 555 for the upper part and 89 for the log of other
    // channels.
    Splitter2->setSizes({644 - 89, 89});
    RichEdit1->hide();

    auto* layout = static_cast<QVBoxLayout*>(central->layout());
    layout->addWidget(TabControl2);
    layout->addWidget(TabControl1);
    layout->addWidget(Panel4);
    layout->addWidget(Splitter2, 1);
    setCentralWidget(central);

    // Needs the window commands from CreateActions and the actions owned by FInput, which
    // CreateConversationArea has created by now.
    CreateMenus();
    // The tab signals are connected last: adding the first tab above already makes it current,
    // which would otherwise run TabControl1Change in a half-built window.
    connect(TabControl2, &QTabBar::currentChanged, this, &TMainForm::ServerTabChange);
    connect(TabControl1, &QTabBar::currentChanged, this, &TMainForm::TabControl1Change);
    connect(TabControl1, &QWidget::customContextMenuRequested, this, &TMainForm::TabPopup);
}

QWidget* TMainForm::CreateConversationArea()
{
    // Created without a parent; the splitter in FormCreate that receives the returned widget
    // becomes its owner.
    Panel3 = Column(nullptr);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Splitter4 = new QSplitter(Qt::Vertical, Panel3);
    Splitter4->setObjectName(QStringLiteral("Splitter4"));
    Splitter4->setChildrenCollapsible(false);
    FViewArea = new QWidget(Splitter4);
    // The grid has one cell in use: the placeholder and the views from CreateView all go to row 0,
    // column 0, and visibility decides which of them is seen.
    auto* grid = new QGridLayout(FViewArea);
    grid->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(FViewArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setTextFormat(Qt::PlainText);
    grid->addWidget(Label1, 0, 0);
    // Not stored anywhere, since FViewArea owns it and deletes it with its other children.
    new TPlaceholderKeeper(*Label1);
    FInput = new TInputArea(Panel3);
    // The two input widgets of FInput are placed apart: RichEdit2 shares the splitter with the
    // views and can be resized, while Edit1 lies below the splitter.
    Splitter4->addWidget(FInput->RichEdit2);
    Splitter4->setStretchFactor(0, 1);
    Splitter4->setSizes({400, 101});
    Panel3->layout()->addWidget(Splitter4);
    Panel3->layout()->addWidget(FInput->Edit1);
    // The input area reaches the session only through these two functions: one sends what was
    // typed, the other fetches the nicknames at the moment a completion asks for them.
    FInput->SayToActive = [this](int kind, const WideString& text) { TypeText(kind, text); };
    FInput->CompletionNicks = [this] { return CompletionNicks(); };
    FSearch = new TViewSearch(Panel3);
    // Index 0 puts the search bar above the splitter, although it is created after it.
    static_cast<QVBoxLayout*>(Panel3->layout())->insertWidget(0, FSearch);
    return Panel3;
}

QWidget* TMainForm::CreateSidePanel()
{
    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    // Panel2 and Splitter1 are the same widget, so hiding or resizing one does it to the other.
    Panel2 = Splitter1;
    auto* members = new QWidget(Splitter1);
    auto* membersLayout = new QVBoxLayout(members);
    membersLayout->setContentsMargins(0, 0, 0, 0);
    membersLayout->setSpacing(1);
    FMemberCount = new QLabel(members);
    FMemberCount->setObjectName(QStringLiteral("MemberCount"));
    membersLayout->addWidget(FMemberCount);
    ListView1 = new TMemberListView(MemberIcons(), members);
    membersLayout->addWidget(ListView1, 1);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->OnSelectionChange = [this](IMemberListView*) { MemberSelectionChange(); };
    connect(ListView1, &QAbstractItemView::doubleClicked, this, &TMainForm::MemberDoubleClick);
    // Mouse events of an item view go to its viewport, not to the view, so eventFilter has to be
    // installed on and compare with the viewport.
    ListView1->viewport()->installEventFilter(this);
    connect(ListView1, &QWidget::customContextMenuRequested, this, &TMainForm::MemberPopup);
    // The member list takes the extra height; a tree view added later as the second pane keeps its
    // size.
    Splitter1->setStretchFactor(0, 1);
    return Splitter1;
}

// Below the member list, showing the nodes and the current node kept in FTree; server nodes come expanded.
void TMainForm::CreateTreeView()
{
    TreeView1 = new QTreeView(Splitter1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView1->setModel(FTree);
    // setModel gives the view a selection model of its own. It is replaced by the one in FTree, so
    // a node chosen before the view existed is current in it at once. The view does not free a
    // replaced model, hence the delete, which must come after the replacement.
    QItemSelectionModel* own = TreeView1->selectionModel();
    TreeView1->setSelectionModel(FTree->Selection());
    delete own;
    TreeView1->expandAll();
    // expandAll covers the nodes present now, this handler those added later. A row without a
    // valid parent is a server; a channel is inserted below one and needs no expanding. As
    // TreeView1 is the context object, the connection ends with the view.
    connect(FTree, &QAbstractItemModel::rowsInserted, TreeView1, [this](const QModelIndex& parent, int first) {
        if (!parent.isValid()) {
            TreeView1->expand(FTree->index(first, 0));
        }
    });
    connect(TreeView1, &QWidget::customContextMenuRequested, this, &TMainForm::TreePopup);
    connect(TreeView1, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { TreeDoubleClick(TChannelTreeModel::NodeAt(index)); });
    ApplyPaneSize(TreePane);
}

// One row per command of the main window and its context menus, in the order they are created and shown.
// A row without a caption is a separator of its context menu.
struct TMainForm::TCommandRow {
    // Where the created action is stored. It may be null in a context-menu row, but CreateActions
    // writes through it unchecked, so a row without Popup must have it.
    QAction* TMainForm::*Member = nullptr;
    const char* Name = nullptr; // object name
    const char* Caption = nullptr;
    const char* Category = nullptr; // the action list's category
    const char* Hint = nullptr;     // status line and tool tip
    // A negative number means no image.
    int Image = -1;                 // tool-bar image
    QKeySequence::StandardKey Shortcut = QKeySequence::UnknownKey;
    QMenu* TMainForm::*Popup = nullptr; // the context menu holding it; none: a window command
    // A plain command fills Triggered, a checkable one leaves it null and fills Toggled. Checked
    // has an effect only together with Toggled.
    void (TMainForm::*Triggered)() = nullptr;
    void (TMainForm::*Toggled)(bool) = nullptr; // makes it checkable
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
};

// An entry of the menu bar: a command, an input-area command, a group of choices, or (none of them) a
// separator; SubMenu names the sub-menu of Menu that holds it.
struct TMainForm::TMenuRow {
    // Compared by text with the preceding row in CreateMenus: a different caption begins a new
    // menu, so the rows of one menu must be adjacent. The same holds for SubMenu within its menu.
    const char* Menu;
    const char* SubMenu = nullptr;
    QAction* TMainForm::*Command = nullptr;
    QAction* TInputArea::*Input = nullptr;
    QActionGroup* TMainForm::*Group = nullptr;
    // Read only for rows with Input.
    bool AlsoOnWindow = false;  // its shortcut works without the menu
    // Read only on the row that creates the sub-menu, so it belongs on the first row of that
    // sub-menu.
    bool RefreshOnShow = false; // the sub-menu shows the visibility in effect
};

namespace {

// Both context menus of the conversation views act on the view on screen.
TRichView* ActiveRichView(const TOmbrelChatServerList* sessions)
{
    // Null both without a session list and when no view is active, or when the active view is not
    // a TRichView; callers have to allow for that.
    return dynamic_cast<TRichView*>(sessions ? sessions->ActiveView : nullptr);
}

} // namespace

// The values are positional, so the nulls before a later field cannot be dropped: ExecMacro1 has
// one for Popup and one for Triggered before PauseMacros lands in Toggled. CreateActions takes the
// rows without Popup, CreateMenus the others. Two rows may share a handler, as Connect1 and C7 do,
// but they remain separate actions, and enabling one does not affect the other.
const TMainForm::TCommandRow TMainForm::CommandRows[] = {
    {&TMainForm::Connect1, "Connect1", "接続(&C)", "接続", "IRCサーバーにつなぎます。", 0, QKeySequence::UnknownKey,
     nullptr, &TMainForm::ConnectActive},
    {&TMainForm::End1, "End1", "切断(&E)...", "接続", "IRCサーバーから切断します。", 1, QKeySequence::UnknownKey,
     nullptr, &TMainForm::DisconnectActive},
    {&TMainForm::Option1, "Option1", "設定(&C)...", "接続", "サーバーの設定をします。", 8, QKeySequence::UnknownKey,
     nullptr, &TMainForm::EditServerList},
    {&TMainForm::SetNick1, "SetNick1", "ニックネーム変更(&N)...", "接続", "ニックネームを変更します。", -1,
     QKeySequence::UnknownKey, nullptr, &TMainForm::ChangeNick},
    {&TMainForm::Close1, "Close1", "閉じる(&X)", nullptr, nullptr, -1, QKeySequence::UnknownKey, nullptr,
     &TMainForm::CloseWindow},
    {&TMainForm::Join2, "Join2", "入る(/&Join)...", "チャンネル", nullptr, 2, QKeySequence::UnknownKey, nullptr,
     &TMainForm::OpenJoinDialog},
    {&TMainForm::Part2, "Part2", "出る(/&Part)...", "チャンネル", nullptr, 3, QKeySequence::UnknownKey, nullptr,
     &TMainForm::PartActiveChannel},
    {&TMainForm::Mode2, "Mode2", "チャンネルの設定(&M)", "チャンネル", nullptr, 5, QKeySequence::UnknownKey, nullptr,
     &TMainForm::EditActiveChannel},
    {&TMainForm::Invite2, "Invite2", "招待(/&Invite)...", "チャンネル", nullptr, 6, QKeySequence::UnknownKey, nullptr,
     &TMainForm::InviteMember},
    {&TMainForm::Kick2, "Kick2", "蹴りだし(/&Kick)", "チャンネル", nullptr, 7, QKeySequence::UnknownKey, nullptr,
     &TMainForm::KickMember},
    {&TMainForm::IRCOPT1, "IRCOPT1", "IRCの設定(&I)", "設定", nullptr, -1, QKeySequence::UnknownKey, nullptr,
     &TMainForm::EditIRCSettings},
    {&TMainForm::EditMacro1, "EditMacro1", "マクロの設定(&A)", "マクロ", nullptr, -1, QKeySequence::UnknownKey, nullptr,
     &TMainForm::EditMacros},
    {&TMainForm::ExecMacro1, "ExecMacro1", "マクロの一時停止(&S)", "マクロ", nullptr, -1, QKeySequence::UnknownKey,
     nullptr, nullptr, &TMainForm::PauseMacros},
    {&TMainForm::ServerPanel1, "ServerPanel1", "サーバー選択パネル(&P)", "表示", nullptr, -1, QKeySequence::UnknownKey,
     nullptr, nullptr, &TMainForm::ShowServerPanel, true},
    {&TMainForm::Find1, "Find1", "会話の検索(&F)...", "表示", "表示中の会話から文字列を探します。", -1,
     QKeySequence::Find, nullptr, &TMainForm::OpenSearch},
    {&TMainForm::About1, "About1", "バージョン情報(&A)...", "ヘルプ", nullptr, -1, QKeySequence::UnknownKey, nullptr,
     &TMainForm::ShowAbout},

    // The member list's menu.
    {&TMainForm::o2, "o2", "(+&o)オペレータ権限を与える", nullptr, nullptr, -1, QKeySequence::UnknownKey,
     &TMainForm::PopupMenu1, &TMainForm::GiveOperatorToSelected},
    {&TMainForm::N01, "N01", "(-o)オペレータ権限を奪う(&d)", nullptr, nullptr, -1, QKeySequence::UnknownKey,
     &TMainForm::PopupMenu1, &TMainForm::TakeOperatorFromSelected},
    {&TMainForm::A5, "A5", "自動オペレータ権限の設定(&A)", nullptr, nullptr, -1, QKeySequence::UnknownKey,
     &TMainForm::PopupMenu1, &TMainForm::EditAutoOPOfSelected},
    {&TMainForm::MemberSeparator, nullptr, nullptr, nullptr, nullptr, -1, QKeySequence::UnknownKey,
     &TMainForm::PopupMenu1},
    {&TMainForm::W1, "W1", "情報を取得する(&W)", nullptr, nullptr, -1, QKeySequence::UnknownKey, &TMainForm::PopupMenu1,
     &TMainForm::WhoisSelected},
    {&TMainForm::F1, "F1", "ファイルを送る(&F)", nullptr, nullptr, -1, QKeySequence::UnknownKey, &TMainForm::PopupMenu1,
     &TMainForm::SendFileToSelected},

    // The server and channel tree's menu.
    {&TMainForm::J1, "J1", "入る(&J)", nullptr, nullptr, -1, QKeySequence::UnknownKey, &TMainForm::PopupMenu3,
     &TMainForm::JoinMenuTarget},
    {&TMainForm::L2, "L2", "抜ける(&L)", nullptr, nullptr, -1, QKeySequence::UnknownKey, &TMainForm::PopupMenu3,
     &TMainForm::PartMenuTarget},
    {&TMainForm::O4, "O4", "ログを見る(&O)", nullptr, nullptr, -1, QKeySequence::UnknownKey, &TMainForm::PopupMenu3,
     &TMainForm::OpenMenuTargetLog},
    {&TMainForm::M7, "M7", "設定を変更(&M)", nullptr, nullptr, -1, QKeySequence::UnknownKey, &TMainForm::PopupMenu3,
     &TMainForm::EditMenuTarget},
    {&TMainForm::J2, "J2", "サーバーに入る(&J)", nullptr, nullptr, -1, QKeySequence::UnknownKey, &TMainForm::PopupMenu3,
     &TMainForm::ConnectMenuTarget},
    {&TMainForm::Q1, "Q1", "サーバーから抜ける(&Q)", nullptr, nullptr, -1, QKeySequence::UnknownKey,
     &TMainForm::PopupMenu3, &TMainForm::DisconnectMenuTarget},

    // The channel tabs' menu.
    {&TMainForm::C7, "C7", "サーバーに接続する(&C)", nullptr, "IRCサーバーにつなぎます。", 0, QKeySequence::UnknownKey,
     &TMainForm::PopupMenu4, &TMainForm::ConnectActive},
    {&TMainForm::L1, "L1", "サーバーから抜ける(&L)", nullptr, nullptr, -1, QKeySequence::UnknownKey,
     &TMainForm::PopupMenu4, &TMainForm::DisconnectActive},
    {&TMainForm::MenuItem2, "MenuItem2", "抜ける(&L)", nullptr, nullptr, -1, QKeySequence::UnknownKey,
     &TMainForm::PopupMenu4, &TMainForm::PartMenuTarget},
    {&TMainForm::L3, "L3", "ログを見る(&O)", nullptr, nullptr, -1, QKeySequence::UnknownKey, &TMainForm::PopupMenu4,
     &TMainForm::OpenMenuTargetLog},
    {&TMainForm::M6, "M6", "設定を変更(&M)", nullptr, nullptr, -1, QKeySequence::UnknownKey, &TMainForm::PopupMenu4,
     &TMainForm::EditMenuTarget},

    // The conversation views' menu.
    {nullptr, nullptr, "コピー(&C)", nullptr, nullptr, -1, QKeySequence::Copy, &TMainForm::PopupMenu5,
     &TMainForm::CopyFromView},
    {nullptr, nullptr, nullptr, nullptr, nullptr, -1, QKeySequence::UnknownKey, &TMainForm::PopupMenu5},
    {nullptr, nullptr, "全て選択(&A)", nullptr, nullptr, -1, QKeySequence::SelectAll, &TMainForm::PopupMenu5,
     &TMainForm::SelectAllInView},
};

// A row with only a menu caption becomes a separator. The four rows with "文字種/色の変更(&C)" yield one
// sub-menu, created at the first of them, with four entries. Reordering rows here changes the
// menus and nothing else, as long as the rows of a menu stay together.
const TMainForm::TMenuRow TMainForm::MenuRows[] = {
    {"接続(&C)", nullptr, &TMainForm::Connect1},
    {"接続(&C)", nullptr, &TMainForm::End1},
    {"接続(&C)", nullptr, &TMainForm::Option1},
    {"接続(&C)"},
    {"接続(&C)", nullptr, &TMainForm::SetNick1},
    {"接続(&C)"},
    {"接続(&C)", nullptr, &TMainForm::Close1},
    {"チャンネル(&H)", nullptr, &TMainForm::Join2},
    {"チャンネル(&H)", nullptr, &TMainForm::Part2},
    {"チャンネル(&H)"},
    {"チャンネル(&H)", nullptr, &TMainForm::Mode2},
    {"チャンネル(&H)", nullptr, &TMainForm::Invite2},
    {"チャンネル(&H)", nullptr, &TMainForm::Kick2},
    {"チャンネル(&H)"},
    {"チャンネル(&H)", "文字種/色の変更(&C)", nullptr, &TInputArea::AscBold1, nullptr, true},
    {"チャンネル(&H)", "文字種/色の変更(&C)", nullptr, &TInputArea::AscUnderLine, nullptr, true},
    {"チャンネル(&H)", "文字種/色の変更(&C)", nullptr, &TInputArea::AscItalic, nullptr, true},
    {"チャンネル(&H)", "文字種/色の変更(&C)", nullptr, &TInputArea::AscColor, nullptr, true},
    {"表示(&V)", "ツールバー(&T)", nullptr, nullptr, &TMainForm::ToolBarGroup, false, true},
    {"表示(&V)", nullptr, &TMainForm::ServerPanel1},
    {"表示(&V)", nullptr, &TMainForm::Find1},
    {"表示(&V)", "他チャンネルの状況(&O)", nullptr, nullptr, &TMainForm::OtherChannelGroup},
    {"表示(&V)", "サーバーとチャンネルのリスト(&C)", nullptr, nullptr, &TMainForm::ServerTreeGroup},
    {"表示(&V)", "メッセージの入力方法(&M)", nullptr, &TInputArea::Brisel1},
    {"表示(&V)", "メッセージの入力方法(&M)", nullptr, &TInputArea::OneLine},
    {"表示(&V)", "メッセージの入力方法(&M)", nullptr, &TInputArea::Pollek1},
    {"設定(&O)", nullptr, &TMainForm::IRCOPT1},
    {"設定(&O)", nullptr, &TMainForm::EditMacro1},
    {"設定(&O)", nullptr, &TMainForm::ExecMacro1},
    {"ヘルプ", nullptr, &TMainForm::About1},
};

// The tool bar's buttons; none is a separator.
QAction* TMainForm::*const TMainForm::ToolBarRows[] = {
    &TMainForm::Connect1, &TMainForm::End1,  &TMainForm::Option1, nullptr,           &TMainForm::Join2,
    &TMainForm::Part2,    &TMainForm::Mode2, &TMainForm::Invite2, &TMainForm::Kick2,
};

// Turns one table row into an action. The parent decides its lifetime: the window for window
// commands, the context menu for that menu's items. The handlers run on this form in both cases.
QAction* TMainForm::NewCommand(const TCommandRow& row, QObject* parent)
{
    auto* action = new QAction(parent);
    // A separator leaves at once, so the other fields of such a row are ignored, apart from Popup
    // and Member, which the caller reads.
    if (row.Caption == nullptr) {
        action->setSeparator(true);
        return action;
    }
    action->setText(QString::fromUtf8(row.Caption));
    if (row.Name != nullptr) {
        action->setObjectName(QLatin1String(row.Name));
    }
    if (row.Category != nullptr) {
        action->setProperty("category", QString::fromUtf8(row.Category));
    }
    if (row.Hint != nullptr) {
        action->setStatusTip(QString::fromUtf8(row.Hint));
        action->setToolTip(QString::fromUtf8(row.Hint));
    }
    if (row.Image >= 0) {
        action->setProperty("imageIndex", row.Image);
        action->setIcon(ToolBarImage(row.Image));
    }
    if (row.Shortcut != QKeySequence::UnknownKey) {
        action->setShortcut(row.Shortcut);
    }
    if (row.Triggered != nullptr) {
        connect(action, &QAction::triggered, this, row.Triggered);
    }
    if (row.Toggled != nullptr) {
        action->setCheckable(true);
        // The initial state is set before the connection is made, so ServerPanel1 starts checked
        // without ShowServerPanel running while the window is still being built.
        action->setChecked(row.Checked);
        connect(action, &QAction::toggled, this, row.Toggled);
    }
    action->setEnabled(row.Enabled);
    action->setVisible(row.Visible);
    return action;
}

void TMainForm::CreateActions()
{
    // Context-menu rows are skipped because their parent menus do not exist until CreateMenus.
    for (const TCommandRow& row : CommandRows) {
        if (row.Popup == nullptr) {
            this->*row.Member = NewCommand(row, this);
        }
    }
    // Each group gets the option field it edits by reference; the fields must hold their starting
    // values by now, since they decide which choice is checked.
    ToolBarGroup = NewVisibleGroup("ToolBar", QStringLiteral("複数サーバー接続時に表示(&M)"), FToolBarOption);
    OtherChannelGroup =
        NewVisibleGroup("OtherChannel", QStringLiteral("複数チャンネルに入室時表示(&M)"), FOtherChannelOption);
    ServerTreeGroup = NewVisibleGroup("ServerTree", QStringLiteral("複数サーバー登録時に表示(&M)"), FServerTreeOption);
}

// Actions <Prefix>Always, <Prefix>Multi and <Prefix>None, in the order of the saved numbers.
QActionGroup* TMainForm::NewVisibleGroup(const char* prefix, const QString& severalCaption, TVisibleOption& option)
{
    auto* group = new QActionGroup(this);
    const std::array<std::pair<QString, const char*>, 3> items{{{QStringLiteral("常に表示(&A)"), "Always"},
                                                                {severalCaption, "Multi"},
                                                                {QStringLiteral("表示しない(&H)"), "None"}}};
    // The index is both the position and the option's number: 0 is Always, 1 Multi, 2 None. With
    // the prefix "ToolBar" the second action is named ToolBarMulti and stands for the value 1.
    // Reordering the items would change the meaning of saved settings.
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* action = new QAction(items[i].first, this);
        action->setObjectName(QLatin1String((QByteArray(prefix) + items[i].second).constData()));
        action->setProperty("category", QStringLiteral("表示"));
        action->setCheckable(true);
        action->setChecked(static_cast<int>(option) == static_cast<int>(i));
        group->addAction(action);
        // triggered comes from the user's choice and not from setChecked, so setting the mark in
        // code neither applies nor saves anything. The lambda keeps a reference to the option,
        // which must therefore be a field that lives as long as the action.
        connect(action, &QAction::triggered, this, [this, &option, i] {
            option = static_cast<TVisibleOption>(i);
            ApplyVisibility();
            SaveSettingsNow();
        });
    }
    return group;
}

void TMainForm::CreateMenus()
{
    QMenu* menu = nullptr;
    QMenu* subMenu = nullptr;
    const char* menuCaption = nullptr;
    const char* subMenuCaption = nullptr;
    // Walks the rows with the current menu and sub-menu as state and opens a new one whenever the
    // caption changes. The first seven rows share the "接続(&C)" menu; the Join2 row has another
    // caption and so starts the next.
    for (const TMenuRow& row : MenuRows) {
        // The text is compared because equal string literals need not have the same address.
        if (menuCaption == nullptr || std::strcmp(menuCaption, row.Menu) != 0) {
            menuCaption = row.Menu;
            menu = menuBar()->addMenu(QString::fromUtf8(row.Menu));
            // The enabled states are worked out as a menu opens, so changes of the session need no
            // signal to keep the entries correct.
            connect(menu, &QMenu::aboutToShow, this, &TMainForm::UpdateActions);
            // A new menu starts without a sub-menu, even if its first sub-menu has the same
            // caption as the last one of the menu before.
            subMenuCaption = nullptr;
        }
        QMenu* target = menu;
        if (row.SubMenu != nullptr) {
            if (subMenuCaption == nullptr || std::strcmp(subMenuCaption, row.SubMenu) != 0) {
                subMenuCaption = row.SubMenu;
                subMenu = menu->addMenu(QString::fromUtf8(row.SubMenu));
                if (row.RefreshOnShow) {
                    connect(subMenu, &QMenu::aboutToShow, this, &TMainForm::ApplyVisibility);
                }
            }
            target = subMenu;
        } else {
            // An entry placed directly in the menu ends the sub-menu. A later row with the same
            // SubMenu caption would open a second one.
            subMenuCaption = nullptr;
        }
        if (row.Command != nullptr) {
            target->addAction(this->*row.Command);
        } else if (row.Input != nullptr) {
            target->addAction(FInput->*row.Input);
            if (row.AlsoOnWindow) {
                // The same action, not a copy, also goes to the window, so its checked and enabled
                // states are shared with the menu entry.
                addAction(FInput->*row.Input);
            }
        } else if (row.Group != nullptr) {
            // One row brings in all three choices of the group.
            target->addActions((this->*row.Group)->actions());
        } else {
            target->addSeparator();
        }
    }

    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    for (QAction* TMainForm::*button : ToolBarRows) {
        if (button == nullptr) {
            ToolBar1->addSeparator();
        } else {
            ToolBar1->addAction(this->*button);
        }
    }

    // The context menus must exist before the loop below, which uses them as parents of their
    // items.
    for (QMenu* TMainForm::*popup :
         {&TMainForm::PopupMenu1, &TMainForm::PopupMenu3, &TMainForm::PopupMenu4, &TMainForm::PopupMenu5}) {
        this->*popup = new QMenu(this);
    }
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    PopupMenu4->setObjectName(QStringLiteral("PopupMenu4"));
    PopupMenu5->setObjectName(QStringLiteral("PopupMenu5"));
    for (const TCommandRow& row : CommandRows) {
        if (row.Popup != nullptr) {
            QMenu* popup = this->*row.Popup;
            QAction* item = NewCommand(row, popup);
            popup->addAction(item);
            // The rows of the conversation views' menu have no field to store the action in; the
            // menu is their only holder.
            if (row.Member != nullptr) {
                this->*row.Member = item;
            }
        }
    }
}

void TMainForm::CloseWindow()
{
    // Exists because the table's handlers return void, while QWidget::close returns a bool.
    close();
}

void TMainForm::OpenJoinDialog()
{
    JoinChannelDialog();
}

void TMainForm::PartActiveChannel()
{
    // Without an active session nothing happens. The index and the channel name are taken from the
    // same active session, so the two belong together.
    if (TOmbrelChatServer* session = ActiveSession()) {
        PartChannelAsk(FSessions->ActiveIndex, session->ActiveChannelName());
    }
}

void TMainForm::EditActiveChannel()
{
    if (TOmbrelChatServer* session = ActiveSession()) {
        EditChannelSettings(FSessions->ActiveIndex, session->ActiveChannelName());
    }
}

void TMainForm::PauseMacros(bool paused)
{
    if (FModules.MacroModule != nullptr) {
        // The menu item means "paused" and EffectMacro "running", hence the negation: checking the
        // item sets EffectMacro to false. Without a macro module the choice has no effect.
        FModules.MacroModule->EffectMacro = !paused;
    }
}

// The parameter is there for the signature that Toggled requires; its value is not used here.
void TMainForm::ShowServerPanel(bool)
{
    RefreshServerTabs();
}

void TMainForm::OpenSearch()
{
    // The view is handed over anew at each opening, because the active one may have changed since
    // the last search.
    FSearch->SetView(ActiveRichView(FSessions.get()));
    FSearch->Open();
}

void TMainForm::CopyFromView()
{
    if (TRichView* view = ActiveRichView(FSessions.get())) {
        view->copy();
    }
}

void TMainForm::SelectAllInView()
{
    if (TRichView* view = ActiveRichView(FSessions.get())) {
        view->ShowHeldFrame(); // the lines of the frame not shown yet are selected too
        view->selectAll();
    }
}

// Sets which commands are available from the state of the active session. While connected but not
// yet ready, End1 is enabled and Connect1, Join2 and Invite2 are disabled. Without a session all
// seven are disabled.
void TMainForm::UpdateActions()
{
    TOmbrelChatServer* session = ActiveSession();
    const bool connected = session != nullptr && session->Connected();
    Connect1->setEnabled(session != nullptr && !connected);
    End1->setEnabled(connected);
    const bool inChannel = session != nullptr && session->ActiveChannel() != nullptr;
    Part2->setEnabled(inChannel);
    Mode2->setEnabled(inChannel);
    // The connected test comes first because it also implies a session; without it IsReady would
    // be called through a null pointer.
    Join2->setEnabled(connected && session->IsReady());
    Invite2->setEnabled(connected && session->IsReady());
    // Here inChannel guards the pointer in the same way, and kicking also needs operator status.
    Kick2->setEnabled(inChannel && session->IsOperator());
}

// Clears the tray icon's call mark when the window is activated, and limits how often the window
// paints. Qt merges pending repaints into UpdateRequest events; delaying those delays the painting
// of the whole window without losing any changed area.
bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && FTray != nullptr) {
        FTray->SetCalled(false);
    }
    if (event->type() == QEvent::UpdateRequest) {
        // A request held back here is not posted again: the timer makes it once the frame is over.
        if (FLastPaint.isValid() && FLastPaint.elapsed() < WindowPaintIntervalMs) {
            // One waiting timer serves all requests that arrive meanwhile; starting it again would
            // push the frame further back.
            if (!FPaintTimer.isActive()) {
                FPaintTimer.start(WindowPaintIntervalMs - static_cast<int>(FLastPaint.elapsed()));
            }
            return true;
        }
        // The clock starts before the painting in the base class, so the interval runs from the
        // start of one frame to the start of the next and includes the time spent painting.
        FLastPaint.start();
    }
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The position is relative to the viewport, which is where the event was sent.
            MemberIconClick(mouse->position().toPoint());
        }
        // The list still has to see the release to finish its own selection and click handling.
        return false;
    }
    if (watched == Panel4 && event->type() == QEvent::MouseButtonDblClick) {
        EditActiveChannel();
        // The double click on the status line is used up here.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The caller owns the view although FViewArea is its Qt parent. Destroying the view takes it out
// of the parent, but if FViewArea went first it would delete the view itself, so the returned
// pointer must be released before that.
std::unique_ptr<IRichView> TMainForm::CreateView(const TChatFont& font)
{
    auto view = std::make_unique<TRichView>(font, FViewArea);
    // An explicitly hidden widget is not shown by the layout it joins, so a new view covers
    // neither the placeholder nor the current view until someone shows it.
    view->hide();
    static_cast<QGridLayout*>(FViewArea->layout())->addWidget(view.get(), 0, 0);
    return view;
}

void TMainForm::AttachPopupMenu(IRichView& view)
{
    // Throws std::bad_cast for an IRichView that is not a TRichView.
    auto& widget = dynamic_cast<TRichView&>(view);
    // The policy also marks a view that is already attached. Without this test a second call would
    // connect again and open the menu twice per click.
    if (widget.contextMenuPolicy() == Qt::CustomContextMenu) {
        return;
    }
    widget.setContextMenuPolicy(Qt::CustomContextMenu);
    // The view is the sender, so the connection and the reference captured in it end with the
    // view.
    connect(&widget, &QWidget::customContextMenuRequested, this,
            [this, &widget](const QPoint& pos) { PopupMenu5->popup(widget.mapToGlobal(pos)); });
}

} // namespace ombrel
