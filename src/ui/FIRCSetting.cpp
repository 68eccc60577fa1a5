/*
 * Builds the IRC settings dialog and moves a TOmbrelChatFontSetting into its controls and back. A
 * navigation tree picks one of five stacked pages, which the constructor creates before it fills
 * the tree. SetData copies the settings into FData and loads the controls, so it has to come
 * before Execute. Colours, name frames and event texts are written into FData while the user edits
 * them; the remaining controls are read by TakeControls once Execute sees the dialog accepted. The
 * previews are drawn from the edited values, and signals that also fire while controls are being
 * loaded are kept from counting as edits.
 */
#include "ui/FIRCSetting.h"

#include "display/CFontColStyle.h"
#include "display/IRichView.h"
#include "display/LogWriter.h"
#include "settings/DataFolders.h"
#include "ui/PaintedIcons.h"
#include "ui/UiHelpers.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <ctime>

namespace ombrel {

namespace {

// The values serve as indices in the page stack and as item data in the navigation tree, so they
// run from 0 without gaps and the constructor inserts the pages in this order.
enum TPage { pgCall, pgEvent, pgMessage, pgCommand, pgLogFile };

// A node with UnderLog set is hung under the latest node without it, so it has to follow its
// parent in the table.
struct TNavigationNode {
    const char16_t* Caption;
    TPage Page;
    bool UnderLog;
};

// Six nodes lead to five pages: the log node and its first child both open pgMessage.
constexpr std::array<TNavigationNode, 6> NavigationNodes = {{
    {u"呼び出し", pgCall, false},
    {u"イベント", pgEvent, false},
    {u"ログ", pgMessage, false},
    {u"メッセージ", pgMessage, true},
    {u"コマンド", pgCommand, true},
    {u"ログファイル", pgLogFile, true},
}};

// The position here is the slot number passed to FData.Colors and SetColors, and it is the list
// row as well. FramesOfItems runs parallel, so a caption moved here needs its frame moved too.
constexpr std::array<const char16_t*, 11> ColorSlotCaptions = {
    u">自分の名前<",       u"自分の通常発言(privmsg)",        u"自分のマクロ(notice)", u"自分の特殊発言(action)",
    u"<相手の名前>",       u"相手の通常発言(privmsg)",        u"相手のマクロ(notice)", u"相手の特殊発言(action)",
    u"システムメッセージ", u"<プライベートメッセージ受信元>", u"相手から送られた伝言",
};

// The frame a message list item edits, with its defaults; items without one have Index -1.
struct TFrameOfItem {
    int Index;
    TFrameDefault Default;
};

// Indexed by the same slot as ColorSlotCaptions: slot 5, the other side's normal message, edits
// fiPrivMsg and falls back to \"<\" and \">\". Slots whose Index is -1 hide the frame panel.
constexpr std::array<TFrameOfItem, 11> FramesOfItems = {{
    {-1, {}},
    {fiSelfPrivMsg, {u">", u"<"}},
    {fiSelfNotice, {u"]", u"["}},
    {fiSelfAction, {u">", u"<"}},
    {-1, {}},
    {fiPrivMsg, {u"<", u">"}},
    {fiNotice, {u"[", u"]"}},
    {fiAction, {u"<", u">"}},
    {-1, {}},
    {-1, {}},
    {-1, {}},
}};

struct TStyleBox {
    const char* Name;
    const char16_t* Caption;
    TFontStyles Flag;
};

// Entry i belongs to the check box FSlotStyles[i]; the creation, loading and storing loops all
// rely on that shared index.
constexpr std::array<TStyleBox, 4> StyleBoxes = {{
    {"CheckBox4", u"太字", fsBold},
    {"CheckBox5", u"斜体", fsItalic},
    {"CheckBox6", u"下線", fsUnderline},
    {"CheckBox7", u"消し線", fsStrikeOut},
}};

struct TEventNode {
    const char16_t* Caption;
    int Style; // -1: a group node
};

// Each event is hung under the nearest group entry before it, so the table has to start with a
// group. SetData selects the first child of the first group, so that group needs at least one
// event.
constexpr std::array<TEventNode, 11> EventNodes = {{
    {u"出入り", -1},
    {u"JOIN", esJoin},
    {u"INVITE", esInvite},
    {u"PART", esPart},
    {u"KICK", esKick},
    {u"QUIT", esQuit},
    {u"モード", -1},
    {u"NICK", esNick},
    {u"MODE", esMode},
    {u"TOPIC", esTopic},
    {u"CTCP", esCTCP},
}};

// The caption is data as well as a label: InsertPlaceholder cuts the code to insert out of its
// ASCII brackets, so a reworded caption must keep them.
struct TPlaceholderButton {
    const char* Name;
    const char16_t* Caption;
};

constexpr std::array<TPlaceholderButton, 9> PlaceholderButtons = {{
    {"Button9", u"太字(%b)"},
    {"Button10", u"下線(%l)"},
    {"Button11", u"消し線(%o)"},
    {"Button4", u"ニックネーム(%n)"},
    {"Button6", u"ユーザー名(%u)"},
    {"Button5", u"ホスト(%h)"},
    {"Button12", u"チャンネル(%c)"},
    {"Button7", u"対象/変更後のニックネーム(%t)"},
    {"Button8", u"メッセージ(%m)"},
}};

// A null Letters marks an unused place at the end of a group.
struct TToken {
    const char16_t* Letters;
    const char16_t* Description;
};

// From tgYear on, the values are indices into TokenGroups; tgAll lies outside them and stands for
// no filter.
enum TTokenGroup { tgAll = -1, tgYear, tgMonth, tgDay, tgTime, tgOther };

// Rows follow TTokenGroup. A group with fewer than six tokens leaves the rest value-initialised:
// the month row has four, so its last two have null Letters, and FillTokens stops at the first of
// them.
constexpr std::array<std::array<TToken, 6>, 5> TokenGroups = {{
    {{{u"yyyy", u"西暦(４桁)"},
      {u"yy", u"西暦(下２桁)"},
      {u"ee", u"元号年数(１桁の時は先頭を０で埋める)"},
      {u"e", u"元号年数"},
      {u"gg", u"元号"},
      {u"g", u"元号コード"}}},
    {{{u"mmmm", u"月名称(英語)"},
      {u"mmm", u"月略称(英語)"},
      {u"mm", u"月(１桁の時は先頭を０で埋める)"},
      {u"m", u"月"}}},
    {{{u"dd", u"日(１桁の時は先頭を０で埋める)"}, {u"d", u"日"}, {u"dddd", u"曜日"}, {u"ddd", u"曜日略称"}}},
    {{{u"hh", u"時[24時間表示](１桁の時は先頭を０で埋める)"},
      {u"h", u"時[24時間表示]"},
      {u"nn", u"分(１桁の時は先頭を０で埋める)"},
      {u"n", u"分"},
      {u"ss", u"秒(１桁の時は先頭を０で埋める)"},
      {u"s", u"秒"}}},
    {{{u"v", u"IRCサーバー名"}, {u"r", u"部屋名"}}},
}};

struct TTokenButton {
    const char* Name;
    const char16_t* Caption;
    int Group;
};

constexpr std::array<TTokenButton, 6> TokenButtons = {{
    {"AllBtn", u"全部", tgAll},
    {"YearBtn", u"年のみ", tgYear},
    {"MonthBtn", u"月のみ", tgMonth},
    {"DayBtn", u"日/曜日のみ", tgDay},
    {"TimeBTN", u"時間のみ", tgTime},
    {"OtherBTN", u"その他", tgOther},
}};

// Reads up to the terminating null, so it suits the literals of the tables above; a null pointer
// is not a text for it, which is why FillTokens tests Letters first.
QString Q(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Sets all four attributes both on and off, so a style already present in the given font does not
// survive unless its flag is set; face and size do.
QFont WithStyles(QFont font, TFontStyles styles)
{
    font.setBold((styles & fsBold) != 0);
    font.setItalic((styles & fsItalic) != 0);
    font.setUnderline((styles & fsUnderline) != 0);
    font.setStrikeOut((styles & fsStrikeOut) != 0);
    return font;
}

// The alpha channel is dropped, as TColor is built from red, green and blue alone.
TColor FromQColor(const QColor& color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

// Gives the position just after the last slash or backslash, whichever is further right, not that
// of the delimiter itself. \"logs/a.txt\" gives 5; a text without a delimiter gives 0, as
// lastIndexOf returns -1. Callers can thus use the result directly as the length of the folder
// part and the start of the name.
std::size_t LastPathDelimiter(const QString& path)
{
    const auto at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return static_cast<std::size_t>(at + 1);
}

// The name part after the last folder delimiter.
QString LastPathElement(const QString& path)
{
    return path.mid(static_cast<qsizetype>(LastPathDelimiter(path)));
}

// A template split into the part the edit shows and its extension, when the extension is one listed.
struct TSplitTemplate {
    QString Name;
    // An index into the combo box the template was split against.
    int Extension;
};

TSplitTemplate SplitTemplate(const WideString& fileTemplate, const QComboBox* extensions)
{
    const QString text = ToQString(fileTemplate);
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    // A dot before the last delimiter belongs to a folder: in \"logs.d/room\" the dot is at 4 and
    // the name starts at 7, so the whole text stays and the first extension is chosen. A text
    // without a dot gives -1 and ends here too.
    if (dot < static_cast<qsizetype>(LastPathDelimiter(text)))
        return {text, 0};
    // The search includes the dot, as the box items do: \"logs/a.log\" is split into \"logs/a\"
    // and \".log\", which is index 1 of the text log box.
    const int listed = extensions->findText(text.mid(dot));
    return {text.left(dot), listed < 0 ? 0 : listed};
}

// One keyword per line. Lines of nothing but white space are skipped, so a trailing line break
// adds no empty keyword; a kept line goes in as typed, with its outer spaces.
TKeywordList KeywordLines(const QPlainTextEdit* edit)
{
    TKeywordList keywords;
    for (const QString& line : edit->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            keywords.Add(ToWide(line));
    return keywords;
}

// The counterpart of KeywordLines: joined by line breaks without a trailing one, so an empty list
// gives an empty box.
QString KeywordText(const TKeywordList& keywords)
{
    QStringList lines;
    for (const WideString& keyword : keywords.Items())
        lines << ToQString(keyword);
    return lines.join(QLatin1Char('\n'));
}

// The preview box as a view the renderer writes into.
class TPreviewView : public IRichView {
public:
    // The edit is borrowed, not owned, and has to outlive the view; ShowEventPreview creates a
    // view on the stack for a single drawing.
    explicit TPreviewView(QTextEdit* edit) : FEdit(edit) {}

    bool IsEmpty() const override { return FEdit->document()->isEmpty(); }
    // Appends one run of equally formatted text. The format is built afresh for each run, so
    // nothing carries over from the run before, and a run without a background sets none.
    void AppendRun(std::u16string_view text, const TRunAttributes& attributes) override
    {
        QTextCharFormat format;
        format.setForeground(ToQColor(attributes.Color));
        if (attributes.Background)
            format.setBackground(ToQColor(*attributes.Background));
        format.setFontWeight((attributes.Style & fsBold) != 0 ? QFont::Bold : QFont::Normal);
        format.setFontItalic((attributes.Style & fsItalic) != 0);
        format.setFontUnderline((attributes.Style & fsUnderline) != 0);
        format.setFontStrikeOut((attributes.Style & fsStrikeOut) != 0);
        // A cursor of its own, moved to the end, so runs line up in call order and the box's
        // visible cursor plays no part.
        QTextCursor cursor(FEdit->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromStdU16String(WideString(text)), format);
    }
    int LineCount() const override { return FEdit->document()->blockCount(); }
    // Trimming, scrolling and update grouping have nothing to do in a box that is emptied before
    // each sample.
    void DeleteFirstLine() override {}
    void ScrollToEnd() override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void Clear() override { FEdit->clear(); }
    void Show() override {}
    void Hide() override {}

private:
    QTextEdit* FEdit;
};

QPushButton* NewButton(const QString& caption, const char* name)
{
    auto* button = new QPushButton(caption);
    button->setObjectName(QLatin1String(name));
    return button;
}

QCheckBox* NewCheckBox(const QString& caption, const char* name)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(QLatin1String(name));
    return box;
}

// Returns the pointer it was given with its type kept, so a widget can be created, named and
// handed to a layout in one expression.
template <typename Widget> Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Cuts the text around the first \"name\", whose four letters are the 4 below: \"<name>\" is found
// at 1 and gives \"<\" and \">\", while \"name:\" gives an empty prefix and \":\". The match is
// case-sensitive, and a text without it gives the fallback. The parts are views into the given
// text, so the caller must keep that text alive while using them.
TFrameDefault SplitFrameText(std::u16string_view text, TFrameDefault fallback)
{
    const std::size_t at = text.find(u"name");
    if (at == std::u16string_view::npos)
        return fallback;
    return {text.substr(0, at), text.substr(at + 4)};
}

TColorBox::TColorBox(QWidget* parent) : QPushButton(parent)
{
    setMinimumWidth(120);
    connect(this, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(ToQColor(FColor), this);
        // A cancelled colour dialog returns an invalid colour; the old one then stays and Changed
        // is not raised.
        if (chosen.isValid())
            Choose(FromQColor(chosen));
    });
    Paint();
}

// Sets the colour without raising Changed. SelectColorSlot and SelectEvent load through it so that
// showing a stored colour is not taken for an edit.
void TColorBox::Load(TColor color)
{
    FColor = color;
    Paint();
}

// The path for a colour picked by the user: the box is repainted first, so handlers of Changed
// already read the new colour from Selected.
void TColorBox::Choose(TColor color)
{
    Load(color);
    emit Changed();
}

void TColorBox::Paint()
{
    setIcon(SwatchIcon(ToQColor(FColor)));
    setIconSize(QSize(48, 14));
    setText(ToQColor(FColor).name());
}

TIRCOptForm::TIRCOptForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("IRCの設定"));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    FNavigation = Named(new QTreeWidget, "TreeView1");
    FNavigation->setHeaderHidden(true);
    FNavigation->setItemsExpandable(false);
    FNavigation->setRootIsDecorated(false);
    body->addWidget(FNavigation);
    FPages = new QStackedWidget;
    FPages->insertWidget(pgCall, NewCallPage());
    FPages->insertWidget(pgEvent, NewEventPage());
    FPages->insertWidget(pgMessage, NewMessagePage());
    FPages->insertWidget(pgCommand, NewCommandPage());
    FPages->insertWidget(pgLogFile, NewLogFilePage());
    body->addWidget(FPages, 1);
    layout->addLayout(body, 1);
    // Comes after the pages, because selecting the first node already switches FPages.
    FillNavigation();

