// The main window's controls, icons, actions and menus.
#include "shell/FMain.h"

#include "macros/MTarvoMacro.h"
#include "notify/CallNotify.h"
#include "sessions/CSpTalk.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "shell/FMainMemberList.h"
#include "shell/InputArea.h"
#include "shell/RichView.h"
#include "shell/UpdateChecker.h"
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
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ombrel {

namespace {

constexpr int IconSize = 16;
constexpr int PaintIntervalMs = 30;

// A small round badge with a mark in it: the tree's and the member list's icons.
QIcon Badge(const QColor& fill, const QString& mark, const QColor& ink = Qt::white)
{
    QPixmap pixmap(IconSize, IconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(fill.darker(140));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(1, 1, IconSize - 2, IconSize - 2));
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRect(0, 0, IconSize, IconSize), Qt::AlignCenter, mark);
    return QIcon(pixmap);
}

TMemberIcons MemberIcons()
{
    return {Badge(QColor(0xd0, 0x30, 0x30), QStringLiteral("@")), Badge(QColor(0xe0, 0xb0, 0x20), QStringLiteral("+")),
            Badge(QColor(0xd0, 0x30, 0x30), QStringLiteral("+"), QColor(0xff, 0xe0, 0x60)),
            Badge(QColor(0xe0, 0x70, 0x20), QStringLiteral("%"))};
}

// The tool bar's images by the actions' image numbers.
QIcon ToolBarImage(int index)
{
    static const std::array<const char*, 9> marks{"C", "E", "J", "P", "", "M", "I", "K", "S"};
    return Badge(QColor(0x40, 0x60, 0xa0), QString::fromLatin1(marks.at(static_cast<std::size_t>(index))));
}

QWidget* Column(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return widget;
}

} // namespace

TMainForm::TMainForm()
{
    setObjectName(QStringLiteral("MainForm"));
    FTearDownTimer.setInterval(20);
    connect(&FTearDownTimer, &QTimer::timeout, this, &QWidget::close);
    FPaintTimer.setSingleShot(true);
    connect(&FPaintTimer, &QTimer::timeout, this, [this] {
        QEvent request(QEvent::UpdateRequest);
        event(&request);
    });
    FTreeIcons = {
        Badge(QColor(0x90, 0x90, 0x90), QStringLiteral("S")), Badge(QColor(0x30, 0xa0, 0x40), QStringLiteral("S")),
        Badge(QColor(0xa0, 0xa0, 0xa0), QStringLiteral("#")), Badge(QColor(0x30, 0x70, 0xd0), QStringLiteral("#"))};
    FormCreate();
}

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
    Panel4->setAutoFillBackground(true);
    Panel4->setStyleSheet(QStringLiteral("QLabel { background: grey; color: white; padding-left: 2px; }"));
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
    Splitter3->setSizes({731 - 162, 162});
    RichEdit1 = new TRichView(TOmbrelChatFontSetting::DefaultFont(), Splitter2);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->AppendRun(u"他チャンネルのログはここに入ります", TRunAttributes());
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->OnURLClick = [this](IRichView*, const WideString& url) { RichEdit2DblClick(ToQString(url)); };
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setSizes({644 - 89, 89});
    RichEdit1->hide();

    auto* layout = static_cast<QVBoxLayout*>(central->layout());
    layout->addWidget(TabControl2);
    layout->addWidget(TabControl1);
    layout->addWidget(Panel4);
    layout->addWidget(Splitter2, 1);
    setCentralWidget(central);

    CreateMenus();
    connect(TabControl2, &QTabBar::currentChanged, this, &TMainForm::ServerTabChange);
    connect(TabControl1, &QTabBar::currentChanged, this, &TMainForm::TabControl1Change);
    connect(TabControl1, &QWidget::customContextMenuRequested, this, &TMainForm::TabPopup);
}