    auto* bar = new QHBoxLayout;
    auto* notice = Named(new QLabel(QStringLiteral("変更は直後のメッセージから反映されます")), "Label7");
    QPalette red = notice->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    notice->setPalette(red);
    QFont bold = notice->font();
    bold.setBold(true);
    notice->setFont(bold);
    bar->addWidget(notice, 1);
    auto* ok = NewButton(QStringLiteral("&OK"), "Button1");
    ok->setDefault(true);
    auto* cancel = NewButton(QStringLiteral("キャンセル"), "Button2");
    bar->addWidget(ok);
    bar->addWidget(cancel);
    layout->addLayout(bar);
    // The buttons merely end the dialog with a result; the controls are read in Execute, after
    // exec returns.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Turns NavigationNodes into a two-level tree. The item data holds the page index, so the captions
// can change without affecting the switching.
void TIRCOptForm::FillNavigation()
{
    QTreeWidgetItem* log = nullptr;
    for (const TNavigationNode& node : NavigationNodes) {
        auto* item = node.UnderLog ? new QTreeWidgetItem(log) : new QTreeWidgetItem(FNavigation);
        item->setText(0, Q(node.Caption));
        item->setData(0, Qt::UserRole, node.Page);
        if (!node.UnderLog)
            log = item;
    }
    FNavigation->expandAll();
    // A node that gets collapsed is opened again at once, so the pages under the log node stay
    // reachable although the tree shows no expanding marks.
    connect(FNavigation, &QTreeWidget::collapsed, FNavigation, [this] { FNavigation->expandAll(); });
    connect(FNavigation, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The current item can become null, for instance when a tree is emptied; the shown page
        // then stays.
        if (item != nullptr)
            FPages->setCurrentIndex(item->data(0, Qt::UserRole).toInt());
    });
    // Follows the connections, so the matching page is brought up by the same handler that serves
    // the user.
    FNavigation->setCurrentItem(FNavigation->topLevelItem(0));
    KeepRowsWhole(FNavigation);
    // The cap is 150 or the tree's minimum width if that is larger, so the maximum cannot fall
    // below the minimum. It is worked out last, once the rows and their width settings are in
    // place.
    FNavigation->setMaximumWidth(std::max(150, FNavigation->minimumWidth()));
}

QWidget* TIRCOptForm::NewCallPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    FIsCallSound = NewCheckBox(QStringLiteral("呼ばれたとき音を鳴らす"), "CheckBox8");
    layout->addWidget(FIsCallSound);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(Named(new QLabel(QStringLiteral("ファイル")), "Label22"));
    FCallSound = Named(new QLineEdit, "EE1");
    fileRow->addWidget(FCallSound, 1);
    auto* browse = NewButton(QStringLiteral("..."), "EE1Button");
    fileRow->addWidget(browse);
    auto* test = NewButton(QStringLiteral("テスト"), "Button16");
    fileRow->addWidget(test);
    layout->addLayout(fileRow);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), FCallSound->text(),
                                                          QStringLiteral("全てのファイル(*.*) (*)"));
        // A cancelled dialog returns an empty name and must not wipe the path already entered.
        if (!file.isEmpty())
            FCallSound->setText(file);
    });
    connect(test, &QPushButton::clicked, this, &TIRCOptForm::TestSound);
    FIsCallFlush = NewCheckBox(QStringLiteral("ウインドウを点滅させて知らせる"), "CheckBox9");
    layout->addWidget(FIsCallFlush);
    FIsCallDialog = NewCheckBox(QStringLiteral("通知ダイアログを出す"), "CheckBox10");
    layout->addWidget(FIsCallDialog);
    FIsCallDesktop = NewCheckBox(QStringLiteral("デスクトップに通知する（個人宛ても）"), "CheckBoxDesktop");
    layout->addWidget(FIsCallDesktop);
    auto* keywords = new QHBoxLayout;
    // Builds a titled box around a plain text edit, adds it to the keyword row and returns the
    // edit, which is what the class keeps for SetData and TakeControls.
    const auto keywordBox = [&](const char* boxName, const QString& caption, const char* editName) {
        auto* box = Named(new QGroupBox(caption), boxName);
        auto* edit = Named(new QPlainTextEdit, editName);
        (new QVBoxLayout(box))->addWidget(edit);
        keywords->addWidget(box);
        return edit;
    };
    FCallKeyWord = keywordBox("GroupBox7", QStringLiteral("反応するキーワード"), "RichEdit2");
    FUnCallKeyWord = keywordBox("GroupBox8", QStringLiteral("反応しないキーワード"), "RichEdit3");
    layout->addLayout(keywords, 1);
    return page;
}

// Holds the two settings that are not part of FData. SetData and TakeControls leave them alone;
// the owner moves them through the AutoNaruto and SlashMode accessors.
QWidget* TIRCOptForm::NewEventPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    FAutoNaruto = NewCheckBox(QStringLiteral("なるとの自動修復"), "CheckBox11");
    layout->addWidget(FAutoNaruto);
    auto* slash = new QHBoxLayout;
    slash->addWidget(new QLabel(QStringLiteral("「/」で始まる行")));
    FSlashMode = Named(new QComboBox, "SlashMode");
    // In the order of TSlashMode's values.
    FSlashMode->addItems(
        {QStringLiteral("最初に尋ねる"), QStringLiteral("コマンドとして実行する"), QStringLiteral("発言として送る")});
    slash->addWidget(FSlashMode);
    slash->addStretch(1);
    layout->addLayout(slash);
    layout->addStretch(1);
    return page;
}

QWidget* TIRCOptForm::NewMessagePage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* top = new QGridLayout;
    top->addWidget(Named(new QLabel(QStringLiteral("フォームに表示するログの行数")), "Label2"), 0, 0);
    FMaxLogCount = Named(new QSpinBox, "DSE1");
    // The spin box clamps to this range, so a stored count of 0 is shown, and after accepting also
    // kept, as 1.
    FMaxLogCount->setRange(1, 999999);
    top->addWidget(FMaxLogCount, 0, 1);
    top->addWidget(Named(new QLabel(QStringLiteral("フォント")), "Label3"), 1, 0);
    FFontPanel = NewButton(QString(), "Panel1");
    FFontPanel->setFlat(true);
    top->addWidget(FFontPanel, 1, 1);
    connect(FFontPanel, &QPushButton::clicked, this, &TIRCOptForm::ChooseFont);
    layout->addLayout(top);

    auto* messages = Named(new QGroupBox(QStringLiteral("メッセージ")), "GroupBox1");
    auto* grid = new QGridLayout(messages);
    grid->addWidget(Named(new QLabel(QStringLiteral("時刻")), "Label1"), 0, 0);
    FTimeInput = Named(new QComboBox, "ComboBox1");
    // The three formats are presets; the user may type another, and currentTextChanged reports
    // typing and picking alike.
    FTimeInput->setEditable(true);
    FTimeInput->addItems({QStringLiteral("HH:NN"), QStringLiteral("HH:NN:SS"), QStringLiteral("yy/mm/dd HH:NN:SS")});
    grid->addWidget(FTimeInput, 0, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("現在")), "Label17"), 1, 0);
    FTimePreview = Named(NewPlainLabel(), "Label18");
    grid->addWidget(FTimePreview, 1, 1);
    connect(FTimeInput, &QComboBox::currentTextChanged, this, &TIRCOptForm::ShowTimePreview);
    auto* help = new QHBoxLayout;
    auto* dateHelp = Named(new QGroupBox(QStringLiteral("年月日")), "GroupBox3");
    (new QVBoxLayout(dateHelp))
        ->addWidget(new QLabel(QStringLiteral("yy/yyyy：年(２桁/４桁)\nm/mm：月(mmは２桁)\nd/dd：日(ddは２桁)")));
    auto* timeHelp = Named(new QGroupBox(QStringLiteral("時間")), "GroupBox4");
    (new QVBoxLayout(timeHelp))
        ->addWidget(new QLabel(QStringLiteral("h/hh：時(hhは２桁)\nn/nn：分(nnは２桁)\ns/ss：秒(ssは２桁)")));
    help->addWidget(dateHelp);
    help->addWidget(timeHelp);
    grid->addLayout(help, 2, 0, 1, 2);

    FColorSlots = Named(new QListWidget, "ListBox1");
    for (const char16_t* caption : ColorSlotCaptions)
        FColorSlots->addItem(Q(caption));
    FColorSlots->setStyleSheet(QStringLiteral("QListWidget::item { padding-left: 16px; }"));
    grid->addWidget(FColorSlots, 3, 0, 1, 2);
    connect(FColorSlots, &QListWidget::currentRowChanged, this, &TIRCOptForm::SelectColorSlot);

    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(Named(new QLabel(QStringLiteral("文字色")), "Label4"));
    FSlotColor = Named(new TColorBox, "ColorBox1");
    styleRow->addWidget(FSlotColor);
    connect(FSlotColor, &TColorBox::Changed, this, &TIRCOptForm::StoreColorSlot);
    for (std::size_t i = 0; i < StyleBoxes.size(); ++i) {
        FSlotStyles[i] = NewCheckBox(Q(StyleBoxes[i].Caption), StyleBoxes[i].Name);
        styleRow->addWidget(FSlotStyles[i]);
        // clicked comes from the user, not from setChecked, so SelectColorSlot can load the four
        // boxes one after another without a half-loaded style being stored. With toggled it would
        // be.
        connect(FSlotStyles[i], &QCheckBox::clicked, this, &TIRCOptForm::StoreColorSlot);
    }
    styleRow->addStretch(1);
    grid->addLayout(styleRow, 4, 0, 1, 2);

    FFramePanel = Named(new QWidget, "Panel3");
    auto* frame = new QGridLayout(FFramePanel);
    frame->addWidget(Named(new QLabel(QStringLiteral("名前欄の囲い")), "Label5"), 0, 0);
    FFrameText = Named(new QLineEdit(QStringLiteral("<name>")), "Edit1");
    frame->addWidget(FFrameText, 0, 1);
    frame->addWidget(Named(new QLabel(QStringLiteral("「name」が名前に置き換えられます。")), "Label6"), 1, 0, 1, 2);
    frame->addWidget(Named(new QLabel(QStringLiteral("nameがなければ、デフォルトを使用します。")), "Label11"), 2, 0, 1,
                     2);
    frame->addWidget(Named(new QLabel(QStringLiteral("現在：")), "Label12"), 3, 0);
    FFramePreview = Named(NewPlainLabel(), "Label13");
    frame->addWidget(FFramePreview, 3, 1);
    // textEdited is not raised by setText, so filling the field in SelectColorSlot does not write
    // the frame back.
    connect(FFrameText, &QLineEdit::textEdited, this, &TIRCOptForm::StoreFrame);
    grid->addWidget(FFramePanel, 5, 0, 1, 2);
    layout->addWidget(messages, 1);
    return page;
}