QWidget* TMainForm::CreateConversationArea()
{
    Panel3 = Column(nullptr);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Splitter4 = new QSplitter(Qt::Vertical, Panel3);
    Splitter4->setObjectName(QStringLiteral("Splitter4"));
    Splitter4->setChildrenCollapsible(false);
    FViewArea = new QWidget(Splitter4);
    auto* grid = new QGridLayout(FViewArea);
    grid->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(FViewArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setTextFormat(Qt::PlainText);
    grid->addWidget(Label1, 0, 0);
    FInput = new TInputArea(Panel3);
    Splitter4->addWidget(FInput->RichEdit2);
    Splitter4->setStretchFactor(0, 1);
    Splitter4->setSizes({400, 101});
    Panel3->layout()->addWidget(Splitter4);
    Panel3->layout()->addWidget(FInput->Edit1);
    FInput->SayToActive = [this](int kind, const WideString& text) {
        if (FSessions) {
            FSessions->SayToActive(kind, text);
        }
    };
    return Panel3;
}

QWidget* TMainForm::CreateSidePanel()
{
    Splitter1 = new QSplitter(Qt::Vertical);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    Panel2 = Splitter1;
    ListView1 = new TMemberListView(MemberIcons(), Splitter1);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->OnSelectionChange = [this](IMemberListView*) { MemberSelectionChange(); };
    connect(ListView1, &QAbstractItemView::doubleClicked, this, &TMainForm::MemberDoubleClick);
    ListView1->viewport()->installEventFilter(this);
    connect(ListView1, &QWidget::customContextMenuRequested, this, &TMainForm::MemberPopup);
    TreeView1 = new QTreeWidget(Splitter1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView1->setSortingEnabled(true);
    TreeView1->sortByColumn(0, Qt::AscendingOrder);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { TreeChange(current); });
    connect(TreeView1, &QWidget::customContextMenuRequested, this, &TMainForm::TreePopup);
    Splitter1->setSizes({644 - 97, 97});
    Splitter1->setStretchFactor(0, 1);
    return Splitter1;
}

QAction* TMainForm::NewAction(const QString& caption, const QString& category, const char* name)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setProperty("category", category);
    return action;
}

void TMainForm::SetHint(QAction* action, const QString& hint)
{
    action->setStatusTip(hint);
    action->setToolTip(hint);
}

void TMainForm::SetImage(QAction* action, int imageIndex)
{
    action->setProperty("imageIndex", imageIndex);
    action->setIcon(ToolBarImage(imageIndex));
}