QWidget* TIRCOptForm::NewCommandPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* box = Named(new QGroupBox(QStringLiteral("メッセージ")), "GroupBox2");
    auto* grid = new QGridLayout(box);
    FEvents = Named(new QTreeWidget, "TreeView2");
    FEvents->setHeaderHidden(true);
    FEvents->setItemsExpandable(false);
    QTreeWidgetItem* group = nullptr;
    // Group items carry -1 and events their style index as item data, which SelectedEvent returns
    // unchanged.
    for (const TEventNode& node : EventNodes) {
        auto* item = node.Style < 0 ? new QTreeWidgetItem(FEvents) : new QTreeWidgetItem(group);
        item->setText(0, Q(node.Caption));
        item->setData(0, Qt::UserRole, node.Style);
        if (node.Style < 0)
            group = item;
    }
    FEvents->expandAll();
    connect(FEvents, &QTreeWidget::collapsed, FEvents, [this] { FEvents->expandAll(); });
    connect(FEvents, &QTreeWidget::currentItemChanged, this, &TIRCOptForm::SelectEvent);
    KeepRowsWhole(FEvents);
    grid->addWidget(FEvents, 0, 0, 4, 1);

    grid->addWidget(Named(new QLabel(QStringLiteral("文字色")), "Label9"), 0, 1);
    FEventColor = Named(new TColorBox, "ColorBox2");
    grid->addWidget(FEventColor, 0, 2);
    FEventItalic = NewCheckBox(QStringLiteral("斜体"), "CheckBox3");
    grid->addWidget(FEventItalic, 0, 3);
    grid->addWidget(Named(new QLabel(QStringLiteral("メッセージ")), "Label10"), 1, 1);
    FEventText = Named(new QLineEdit, "Edit2");
    grid->addWidget(FEventText, 1, 2, 1, 2);
    connect(FEventColor, &TColorBox::Changed, this, &TIRCOptForm::StoreEvent);
    connect(FEventItalic, &QCheckBox::clicked, this, &TIRCOptForm::StoreEvent);
    // textChanged is raised by setText too, unlike the signals chosen on the colour page, so
    // SelectEvent has to set FLoading around its loading.
    connect(FEventText, &QLineEdit::textChanged, this, &TIRCOptForm::StoreEvent);

    auto* buttons = new QGridLayout;
    for (std::size_t i = 0; i < PlaceholderButtons.size(); ++i) {
        auto* button = NewButton(Q(PlaceholderButtons[i].Caption), PlaceholderButtons[i].Name);
        // Without focus on the button, the text field keeps its cursor and selection, and the code
        // goes in where the user was typing.
        button->setFocusPolicy(Qt::NoFocus);
        // Three buttons to a row: button 5 lands in row 1, column 2.
        buttons->addWidget(button, static_cast<int>(i / 3), static_cast<int>(i % 3));
        connect(button, &QPushButton::clicked, this, [this, button] { InsertPlaceholder(button->text()); });
    }
    grid->addLayout(buttons, 2, 1, 1, 3);
    auto* preview = new QVBoxLayout;
    preview->addWidget(Named(new QLabel(QStringLiteral("出力結果")), "Label8"));
    FEventPreview = Named(new QTextEdit, "RichEdit1");
    FEventPreview->setReadOnly(true);
    FEventPreview->setMaximumHeight(60);
    preview->addWidget(FEventPreview);
    preview->addStretch(1);
    grid->addLayout(preview, 3, 1, 1, 3);
    grid->setRowStretch(3, 1);
    layout->addWidget(box, 1);
    return page;
}

// Lays out one log file box and wires its buttons; the text and HTML logs share it. The html flag
// chooses the object names and the default template, and the handlers keep pointers to the given
// widgets, so those must live as long as the dialog.
QWidget* TIRCOptForm::NewLogFileBox(QGroupBox* box, QLineEdit* edit, QComboBox* extensions, bool html)
{
    static constexpr std::array<std::array<const char*, 4>, 2> Names = {
        {{"Button3", "Button13", "Button15", "Button14"}, {"Button17", "Button18", "Button20", "Button19"}}};
    const auto& names = Names[html ? 1 : 0];
    auto* layout = new QGridLayout(box);
    layout->addWidget(edit, 0, 0, 1, 3);
    layout->addWidget(extensions, 0, 3);
    auto* logs = NewButton(QStringLiteral("Logsフォルダ"), names[0]);
    auto* browse = NewButton(QStringLiteral("フォルダの参照"), names[1]);
    auto* defaults = NewButton(QStringLiteral("デフォルト"), names[2]);
    auto* token = NewButton(QStringLiteral("↑参照を代入"), names[3]);
    layout->addWidget(logs, 1, 0);
    layout->addWidget(browse, 1, 1);
    layout->addWidget(defaults, 1, 2);
    layout->addWidget(token, 1, 3);
    connect(logs, &QPushButton::clicked, this, [this, edit] { UseLogsFolder(edit); });
    connect(browse, &QPushButton::clicked, this, [this, edit] { BrowseLogFolder(edit); });
    connect(defaults, &QPushButton::clicked, this,
            [this, edit, extensions, html] { UseDefaultTemplate(edit, extensions, html); });
    connect(token, &QPushButton::clicked, this, [this, edit] { InsertToken(edit); });
    // The file name is made of both controls, so a change in either redraws the sample.
    connect(edit, &QLineEdit::textChanged, this,
            [this, box, edit, extensions] { ShowLogSample(box, edit, extensions); });
    connect(extensions, &QComboBox::currentIndexChanged, this,
            [this, box, edit, extensions] { ShowLogSample(box, edit, extensions); });
    return box;
}