void TMainForm::CreateActions()
{
    Connect1 = NewAction(QStringLiteral("接続(&C)"), QStringLiteral("接続"), "Connect1");
    SetHint(Connect1, QStringLiteral("IRCサーバーにつなぎます。"));
    SetImage(Connect1, 0);
    connect(Connect1, &QAction::triggered, this, [this] { ConnectServer(FSessions->ActiveIndex); });
    End1 = NewAction(QStringLiteral("切断(&E)..."), QStringLiteral("接続"), "End1");
    SetHint(End1, QStringLiteral("IRCサーバーから切断します。"));
    SetImage(End1, 1);
    connect(End1, &QAction::triggered, this, [this] { DisconnectServer(FSessions->ActiveIndex); });
    Option1 = NewAction(QStringLiteral("設定(&C)..."), QStringLiteral("接続"), "Option1");
    SetHint(Option1, QStringLiteral("サーバーの設定をします。"));
    SetImage(Option1, 8);
    connect(Option1, &QAction::triggered, this, &TMainForm::EditServerList);
    SetNick1 = NewAction(QStringLiteral("ニックネーム変更(&N)..."), QStringLiteral("接続"), "SetNick1");
    SetHint(SetNick1, QStringLiteral("ニックネームを変更します。"));
    connect(SetNick1, &QAction::triggered, this, &TMainForm::ChangeNick);
    Close1 = new QAction(QStringLiteral("閉じる(&X)"), this);
    Close1->setObjectName(QStringLiteral("Close1"));
    connect(Close1, &QAction::triggered, this, &QWidget::close);
    Join2 = NewAction(QStringLiteral("入る(/&Join)..."), QStringLiteral("チャンネル"), "Join2");
    SetImage(Join2, 2);
    connect(Join2, &QAction::triggered, this, &TMainForm::JoinChannelDialog);
    Part2 = NewAction(QStringLiteral("出る(/&Part)..."), QStringLiteral("チャンネル"), "Part2");
    SetImage(Part2, 3);
    connect(Part2, &QAction::triggered, this, [this] {
        if (TOmbrelChatServer* session = ActiveSession()) {
            PartChannelAsk(FSessions->ActiveIndex, session->ActiveChannelName());
        }
    });
    Mode2 = NewAction(QStringLiteral("チャンネルの設定(&M)"), QStringLiteral("チャンネル"), "Mode2");
    SetImage(Mode2, 5);
    connect(Mode2, &QAction::triggered, this, [this] {
        if (TOmbrelChatServer* session = ActiveSession()) {
            EditChannelSettings(FSessions->ActiveIndex, session->ActiveChannelName());
        }
    });
    Invite2 = NewAction(QStringLiteral("招待(/&Invite)..."), QStringLiteral("チャンネル"), "Invite2");
    SetImage(Invite2, 6);
    connect(Invite2, &QAction::triggered, this, &TMainForm::InviteMember);
    Kick2 = NewAction(QStringLiteral("蹴りだし(/&Kick)"), QStringLiteral("チャンネル"), "Kick2");
    SetImage(Kick2, 7);
    connect(Kick2, &QAction::triggered, this, &TMainForm::KickMember);
    // The macro editor does not exist yet: its command cannot be chosen.
    IRCOPT1 = NewAction(QStringLiteral("IRCの設定(&I)"), QStringLiteral("設定"), "IRCOPT1");
    connect(IRCOPT1, &QAction::triggered, this, &TMainForm::EditIRCSettings);
    EditMacro1 = NewAction(QStringLiteral("マクロの設定(&A)"), QStringLiteral("マクロ"), "EditMacro1");
    EditMacro1->setEnabled(false);
    ExecMacro1 = NewAction(QStringLiteral("マクロの一時停止(&S)"), QStringLiteral("マクロ"), "ExecMacro1");
    ExecMacro1->setCheckable(true);
    connect(ExecMacro1, &QAction::toggled, this, [this](bool paused) {
        if (FModules.MacroModule != nullptr) {
            FModules.MacroModule->EffectMacro = !paused;
        }
    });
    ServerPanel1 = NewAction(QStringLiteral("サーバー選択パネル(&P)"), QStringLiteral("表示"), "ServerPanel1");
    ServerPanel1->setCheckable(true);
    ServerPanel1->setChecked(true);
    connect(ServerPanel1, &QAction::toggled, this, &TMainForm::RefreshServerTabs);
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
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* action =
            NewAction(items[i].first, QStringLiteral("表示"), (QByteArray(prefix) + items[i].second).constData());
        action->setCheckable(true);
        action->setChecked(static_cast<int>(option) == static_cast<int>(i));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, &option, i] {
            option = static_cast<TVisibleOption>(i);
            ApplyVisibility();
        });
    }
    return group;
}