QWidget* TIRCOptForm::NewLogFilePage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    FSaveTextLog = NewCheckBox(QStringLiteral("テキストログを自動的に保存する"), "CheckBox1");
    layout->addWidget(FSaveTextLog);
    FTextLogBox = Named(new QGroupBox(QStringLiteral("ファイル名")), "GroupBox5");
    FTextLogName = Named(new QLineEdit, "Edit3");
    FTextLogExt = Named(new QComboBox, "ComboBox2");
    // The order matters: index 0 is what SplitTemplate selects for a template without an
    // extension.
    FTextLogExt->addItems({QStringLiteral(".txt"), QStringLiteral(".log")});
    layout->addWidget(NewLogFileBox(FTextLogBox, FTextLogName, FTextLogExt, false));
    FSaveHTMLLog = NewCheckBox(QStringLiteral("HTML化ログを自動的に保存する"), "CheckBox2");
    layout->addWidget(FSaveHTMLLog);
    FHTMLLogBox = Named(new QGroupBox(QStringLiteral("ファイル名")), "GroupBox6");
    FHTMLLogName = Named(new QLineEdit, "Edit4");
    FHTMLLogExt = Named(new QComboBox, "ComboBox3");
    FHTMLLogExt->addItems({QStringLiteral(".html"), QStringLiteral(".htm")});
    layout->addWidget(NewLogFileBox(FHTMLLogBox, FHTMLLogName, FHTMLLogExt, true));

    FTokens = NewReportList({{QStringLiteral("書式"), 80}, {QStringLiteral("パラメータ"), 300}}, nullptr);
    layout->addWidget(FTokens, 1);
    auto* fills = new QHBoxLayout;
    for (const TTokenButton& button : TokenButtons) {
        auto* fill = NewButton(Q(button.Caption), button.Name);
        fills->addWidget(fill);
        connect(fill, &QPushButton::clicked, this, [this, group = button.Group] { FillTokens(group); });
    }
    layout->addLayout(fills);
    // Needs FTokens, created above, and gives the list its full contents before a filter button is
    // pressed.
    FillTokens(tgAll);
    return page;
}

// Loads the dialog from a copy, so edits stay in FData and the caller's settings are untouched.
// The plain controls are filled first; the font, the previews and the two lists, which are drawn
// from FData and the fields, follow.
void TIRCOptForm::SetData(const TOmbrelChatFontSetting& settings)
{
    FData.Assign(settings);
    FLoading = true;
    FMaxLogCount->setValue(FData.MaxLogCount());
    FTimeInput->setCurrentText(ToQString(FData.TimeInput()));
    FFont = FData.Font();
    const TSplitTemplate text = SplitTemplate(FData.TextLogFileName(), FTextLogExt);
    FTextLogName->setText(text.Name);
    FTextLogExt->setCurrentIndex(text.Extension);
    const TSplitTemplate html = SplitTemplate(FData.HTMLLogFileName(), FHTMLLogExt);
    FHTMLLogName->setText(html.Name);
    FHTMLLogExt->setCurrentIndex(html.Extension);
    FSaveTextLog->setChecked(FData.SaveTextLog());
    FSaveHTMLLog->setChecked(FData.SaveHTMLLog());
    FIsCallSound->setChecked(FData.IsCallSound());
    FIsCallFlush->setChecked(FData.IsCallFlush());
    FIsCallDialog->setChecked(FData.IsCallDialog());
    FIsCallDesktop->setChecked(FData.IsCallDesktop());
    FCallSound->setText(ToQString(FData.CallSound()));
    FCallKeyWord->setPlainText(KeywordText(FData.CallKeyWord()));
    FUnCallKeyWord->setPlainText(KeywordText(FData.UnCallKeyWord()));
    FLoading = false;
    ShowFont();
    ShowTimePreview();
    PaintColorSlots();
    FColorSlots->setCurrentRow(0);
    // Called directly because setCurrentRow raises no signal when row 0 is already current, as on
    // a second SetData; the controls would then keep showing the former settings.
    SelectColorSlot();
    // Top-level items are groups without a style, so the first child is taken; the direct
    // SelectEvent after it covers the case that it was already current.
    FEvents->setCurrentItem(FEvents->topLevelItem(0)->child(0));
    SelectEvent();
}

bool TIRCOptForm::AutoNaruto() const
{
    return FAutoNaruto->isChecked();
}

void TIRCOptForm::SetAutoNaruto(bool value)
{
    FAutoNaruto->setChecked(value);
}

TSlashMode TIRCOptForm::SlashMode() const
{
    // The combo index is the enum value, so the items added in NewEventPage must stay in the
    // enum's order.
    return static_cast<TSlashMode>(FSlashMode->currentIndex());
}

void TIRCOptForm::SetSlashMode(TSlashMode mode)
{
    FSlashMode->setCurrentIndex(static_cast<int>(mode));
}

// Blocks until the dialog is closed and returns true when it was accepted. After a cancel the
// controls are not read into FData, so the caller should take the settings over on true alone.
bool TIRCOptForm::Execute()
{
    const bool accepted = exec() == QDialog::Accepted;
    // A sound started by the test button ends with the dialog, whichever way it was closed.
    if (OnStopSound)
        OnStopSound();
    if (accepted)
        TakeControls();
    return accepted;
}

// Takes over the controls that do not store while being edited. Colours, frames and event styles
// are absent here because their Store methods have already put them into FData.
void TIRCOptForm::TakeControls()
{
    FData.SetMaxLogCount(FMaxLogCount->value());
    FData.SetTimeInput(ToWide(FTimeInput->currentText()));
    FData.SetFont(FFont);
    // Rejoins what SplitTemplate took apart: \"logs/a\" and \".log\" become \"logs/a.log\" again.
    // A name typed with an extension of its own still gets the selected one appended.
    FData.SetTextLogFileName(ToWide(FTextLogName->text() + FTextLogExt->currentText()));
    FData.SetHTMLLogFileName(ToWide(FHTMLLogName->text() + FHTMLLogExt->currentText()));
    FData.SetSaveTextLog(FSaveTextLog->isChecked());
    FData.SetSaveHTMLLog(FSaveHTMLLog->isChecked());
    FData.SetIsCallSound(FIsCallSound->isChecked());
    FData.SetIsCallFlush(FIsCallFlush->isChecked());
    FData.SetIsCallDialog(FIsCallDialog->isChecked());
    FData.SetIsCallDesktop(FIsCallDesktop->isChecked());
    FData.SetCallSound(ToWide(FCallSound->text()));
    FData.SetCallKeyWord(KeywordLines(FCallKeyWord));
    FData.SetUnCallKeyWord(KeywordLines(FUnCallKeyWord));
}

void TIRCOptForm::ShowFont()
{
    const QString face = ToQString(FFont.Name);
    FFontPanel->setText(face + QStringLiteral(" / サイズ ") + QString::number(FFont.Size));
    QFont font(face);
    // Qt refuses a point size of 0 or less, and pointSize gives -1 for a font sized in pixels; the
    // panel then keeps the default size, though its caption shows the stored number.
    if (FFont.Size > 0)
        font.setPointSize(FFont.Size);
    FFontPanel->setFont(font);
}

// Formats the present moment with the typed format. The label does not tick; it is renewed when
// the format changes or SetData runs.
void TIRCOptForm::ShowTimePreview()
{
    const std::time_t now = std::time(nullptr);
    FTimePreview->setText(
        QString::fromStdString(TLocalMoment(now, TTimeLocale::User()).Format(FTimeInput->currentText().toStdString())));
}

void TIRCOptForm::TestSound()
{
    const QString file = FCallSound->text();
    // An empty field, a missing file and a folder all fail this test and stop the sound instead,
    // so clearing the field turns the test button into a stop button.
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        if (OnPlaySound)
            OnPlaySound(file.toStdString());
    } else if (OnStopSound) {
        OnStopSound();
    }
}

// Shows the style and frame of the current slot. It loads through calls that do not raise the
// signals leading to StoreColorSlot and StoreFrame, so moving through the list changes nothing in
// FData.
void TIRCOptForm::SelectColorSlot()
{
    const int slot = FColorSlots->currentRow();
    if (slot < 0)
        return;
    const TFontColStyle style = FData.Colors(slot);
    FSlotColor->Load(style.Color);
    for (std::size_t i = 0; i < StyleBoxes.size(); ++i)
        FSlotStyles[i]->setChecked((style.Style & StyleBoxes[i].Flag) != 0);
    const TFrameOfItem& frame = FramesOfItems[static_cast<std::size_t>(slot)];
    FFramePanel->setVisible(frame.Index >= 0);
    // Prefixes and Suffixes must not be asked for index -1; the hidden frame field keeps its old
    // text.
    if (frame.Index < 0)
        return;
    // Puts \"name\" between the stored parts, the form StoreFrame splits again: \"<\" and \">\"
    // are shown as \"<name>\".
    FFrameText->setText(ToQString(FData.Prefixes(frame.Index)) + QStringLiteral("name") +
                        ToQString(FData.Suffixes(frame.Index)));
    FFramePreview->setText(ToQString(FData.Prefixes(frame.Index)) + QStringLiteral("NickName") +
                           ToQString(FData.Suffixes(frame.Index)));
}

// Writes colour and styles of the current slot together. The flags are gathered from nothing on
// each call, so an unchecked box clears its flag: bold and underline checked give fsBold |
// fsUnderline.
void TIRCOptForm::StoreColorSlot()
{
    const int slot = FColorSlots->currentRow();
    if (slot < 0)
        return;
    TFontStyles styles = 0;
    for (std::size_t i = 0; i < StyleBoxes.size(); ++i)
        if (FSlotStyles[i]->isChecked())
            styles = static_cast<TFontStyles>(styles | StyleBoxes[i].Flag);
    FData.SetColors(slot, {FSlotColor->Selected(), styles});
    PaintColorSlots();
}

void TIRCOptForm::PaintColorSlots()
{
    // Rows start from the list's own font, keep its face and size and add their slot's styles, so
    // the list doubles as a preview.
    const QFont base = FColorSlots->font();
    for (int slot = 0; slot < FColorSlots->count(); ++slot) {
        const TFontColStyle style = FData.Colors(slot);
        QListWidgetItem* item = FColorSlots->item(slot);
        item->setForeground(ToQColor(style.Color));
        item->setFont(WithStyles(base, style.Style));
    }
}

// Runs on each edit of the frame field and stores the two parts around \"name\", so the frame is
// in FData before the dialog is accepted.
void TIRCOptForm::StoreFrame()
{
    const int slot = FColorSlots->currentRow();
    // The row is tested first: -1 cast to an unsigned index would reach far outside the table.
    if (slot < 0 || FramesOfItems[static_cast<std::size_t>(slot)].Index < 0)
        return;
    const TFrameOfItem& frame = FramesOfItems[static_cast<std::size_t>(slot)];
    // Has to be a named local, since split holds views into it up to the end of the method.
    const WideString text = ToWide(FFrameText->text());
    const TFrameDefault split = SplitFrameText(text, frame.Default);
    FData.SetPrefixes(frame.Index, split.Prefix);
    FData.SetSuffixes(frame.Index, split.Suffix);
    // Drawn from the split parts, not from the field: typing \"abc\" for slot 5 leaves \"abc\" in
    // the field but previews \"<NickName>\", the default that was stored.
    FFramePreview->setText(ToQString(WideString(split.Prefix)) + QStringLiteral("NickName") +
                           ToQString(WideString(split.Suffix)));
}