void TMainForm::CreateMenus()
{
    QMenu* connection = menuBar()->addMenu(QStringLiteral("接続(&C)"));
    connection->addActions({Connect1, End1, Option1});
    connection->addSeparator();
    connection->addAction(SetNick1);
    connection->addSeparator();
    connection->addAction(Close1);
    QMenu* channel = menuBar()->addMenu(QStringLiteral("チャンネル(&H)"));
    channel->addActions({Join2, Part2});
    channel->addSeparator();
    channel->addActions({Mode2, Invite2, Kick2});
    channel->addSeparator();
    QMenu* style = channel->addMenu(QStringLiteral("文字種/色の変更(&C)"));
    style->addActions({FInput->AscBold1, FInput->AscUnderLine, FInput->AscItalic, FInput->AscColor});
    addActions({FInput->AscBold1, FInput->AscUnderLine, FInput->AscItalic, FInput->AscColor});
    QMenu* view = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    QMenu* toolBar = view->addMenu(QStringLiteral("ツールバー(&T)"));
    toolBar->addActions(ToolBarGroup->actions());
    connect(toolBar, &QMenu::aboutToShow, this, &TMainForm::ApplyVisibility);
    view->addAction(ServerPanel1);
    view->addMenu(QStringLiteral("他チャンネルの状況(&O)"))->addActions(OtherChannelGroup->actions());
    view->addMenu(QStringLiteral("サーバーとチャンネルのリスト(&C)"))->addActions(ServerTreeGroup->actions());
    view->addMenu(QStringLiteral("メッセージの入力方法(&M)"))
        ->addActions({FInput->Brisel1, FInput->OneLine, FInput->Pollek1});
    QMenu* options = menuBar()->addMenu(QStringLiteral("設定(&O)"));
    options->addActions({IRCOPT1, EditMacro1, ExecMacro1});
    for (QMenu* menu : {connection, channel, view, options}) {
        connect(menu, &QMenu::aboutToShow, this, &TMainForm::UpdateActions);
    }

    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->addActions({Connect1, End1, Option1});
    ToolBar1->addSeparator();
    ToolBar1->addActions({Join2, Part2, Mode2, Invite2, Kick2});

    PopupMenu5 = new QMenu(this);
    PopupMenu5->setObjectName(QStringLiteral("PopupMenu5"));
    QAction* copy = PopupMenu5->addAction(QStringLiteral("コピー(&C)"), this, [this] {
        if (auto* richView = dynamic_cast<TRichView*>(FSessions ? FSessions->ActiveView : nullptr)) {
            richView->copy();
        }
    });
    copy->setShortcut(QKeySequence::Copy);
    PopupMenu5->addSeparator();
    QAction* all = PopupMenu5->addAction(QStringLiteral("全て選択(&A)"), this, [this] {
        if (auto* richView = dynamic_cast<TRichView*>(FSessions ? FSessions->ActiveView : nullptr)) {
            richView->selectAll();
        }
    });
    all->setShortcut(QKeySequence::SelectAll);
    CreatePopupMenus();
}

void TMainForm::UpdateActions()
{
    TOmbrelChatServer* session = ActiveSession();
    const bool connected = session != nullptr && session->Connected();
    Connect1->setEnabled(session != nullptr && !connected);
    End1->setEnabled(connected);
    const bool inChannel = session != nullptr && session->ActiveChannel() != nullptr;
    Part2->setEnabled(inChannel);
    Mode2->setEnabled(inChannel);
    Join2->setEnabled(connected && session->IsReady());
    Invite2->setEnabled(connected && session->IsReady());
    Kick2->setEnabled(inChannel && session->IsOperator());
}

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest) {
        // A request held back here is not posted again: the timer makes it once the frame is over.
        if (FLastPaint.isValid() && FLastPaint.elapsed() < PaintIntervalMs) {
            if (!FPaintTimer.isActive()) {
                FPaintTimer.start(PaintIntervalMs - static_cast<int>(FLastPaint.elapsed()));
            }
            return true;
        }
        FLastPaint.start();
    }
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            MemberIconClick(mouse->position().toPoint());
        }
        return false;
    }
    if (watched == Panel4 && event->type() == QEvent::MouseButtonDblClick) {
        if (TOmbrelChatServer* session = ActiveSession()) {
            EditChannelSettings(FSessions->ActiveIndex, session->ActiveChannelName());
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

std::unique_ptr<IRichView> TMainForm::CreateView(const TChatFont& font)
{
    auto view = std::make_unique<TRichView>(font, FViewArea);
    view->hide();
    static_cast<QGridLayout*>(FViewArea->layout())->addWidget(view.get(), 0, 0);
    return view;
}

void TMainForm::AttachPopupMenu(IRichView& view)
{
    auto& widget = dynamic_cast<TRichView&>(view);
    if (widget.contextMenuPolicy() == Qt::CustomContextMenu) {
        return;
    }
    widget.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&widget, &QWidget::customContextMenuRequested, this,
            [this, &widget](const QPoint& pos) { PopupMenu5->popup(widget.mapToGlobal(pos)); });
}

} // namespace ombrel