void TIRCOptForm::ChooseFont()
{
    QFont start(ToQString(FFont.Name));
    if (FFont.Size > 0)
        start.setPointSize(FFont.Size);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, start, this);
    if (!ok)
        return;
    // Held in FFont until TakeControls, so a cancelled settings dialog leaves the font in FData as
    // it was.
    FFont = {ToWide(chosen.family()), chosen.pointSize()};
    ShowFont();
}

// Gives -1 both without a selection and on a group, so callers need a single test before they use
// the index with FData.
int TIRCOptForm::SelectedEvent() const
{
    const QTreeWidgetItem* item = FEvents->currentItem();
    return item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1;
}

void TIRCOptForm::SelectEvent()
{
    const int index = SelectedEvent();
    // A group has no text to edit. The colour and italic controls stay enabled, but StoreEvent
    // ignores them while the index is negative.
    FEventText->setEnabled(index >= 0);
    if (index < 0)
        return;
    const TTextColStyle style = FData.EventStyles(index);
    // setText below can run StoreEvent through textChanged. The flag stops that, so loading does
    // not write to FData and the preview is drawn once, by the call at the end.
    FLoading = true;
    FEventColor->Load(style.Color);
    FEventItalic->setChecked((style.Style & fsItalic) != 0);
    FEventText->setText(ToQString(style.Text));
    FLoading = false;
    ShowEventPreview();
}

void TIRCOptForm::StoreEvent()
{
    const int index = SelectedEvent();
    if (FLoading || index < 0)
        return;
    // The page offers italic as its one style, so an edit stores either fsItalic or no style. All
    // three values are written together, whichever control changed.
    FData.SetEventStyles(index, {FEventColor->Selected(), FEventItalic->isChecked() ? fsItalic : TFontStyles{0},
                                 ToWide(FEventText->text())});
    ShowEventPreview();
}

// Draws the stored style of the selected event with fixed sample names. It reads FData, not the
// controls, so StoreEvent has to write before calling it.
void TIRCOptForm::ShowEventPreview()
{
    // AppendRun adds at the end, so without this each edit would append another sample.
    FEventPreview->clear();
    const int index = SelectedEvent();
    if (index < 0)
        return;
    const TTextColStyle style = FData.EventStyles(index);
    const WideString sample =
        ExpandEventText(style.Text, u"Nick", u"User", u"Host", u"#Channel", u"Target", u"Message");
    TPreviewView view(FEventPreview);
    RenderText(&view, u" " + sample, style.ColStyle(), THTMLOutput::None);
}

void TIRCOptForm::InsertPlaceholder(const QString& caption)
{
    // For a caption such as \"太字(%b)\" the brackets stand at 2 and 5, so two characters from
    // position 3 are inserted: \"%b\". A caption lacking a bracket inserts nothing.
    const qsizetype open = caption.indexOf(QLatin1Char('('));
    const qsizetype close = caption.indexOf(QLatin1Char(')'), open);
    if (open < 0 || close < 0)
        return;
    FEventText->insert(caption.mid(open + 1, close - open - 1));
    // The user can go on typing behind the inserted code, even if the focus was elsewhere.
    FEventText->setFocus();
}

// Rebuilds the token list for one group or for all. tgMonth, which is 1, shows the four month
// tokens; tgAll shows all 22.
void TIRCOptForm::FillTokens(int group)
{
    FTokens->clear();
    for (std::size_t g = 0; g < TokenGroups.size(); ++g) {
        // tgAll is tested before the cast, because -1 turned unsigned would match no group and
        // leave the list empty.
        if (group != tgAll && static_cast<std::size_t>(group) != g)
            continue;
        for (const TToken& token : TokenGroups[g]) {
            if (token.Letters == nullptr)
                break;
            auto* row = new QTreeWidgetItem(FTokens);
            // The percent sign is added here and is part of the row text, so InsertToken can
            // insert that text as it stands.
            row->setText(0, QStringLiteral("%") + Q(token.Letters));
            row->setText(1, Q(token.Description));
        }
    }
}

// Inserts at the cursor and replaces a selection there; without a current row the file name stays
// as it is.
void TIRCOptForm::InsertToken(QLineEdit* edit)
{
    if (const QTreeWidgetItem* row = FTokens->currentItem())
        edit->insert(row->text(0));
}

// Replaces the folder part and keeps the file name. The two are joined as they are, so
// GetLogFolder's result has to end in a delimiter.
void TIRCOptForm::UseLogsFolder(QLineEdit* edit)
{
    edit->setText(QString::fromStdString(GetLogFolder()) + LastPathElement(edit->text()));
}

void TIRCOptForm::BrowseLogFolder(QLineEdit* edit)
{
    const QString current = edit->text();
    // Opens at the folder already entered: \"logs/room\" passes \"logs/\", and a name without a
    // folder passes an empty path.
    QFileDialog dialog(this, QStringLiteral("ログを保存するフォルダの設定"),
                       current.left(static_cast<qsizetype>(LastPathDelimiter(current))));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("フォルダの設定"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString folder = dialog.selectedFiles().first();
    // The chosen folder usually comes without a trailing slash, but a root such as \"/\" has one
    // already and must not get a second.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    edit->setText(folder + LastPathElement(current));
}

// Splits the default template as SetData does, so the name and its extension land in their two
// controls. The change signals then renew the sample; FData is not touched until the dialog is
// accepted.
void TIRCOptForm::UseDefaultTemplate(QLineEdit* edit, QComboBox* extensions, bool html)
{
    const TSplitTemplate split = SplitTemplate(html ? TOmbrelChatFontSetting::DefaultHTMLLogFileName()
                                                    : TOmbrelChatFontSetting::DefaultTextLogFileName(),
                                               extensions);
    edit->setText(split.Name);
    extensions->setCurrentIndex(split.Extension);
}

// Expands the file name as now entered, with a sample server, a sample channel and the current
// time, and shows the result as the box's tool tip.
void TIRCOptForm::ShowLogSample(QGroupBox* box, const QLineEdit* edit, const QComboBox* extensions)
{
    const std::string sample = ExpandLogFileName(ToWide(edit->text() + extensions->currentText()), u"サーバー",
                                                 u"#チャンネル", std::time(nullptr));
    box->setToolTip(QString::fromStdString(sample));
}

} // namespace ombrel
