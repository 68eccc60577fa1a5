/*
 * Leads the user through a paged dialog that ends in a new server setting or in channels merged
 * into an existing one. The widgets themselves hold the answers: Flow and Entries take snapshots
 * of them, the setup page rules decide from these, and ShowPage carries the decision out. A caller
 * sets the source list, may prepare the fields with Reset or LoadChannelFile, and then calls
 * Execute, which looks for matching settings first and writes to the source only after acceptance.
 * FSyncIndex separates the two outcomes: negative means create, otherwise it is the index in
 * FSource to merge into.
 */
#include "ui/FSetuzoku.h"

#include "settings/CConnect.h"
#include "settings/ChannelLists.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"
#include "ui/AnsiText.h"
#include "ui/PaintedIcons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

namespace ombrel {
namespace {

// Last entry of the server group box. FillSettingName compares the box's text with this same
// constant to recognise a host outside the known groups.
const QString kOtherServers = QStringLiteral("その他のサーバー");
const QString kNextCaption = QStringLiteral("次へ(&N) >>");
const QString kLastCaption = QStringLiteral("&OK");
const QString kBackCaption = QStringLiteral("<< 戻る(&B)");
const QString kCancelCaption = QStringLiteral("キャンセル");

enum class TTextStyle { Plain, Bold, BoldRed };

QLabel* AddText(QBoxLayout* layout, const QString& text, TTextStyle style = TTextStyle::Plain)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (style != TTextStyle::Plain) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    if (style == TTextStyle::BoldRed)
        label->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(label);
    return label;
}

void AddTexts(QBoxLayout* layout, std::initializer_list<QString> texts)
{
    for (const QString& text : texts)
        AddText(layout, text);
}

// Nicknames are plain ASCII: no input method, at most 15 characters.
QLineEdit* NewNickBox(const char* name)
{
    auto* box = new QLineEdit;
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(15);
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    box->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    return box;
}

// Says in red why the box above it holds no nickname.
QLabel* NewProblemLabel(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QStringLiteral("color: red;"));
    label->setWordWrap(true);
    return label;
}

// An empty result tells SetChannelEntries to leave the channel without a tool tip.
QString CodePageCaption(int codePage)
{
    switch (codePage) {
    case cpJIS:
        return QStringLiteral("JIS");
    case cpUTF8:
        return QStringLiteral("UTF-8");
    default:
        return {};
    }
}

QLineEdit* NewBox(const char* name)
{
    auto* box = new QLineEdit;
    box->setObjectName(QLatin1String(name));
    return box;
}

// The colour that marks the Nth matching setting and its channels.
QIcon SettingColorIcon(int n)
{
    static const QColor kColors[] = {QColor(220, 60, 60),  QColor(50, 110, 220), QColor(40, 170, 60),
                                     QColor(230, 160, 20), QColor(150, 70, 200), QColor(30, 170, 170)};
    // Colours repeat after the last one: with six of them, n = 6 gives 6 % 6 = 0 and so the same
    // red as the first setting.
    return CircleIcon(kColors[n % std::size(kColors)]);
}

QRadioButton* NewChoice(const QString& caption, const char* name, QButtonGroup* group)
{
    auto* choice = new QRadioButton(caption);
    choice->setObjectName(QLatin1String(name));
    group->addButton(choice);
    return choice;
}

} // namespace

TStartConnectForm::TStartConnectForm(QWidget* parent, const std::string& serverListFolder)
    : TStartConnectForm(parent, LoadServerGroups(serverListFolder))
{
}

TStartConnectForm::TStartConnectForm(QWidget* parent, std::vector<TServerGroup> groups)
    : QDialog(parent), FGroups(std::move(groups))
{
    setWindowTitle(QStringLiteral("IRC接続の初期設定"));
    auto* layout = new QVBoxLayout(this);
    FHeading = new QLabel;
    FHeading->setObjectName(QStringLiteral("Heading"));
    FHeading->setTextFormat(Qt::PlainText); // the destination's name comes from a channel file
    QFont headingFont = FHeading->font();
    headingFont.setBold(true);
    FHeading->setFont(headingFont);
    layout->addWidget(FHeading);
    FPages = new QStackedWidget;
    layout->addWidget(FPages, 1);
    BuildPages();

    auto* bar = new QHBoxLayout;
    bar->addStretch();
    FBack = AddButton(bar, kBackCaption, "Button2");
    FNext = AddButton(bar, kNextCaption, "Button1");
    FNext->setDefault(true);
    layout->addLayout(bar);
    connect(FNext, &QPushButton::clicked, this, &TStartConnectForm::GoNext);
    connect(FBack, &QPushButton::clicked, this, &TStartConnectForm::GoBack);

    SetDestName({});
    // Leads to UpdateButtons, which reads fields from several pages and switches FNext, so all
    // pages and both buttons have to exist by now.
    SelectGroup(0);
    UpdateSettingNameStatus();
    ShowPage(TSetupPage::FirstPage);
    resize(760, 520);
}

void TStartConnectForm::SetDestName(const WideString& value)
{
    FDestName = value;
    FHeading->setText(value.empty() ? QStringLiteral("OmbrelIRCをお選びいただき、誠にありがとうございます。")
                                    : ToQString(value) + QStringLiteral(" チャンネルにつなぎます。"));
}

TSetupPage TStartConnectForm::CurrentPage() const
{
    // The index in the stack and the enum value are the same number, which holds as long as
    // BuildPages adds the pages in enum order.
    return static_cast<TSetupPage>(FPages->currentIndex());
}

// Creates one page, puts it into the stack at the position of its enum value and hands its empty
// layout back through the reference.
QWidget* TStartConnectForm::NewPage(TSetupPage page, const QString& caption, QVBoxLayout*& layout)
{
    // Indexed by the enum value, so a new page needs its name at the matching place.
    static constexpr const char* kNames[] = {"FirstPage",     "AlreadyConnected", "DoukiChannel", "NameOpt",
                                             "SystemNameTab", "NickNameTab",      "OsusumeTab",   "ServerOpt",
                                             "ChannelOpt",    "SetteiNameTab",    "EndSetting"};
    auto* widget = new QWidget;
    widget->setObjectName(QLatin1String(kNames[static_cast<int>(page)]));
    widget->setWindowTitle(caption);
    layout = new QVBoxLayout(widget);
    FPages->insertWidget(static_cast<int>(page), widget);
    return widget;
}

// The order must follow TSetupPage. insertWidget appends when the index lies beyond the end, so a
// page built too early would land at a lower position and CurrentPage would report the wrong one.
void TStartConnectForm::BuildPages()
{
    BuildFirstPage();
    BuildAlreadyConnected();
    BuildDoukiChannel();
    BuildNameOpt();
    BuildSystemNameTab();
    BuildNickNameTab();
    BuildOsusumeTab();
    BuildServerOpt();
    BuildChannelOpt();
    BuildSetteiNameTab();
    BuildEndSetting();
}

void TStartConnectForm::BuildFirstPage()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::FirstPage, QStringLiteral("最初の画面"), layout);
    AddText(layout, QStringLiteral("IRCの世界にようこそ！"), TTextStyle::Bold);
    AddTexts(layout, {QStringLiteral("IRCとは、高速かつ安定した文字によるチャットを行う仕組みのことです。"),
                      QStringLiteral("他のチャットよりも軽くて安定しており、かつ高速であるという利点があります。"),
                      QStringLiteral("このOmbrelIRCを使うことで、簡単にIRCに接続することが出来ます。"),
                      QStringLiteral("可能な限り、IRCの基本を学ぶことが出来るように設計しておりますので、"),
                      QStringLiteral("機能に不満が出てきたら、別クライアントに乗り換えてみてください。"),
                      QStringLiteral("（例えば HexChat や Konversation などがおすすめです。）")});
    layout->addSpacing(8);
    AddText(layout, QStringLiteral("まずはIRCの設定を行います。次へボタンを押してください。"), TTextStyle::Bold);
    layout->addStretch();
    AddText(layout,
            QStringLiteral("間違ってキャンセルした場合でも、一度OmbrelIRCを閉じて再起動すれば\n"
                           "もう一度この初期設定画面が表示されます。"),
            TTextStyle::BoldRed);
}

void TStartConnectForm::BuildAlreadyConnected()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::AlreadyConnected, QStringLiteral("他チャンネルがサーバーを使用中"), layout);
    AddTexts(layout,
             {QStringLiteral("接続するチャンネルが使用するサーバーは、すでに他のチャンネルが使っています。"),
              QStringLiteral("これらのチャンネルのうちいずれか１つと、設定を同期しますか？"),
              QStringLiteral("同期するなら「次へ」ボタンを、同期しないなら、新規作成ボタンを押してください。")});
    auto* row = new QHBoxLayout;
    auto* group = new QGroupBox(QStringLiteral("同期が可能なチャンネル"));
    auto* groupLayout = new QVBoxLayout(group);
    FSyncList = new QListWidget;
    FSyncList->setObjectName(QStringLiteral("SyncList"));
    // This list only shows which channels share which setting. The choice is made in FSyncTree or,
    // with a single match, by GoNext.
    FSyncList->setSelectionMode(QAbstractItemView::NoSelection);
    groupLayout->addWidget(FSyncList);
    row->addWidget(group, 2);
    auto* notes = new QVBoxLayout;
    AddTexts(
        notes,
        {QStringLiteral("チャンネルを同期すると、同期したチャンネルと同じ名前が使われます。"),
         QStringLiteral(
             "同期したチャンネルで名前を変えた場合、\nこのチャンネルでの名前も変わってしまいます。\n(逆も同様です)"),
         QStringLiteral("同期しない場合別の名前を使用できますが、\n同時に３つ以上は接続できません。"),
         QStringLiteral("左に入力されているチャンネルのアイコンの色が既に２種類ある場合、\n"
                        "どちらかと同期しなければ、全て同時には接続できません。")});
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* create = AddButton(buttons, QStringLiteral("新規作成"), "NewSetting");
    notes->addStretch();
    notes->addLayout(buttons);
    row->addLayout(notes, 3);
    layout->addLayout(row, 1);
    // This button leaves the usual page order: ChooseNewSetting jumps to the name page itself,
    // without asking the page rules.
    connect(create, &QPushButton::clicked, this, &TStartConnectForm::ChooseNewSetting);
}

void TStartConnectForm::BuildDoukiChannel()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::DoukiChannel, QStringLiteral("同期先の設定"), layout);
    AddText(layout, QStringLiteral("どのチャンネルと設定を同期するか、選んでください。"));
    FSyncTree = new QTreeWidget;
    FSyncTree->setObjectName(QStringLiteral("SyncTree"));
    FSyncTree->setHeaderHidden(true);
    layout->addWidget(FSyncTree, 1);
    AddText(layout,
            QStringLiteral("設定したチャンネルと同じ色のアイコンのチャンネルは\n同じ設定や名前が使用されます。"));
    connect(FSyncTree, &QTreeWidget::itemSelectionChanged, this, &TStartConnectForm::UpdateButtons);
}

void TStartConnectForm::BuildNameOpt()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::NameOpt, QStringLiteral("名前の設定(上級者用)"), layout);
    AddText(layout, QStringLiteral("まずは、あなたの名前を教えてください。"));
    auto* form = new QFormLayout;
    FFullName = NewBox("FullName");
    auto* fullName = new QVBoxLayout;
    fullName->addWidget(FFullName);
    AddText(fullName, QStringLiteral("全角文字が使えます。文字列制限もありません。"));
    form->addRow(QStringLiteral("あなたの本当の名前"), fullName);
    FFullNick = NewNickBox("FullNick");
    auto* nickRow = new QHBoxLayout;
    nickRow->addWidget(FFullNick, 1);
    FSameAsName = AddButton(nickRow, QStringLiteral("名前と同じ"), "SameAsName");
    auto* nick = new QVBoxLayout;
    nick->addLayout(nickRow);
    AddTexts(nick, {QStringLiteral("使用できるのは　半角英数字で、９または15文字以内です。"),
                    QStringLiteral("全角文字は入力できません。")});
    FFullNickProblem = NewProblemLabel("FullNickProblem");
    nick->addWidget(FFullNickProblem);
    form->addRow(QStringLiteral("あなたのニックネーム"), nick);
    layout->addLayout(form);
    auto* rename = new QGroupBox(QStringLiteral("同じ名前の人が既にいる場合"));
    auto* renameLayout = new QVBoxLayout(rename);
    auto* choices = new QButtonGroup(rename);
    renameLayout->addWidget(NewChoice(QStringLiteral("名前の変更ダイアログを表示する"), "RenameDialog", choices));
    renameLayout->addWidget(NewChoice(QStringLiteral("名前の最後に_を付ける"), "RenameUnderBar", choices));
    renameLayout->addWidget(NewChoice(QStringLiteral("名前の最後に数字を付ける"), "RenameNumber", choices));
    choices->buttons().front()->setChecked(true);
    AddText(renameLayout,
            QStringLiteral("IRCでは、同じサーバーに同じ名前の人が既にいた場合、\n名前を変更しなければいけません。\n"
                           "その名前の変更のルールを、ここで決めることができます。"));
    layout->addWidget(rename);
    layout->addStretch();
    connect(FFullName, &QLineEdit::textChanged, this, &TStartConnectForm::UpdateButtons);
    connect(FFullNick, &QLineEdit::textChanged, this, &TStartConnectForm::UpdateButtons);
    // UpdateButtons enables this button only while the full name is a valid nickname, so the
    // copied text is one the nickname box can take.
    connect(FSameAsName, &QPushButton::clicked, this, [this] { FFullNick->setText(FFullName->text()); });
}

void TStartConnectForm::BuildSystemNameTab()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::SystemNameTab, QStringLiteral("名前の設定(はじめて用)"), layout);
    AddText(layout, QStringLiteral("まずは、あなたのハンドルネームを教えてください。"));
    auto* form = new QFormLayout;
    FHandleName = NewBox("HandleName");
    form->addRow(QStringLiteral("ハンドルネーム"), FHandleName);
    layout->addLayout(form);
    layout->addStretch();
    connect(FHandleName, &QLineEdit::textChanged, this, &TStartConnectForm::UpdateButtons);
}

void TStartConnectForm::BuildNickNameTab()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::NickNameTab, QStringLiteral("ニックネームの設定"), layout);
    AddTexts(layout,
             {QStringLiteral("次に、ニックネームを決めてください。"),
              QStringLiteral("このニックネームは、あなたのハンドルネームの略称です。"),
              QStringLiteral("通常、IRCではこのニックネームの方が使われます。"),
              QStringLiteral("アルファベットと数字、並びに一部の記号で９文字(または15文字)以内で設定してください。")});
    auto* form = new QFormLayout;
    FNickName = NewNickBox("NickName");
    form->addRow(QStringLiteral("ニックネーム"), FNickName);
    FNickProblem = NewProblemLabel("NickNameProblem");
    form->addRow(QString(), FNickProblem);
    FNick9 = NewBox("Nick9");
    FNick9->setReadOnly(true);
    form->addRow(QStringLiteral("9文字の場合"), FNick9);
    layout->addLayout(form);
    AddText(layout, QStringLiteral("※ニックネームは9文字のサーバーにつなげた場合、9文字のニックネームが使われます。"));
    layout->addStretch();
    // The nine-character form is derived on every change and cannot be typed, so the two boxes
    // stay in step.
    connect(FNickName, &QLineEdit::textChanged, this, [this](const QString& text) {
        FNick9->setText(ToQString(NineCharNick(ToWide(text))));
        UpdateButtons();
    });
}

void TStartConnectForm::BuildOsusumeTab()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::OsusumeTab, QStringLiteral("設定方法選択(はじめて用)"), layout);
    AddTexts(layout, {QStringLiteral("次に、IRCサーバーに接続するにあたって、設定を決めます。"),
                      QStringLiteral("自分で設定するか、自動的に決めるか選んでください。")});
    auto* choices = new QButtonGroup(layout);
    FRecommended = NewChoice(QStringLiteral("おすすめ設定を使う"), "Recommended", choices);
    FRecommended->setChecked(true);
    layout->addWidget(FRecommended);
    auto* recommended = new QVBoxLayout;
    recommended->setContentsMargins(24, 0, 0, 8);
    AddTexts(recommended, {QStringLiteral("IRCに接続するための設定を自動的に決めてくれます。"),
                           QStringLiteral("何も設定せずにIRCに接続できるため、非常に楽です。")});
    layout->addLayout(recommended);
    // Needs no field of its own: the group is exclusive, so Flow reads an unchecked FRecommended
    // as this choice.
    layout->addWidget(NewChoice(QStringLiteral("自分で設定する"), "Manual", choices));
    auto* manual = new QVBoxLayout;
    manual->setContentsMargins(24, 0, 0, 0);
    AddTexts(manual, {QStringLiteral("接続先を自分で選びます。"),
                      QStringLiteral("接続するチャンネルを変更したり、確認したい場合はこちらを選んでください。")});
    layout->addLayout(manual);
    layout->addStretch();
}

void TStartConnectForm::BuildServerOpt()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::ServerOpt, QStringLiteral("サーバーの設定"), layout);
    AddTexts(layout, {QStringLiteral("次に、接続するサーバーを設定します。"),
                      QStringLiteral("基本的にこのままで構いませんが、変更することもできます。")});
    auto* form = new QFormLayout;
    FGroupBox = new QComboBox;
    FGroupBox->setObjectName(QStringLiteral("ServerGroup"));
    // Entries keep the order of FGroups, so the box's index is also the group's index. The extra
    // entry comes after them: with three groups, 0 to 2 are groups and 3 means another server,
    // which RefillHosts recognises by being out of range.
    for (const TServerGroup& group : FGroups)
        FGroupBox->addItem(ToQString(group.Name));
    FGroupBox->addItem(kOtherServers);
    auto* group = new QVBoxLayout;
    group->addWidget(FGroupBox);
    AddTexts(group, {QStringLiteral("どのネットワークにつなぐかです。"),
                     QStringLiteral("同じネットワークにつなぐなら、どこにつないでも同じになります。")});
    form->addRow(QStringLiteral("サーバーの系列"), group);
    FHostBox = new QComboBox;
    FHostBox->setObjectName(QStringLiteral("ServerHost"));
    FHostBox->setEditable(true);
    // Pressing Enter in an editable box would otherwise add the typed text as an item, and
    // CreateSetting saves each item as one of the setting's servers.
    FHostBox->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(QStringLiteral("サーバー"), FHostBox);
    FPort = new QSpinBox;
    FPort->setObjectName(QStringLiteral("Port"));
    FPort->setRange(1, 65535);
    FPort->setValue(6667);
    auto* port = new QVBoxLayout;
    port->addWidget(FPort);
    FUseTLS = new QCheckBox(QStringLiteral("TLSで暗号化して接続する（ポート6697）"));
    FUseTLS->setObjectName(QStringLiteral("UseTLS"));
    // Replaces whatever port was there each time the box changes. A port typed afterwards stays.
    connect(FUseTLS, &QCheckBox::toggled, this, [this](bool checked) { FPort->setValue(checked ? 6697 : 6667); });
    port->addWidget(FUseTLS);
    AddTexts(port,
             {QStringLiteral("どのサーバーにつなぐかです。当然、近いサーバーほど有利です。"),
              QStringLiteral("ポートはデフォルトのままで構いませんが、変えると接続しやすくなるかもしれません。")});
    form->addRow(QStringLiteral("ポート"), port);
    layout->addLayout(form);
    FUseUTF8 = new QCheckBox(QStringLiteral("デフォルトで送信する文字コードをUTF-8に変更する"));
    FUseUTF8->setObjectName(QStringLiteral("UseUTF8"));
    layout->addWidget(FUseUTF8);
    AddTexts(layout, {QStringLiteral("通常はこのままの設定で構いません。"),
                      QStringLiteral("たとえ送信コードをUTF-8にしても、チャンネルがUnicode対応でなければ\n"
                                     "Unicodeの文字は送信できません。ご了承ください。")});
    layout->addStretch();
    // Connected after the box is filled, because the first item added to an empty combo box
    // already changes its current index, and RefillHosts would then run before FHostBox is
    // created.
    connect(FGroupBox, &QComboBox::currentIndexChanged, this, &TStartConnectForm::RefillHosts);
    connect(FHostBox, &QComboBox::editTextChanged, this, &TStartConnectForm::UpdateButtons);
}

void TStartConnectForm::BuildChannelOpt()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::ChannelOpt, QStringLiteral("チャンネルの設定"), layout);
    AddTexts(layout, {QStringLiteral("次に、接続するチャンネルを選びます。"),
                      QStringLiteral("このままでも構いません。確認したら次へボタンを押してください。")});
    auto* row = new QHBoxLayout;
    FChannels = new QListWidget;
    FChannels->setObjectName(QStringLiteral("Channels"));
    row->addWidget(FChannels, 1);
    auto* side = new QVBoxLayout;
    auto* add = new QGroupBox(QStringLiteral("チャンネルを追加"));
    auto* addLayout = new QHBoxLayout(add);
    FAddChannel = NewBox("AddChannel");
    addLayout->addWidget(FAddChannel, 1);
    QPushButton* addButton = AddButton(addLayout, QStringLiteral("を追加"), "AddChannelButton");
    side->addWidget(add);
    auto* remove = new QGroupBox(QStringLiteral("チャンネルの削除"));
    auto* removeLayout = new QHBoxLayout(remove);
    QPushButton* removeButton =
        AddButton(removeLayout, QStringLiteral("選択しているチャンネルを削除"), "DeleteChannel");
    side->addWidget(remove);
    AddTexts(side,
             {QStringLiteral("チェックが付いているチャンネルに接続し、\n外れているチャンネルを登録しておきます。\n"
                             "登録されたチャンネルは、後から入ることができます。"),
              QStringLiteral("文字コードを変更する時は「_JIS」や「_UTF8」を\nチャンネル名の先頭につけてください。")});
    side->addStretch();
    row->addLayout(side, 1);
    layout->addLayout(row, 1);
    connect(addButton, &QPushButton::clicked, this, &TStartConnectForm::AddChannel);
    // Enter adds the channel and stays on the page instead of pressing the default button.
    FAddChannel->installEventFilter(this);
    connect(removeButton, &QPushButton::clicked, this, &TStartConnectForm::DeleteChannel);
}

void TStartConnectForm::BuildSetteiNameTab()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::SetteiNameTab, QStringLiteral("設定名の決定"), layout);
    AddTexts(layout,
             {QStringLiteral("次に、この設定に持たせる名前を決めます。"),
              QStringLiteral(
                  "つなぐIRCサーバーが複数になったとき、どのIRCサーバーにつなぐか選ぶときに、この名前が使われます。"),
              QStringLiteral("他の設定と重複しなければ、どう入力しても構いません。"),
              QStringLiteral("よくわからない場合は、そのまま次へを押してください。")});
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("設定名："));
    row->addWidget(caption);
    FSettingName = NewBox("SettingName");
    row->addWidget(FSettingName, 1);
    layout->addLayout(row);
    FSettingNameStatus = new QLabel;
    FSettingNameStatus->setObjectName(QStringLiteral("SettingNameStatus"));
    FSettingNameStatus->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(FSettingNameStatus);
    layout->addStretch();
    connect(FSettingName, &QLineEdit::textChanged, this, &TStartConnectForm::UpdateSettingNameStatus);
}

void TStartConnectForm::BuildEndSetting()
{
    QVBoxLayout* layout;
    NewPage(TSetupPage::EndSetting, QStringLiteral("設定完了"), layout);
    AddTexts(layout,
             {QStringLiteral("これで設定は完了です。"), QStringLiteral("最後に、以下の設定を決めてください。")});
    FAutoConnect = new QCheckBox(QStringLiteral("起動したとき、自動的に接続する"));
    FAutoConnect->setObjectName(QStringLiteral("AutoConnect"));
    FAutoConnect->setChecked(true);
    layout->addWidget(FAutoConnect);
    layout->addStretch();
}

void TStartConnectForm::ShowPage(TSetupPage page)
{
    // Only an empty box is filled, so a name the user typed or a channel file brought survives
    // going back and forth. This comes before UpdateButtons, which judges the name.
    if (page == TSetupPage::SetteiNameTab && FSettingName->text().isEmpty())
        FillSettingName();
    FPages->setCurrentIndex(static_cast<int>(page));
    // On the first page the button reads as cancel, which fits GoBack: without a previous page it
    // rejects the dialog.
    FBack->setText(page == TSetupPage::FirstPage ? kCancelCaption : kBackCaption);
    FNext->setText(page == TSetupPage::EndSetting ? kLastCaption : kNextCaption);
    UpdateButtons();
}

// Gathers the facts that decide the next or previous page. It is built anew for each step, so a
// changed answer takes effect at once, and GoNext has to store its page's answer before calling
// it.
TSetupFlow TStartConnectForm::Flow() const
{
    TSetupFlow flow;
    flow.HasDest = !FDestName.empty();
    flow.MatchesFound = !FMatches.empty();
    flow.MatchCount = static_cast<int>(FMatches.size());
    flow.CreatingNew = FSyncIndex < 0;
    flow.Recommended = FRecommended->isChecked();
    // A missing source list counts as an empty one.
    flow.SourceEmpty = !FSource || FSource->Count() == 0;
    flow.HandleIsNick = IsValidNick(ToWide(FHandleName->text()));
    flow.HandleDiffersFromNick = FHandleName->text() != FNickName->text();
    return flow;
}

TSetupEntries TStartConnectForm::Entries() const
{
    TSetupEntries entries;
    entries.FullName = ToWide(FFullName->text());
    entries.FullNick = ToWide(FFullNick->text());
    // A tree can have a current item that is not selected, so both are checked.
    entries.TreeNodeSelected = FSyncTree->currentItem() && FSyncTree->currentItem()->isSelected();
    entries.HandleName = ToWide(FHandleName->text());
    entries.NickName = ToWide(FNickName->text());
    entries.ServerHost = ToWide(FHostBox->currentText());
    entries.SettingName = ToWide(FSettingName->text());
    // The label's text is itself an input to the button rules, so it has to be up to date before
    // UpdateButtons runs.
    entries.SettingNameStatus = ToWide(FSettingNameStatus->text());
    return entries;
}

// Judges the current page only for FNext. The nickname messages and the copy button are refreshed
// whatever page is showing, so that they are already right when their page appears.
void TStartConnectForm::UpdateButtons()
{
    FNext->setEnabled(SetupNextEnabled(CurrentPage(), Entries()));
    FFullNickProblem->setText(ToQString(NickProblem(ToWide(FFullNick->text()))));
    FNickProblem->setText(ToQString(NickProblem(ToWide(FNickName->text()))));
    FSameAsName->setEnabled(IsValidNick(ToWide(FFullName->text())));
}

// Takes over the answer of the page being left, then asks for the next one. The order matters
// because Flow derives CreatingNew from FSyncIndex and compares the handle with the nickname box.
// A handle that is a valid nickname is copied there first and therefore no longer counts as
// different. When the rules name no further page, the dialog is accepted.
void TStartConnectForm::GoNext()
{
    const TSetupPage page = CurrentPage();
    // With one match there is nothing to choose, so going on means merging into it. With several,
    // FSyncIndex is set when the tree page is left.
    if (page == TSetupPage::AlreadyConnected && FMatches.size() == 1)
        FSyncIndex = FMatches.front();
    else if (page == TSetupPage::DoukiChannel)
        FSyncIndex = SelectedTreeSetting();
    else if (page == TSetupPage::SystemNameTab && IsValidNick(ToWide(FHandleName->text())))
        FNickName->setText(FHandleName->text());
    if (const auto next = NextSetupPage(page, Flow()))
        ShowPage(*next);
    else
        accept();
}

void TStartConnectForm::GoBack()
{
    if (const auto previous = PreviousSetupPage(CurrentPage(), Flow()))
        ShowPage(*previous);
    else
        reject();
}

void TStartConnectForm::SelectGroup(int group)
{
    // RefillHosts is called directly below, so it runs exactly once, even when the index does not
    // change and the box would send no signal.
    const QSignalBlocker blocker(FGroupBox);
    FGroupBox->setCurrentIndex(group);
    RefillHosts();
}

void TStartConnectForm::RefillHosts()
{
    const int group = FGroupBox->currentIndex();
    // Read before clear(), which empties the edit field as well.
    const QString typed = FHostBox->currentText();
    FHostBox->clear();
    if (group >= 0 && group < static_cast<int>(FGroups.size())) {
        for (const AnsiString& host : FGroups[group].Hosts)
            FHostBox->addItem(FromAnsi(host));
        // Choosing a known group replaces the typed host with the group's first one. A caller that
        // wants another host must set it after SelectGroup, as LoadChannelFile does.
        FHostBox->setCurrentIndex(0);
    } else {
        // Another network's hosts must not become this setting's alternatives; the typed host stays.
        FHostBox->setEditText(typed);
    }
    UpdateButtons();
}

// Turns down merging. The handle and nickname boxes are emptied because CreateSetting prefers them
// to the fields of the name page shown next; leftover text there would win over what the user
// enters now.
void TStartConnectForm::ChooseNewSetting()
{
    FSyncIndex = -1;
    FHandleName->clear();
    FNickName->clear();
    ShowPage(TSetupPage::NameOpt);
}

// Finds the settings in the source that match the chosen server, and fills the tree and the flat
// channel list with them. It appends to both widgets without clearing them, which Execute does
// beforehand. Without a destination channel or a source there are no matches, and the dialog can
// only create a setting.
void TStartConnectForm::FindMatches()
{
    FMatches.clear();
    if (FDestName.empty() || !FSource)
        return;
    FMatches = MatchingSettings(*FSource, ToAnsi(FHostBox->currentText()), FGroups, FGroupBox->currentIndex());
    std::vector<std::pair<WideString, int>> channels; // name and the colour of its setting
    for (int n = 0; n < static_cast<int>(FMatches.size()); ++n) {
        const TIRCConnectServer* server = FSource->Items(FMatches[n]);
        auto* node = new QTreeWidgetItem(FSyncTree, {FromAnsi(server->Name())});
        // The node remembers the setting's index in the source, while n is only its place among
        // the matches and picks the colour. With matches 2 and 5, the second node stores 5 and is
        // painted with colour 1.
        node->setData(0, Qt::UserRole, FMatches[n]);
        node->setIcon(0, SettingColorIcon(n));
        for (int c = 0; c < server->Count(); ++c) {
            const QString name = FromAnsi(server->Items(c)->Name());
            new QTreeWidgetItem(node, {name});
            channels.emplace_back(ToWide(name), n);
        }
    }
    FSyncTree->expandAll();
    // Sorts by name across all settings. Being stable, the sort keeps equal names from different
    // settings in the order of their matches.
    std::stable_sort(channels.begin(), channels.end(),
                     [](const auto& a, const auto& b) { return CompareText(a.first, b.first) < 0; });
    for (const auto& [name, n] : channels)
        new QListWidgetItem(SettingColorIcon(n), ToQString(name), FSyncList);
}

// Returns the source index of the setting that owns the current node, or -1 when there is none,
// which FSyncIndex takes to mean a new setting.
int TStartConnectForm::SelectedTreeSetting() const
{
    const QTreeWidgetItem* node = FSyncTree->currentItem();
    // A channel node carries no index of its own, so the search climbs to the top node. Selecting
    // a channel thus selects its setting.
    while (node && node->parent())
        node = node->parent();
    return node ? node->data(0, Qt::UserRole).toInt() : -1;
}

// Reads the channels back from the list widget, which is their only store: name as text, automatic
// joining as the check mark and the code page in the user data. SetChannelEntries is the
// counterpart, and a new field in TSetupChannel would have to be carried by both.
std::vector<TSetupChannel> TStartConnectForm::ChannelEntries() const
{
    std::vector<TSetupChannel> channels;
    for (int i = 0; i < FChannels->count(); ++i) {
        const QListWidgetItem* item = FChannels->item(i);
        channels.push_back({ToAnsi(item->text()), item->checkState() == Qt::Checked, item->data(Qt::UserRole).toInt()});
    }
    return channels;
}

void TStartConnectForm::SetChannelEntries(const std::vector<TSetupChannel>& channels)
{
    // The list is rebuilt from scratch, so the current item is lost and item pointers taken
    // earlier are no longer valid.
    FChannels->clear();
    for (const TSetupChannel& channel : channels) {
        auto* item = new QListWidgetItem(FromAnsi(channel.Name), FChannels);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(channel.AutoConnect ? Qt::Checked : Qt::Unchecked);
        item->setData(Qt::UserRole, channel.CodePage);
        if (const QString codePage = CodePageCaption(channel.CodePage); !codePage.isEmpty())
            item->setToolTip(codePage);
    }
}

void TStartConnectForm::AddChannel()
{
    std::vector<TSetupChannel> channels = ChannelEntries();
    // The typed text goes in unchanged: interpreting it is left to AddSetupChannel, which works on
    // the whole list of entries.
    AddSetupChannel(channels, ToWide(FAddChannel->text()));
    SetChannelEntries(channels);
    FAddChannel->clear();
}

bool TStartConnectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FAddChannel && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the one on the number pad. Reporting the event as
        // handled keeps it from reaching the dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            AddChannel();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TStartConnectForm::DeleteChannel()
{
    // Deleting an item also takes it out of its list widget. With no current item the pointer is
    // null and nothing happens.
    delete FChannels->currentItem();
}

// The page says "そのまま次へ" may be pressed: the box gets a free name, the group's or, for a host in
// no list, the host's.
void TStartConnectForm::FillSettingName()
{
    // For an unlisted host the box shows only the general caption, which would make a poor name,
    // so the host is used instead.
    const bool listed = FGroupBox->currentText() != kOtherServers;
    const AnsiString base = ToAnsi(listed ? FGroupBox->currentText() : FHostBox->currentText());
    if (!FSource || base.empty())
        return;
    FSettingName->setText(FromAnsi(NewSettingName(*FSource, base, base)));
}

void TStartConnectForm::UpdateSettingNameStatus()
{
    // Stands in for a missing source, so the name is checked against an empty list.
    const TIRCConnectServerList none;
    // The label is written before UpdateButtons, since Entries reads the message back from it.
    FSettingNameStatus->setText(ToQString(SettingNameStatus(FSource ? *FSource : none, ToAnsi(FSettingName->text()))));
    UpdateButtons();
}

void TStartConnectForm::Reset()
{
    // Without a destination FindMatches returns early, so the next Execute offers no merging and
    // leads to a new setting.
    SetDestName({});
    SelectGroup(0);
    FUseTLS->setChecked(false);
    // Needed besides the line for TLS: if that box was already unchecked it sends no signal, and a
    // port typed by hand would remain.
    FPort->setValue(6667);
    FUseUTF8->setChecked(false);
    FChannels->clear();
    FSettingName->clear();
    // Called directly because clearing an already empty box sends no change signal, while the
    // source list may be a different one by now.
    UpdateSettingNameStatus();
}

// Fills the fields from a channel file. If the file cannot be read, nothing is changed. If it
// names no server the result is false as well, but the fields have been filled by then.
bool TStartConnectForm::LoadChannelFile(const std::string& fileName, bool loadChannels)
{
    const std::optional<TChannelFile> file = ReadChannelFile(fileName);
    if (!file)
        return false;
    SetDestName(file->DestName);
    const int group = FindServerGroup(FGroups, file->Server);
    // A server in no known group selects the last entry, the one for other servers.
    SelectGroup(group >= 0 ? group : FGroupBox->count() - 1);
    // Must follow SelectGroup, which puts the group's first host into the box. The group's hosts
    // stay in the list as further servers.
    FHostBox->setEditText(FromAnsi(file->Server));
    // Left empty for an unknown server, so that ShowPage has a name made up when the user reaches
    // that page.
    FSettingName->setText(group >= 0 ? ToQString(FGroups[group].Name) : QString());
    FPort->setValue(file->Port);
    FUseUTF8->setChecked(file->UseUTF8);
    if (loadChannels)
        SetChannelEntries(file->Channels);
    FMessageCh = file->MessageCh;
    FMessages = file->Messages;
    // Forgets the result of an earlier run; ApplyResult sets it again after acceptance.
    FSettingIndex = -1;
    return !file->Server.empty();
}

// Runs the wizard once. The choice and both match widgets of the previous run are cleared before
// FindMatches, which would otherwise add the same settings a second time. Text typed earlier is
// not cleared here; that is up to Reset and LoadChannelFile.
bool TStartConnectForm::Execute()
{
    FSyncIndex = -1;
    FSyncList->clear();
    FSyncTree->clear();
    FindMatches();
    // The source may have been exchanged or changed since the last run, so the name has to be
    // checked again even if its text is the same.
    UpdateSettingNameStatus();
    ShowPage(TSetupPage::FirstPage);
    if (exec() != QDialog::Accepted)
        return false;
    ApplyResult();
    return true;
}

// Writes the answers into the source, either as a new setting or as channels merged into the
// chosen one. In the second case only the channel entries are used, and the other fields have no
// effect.
void TStartConnectForm::ApplyResult()
{
    if (!FSource)
        return;
    if (FSyncIndex < 0) {
        CreateSetting();
        return;
    }
    // The setting is reported even when it held every channel already, so the opening message still
    // finds its server.
    SyncChannels(*FSource->Items(FSyncIndex), ChannelEntries());
    FSettingIndex = FSyncIndex;
}

void TStartConnectForm::CreateSetting()
{
    // Worked out before Add, so the new and still unnamed entry is not in the list the name is
    // compared with.
    const AnsiString name = NewSettingName(*FSource, ToAnsi(FSettingName->text()), ToAnsi(FGroupBox->currentText()));
    TIRCConnectServer* server = FSource->Add();
    server->SetName(name);
    // The spin box is limited to 1 to 65535, so the value fits into 16 bits.
    const auto port = static_cast<std::uint16_t>(FPort->value());
    server->SetServer(ToAnsi(FHostBox->currentText()));
    server->SetPort(port);
    // All hosts of the chosen group are stored as further servers on the same port. A host typed
    // by hand is not an item and is stored only as the main server; for an unlisted group the loop
    // adds nothing.
    for (int i = 0; i < FHostBox->count(); ++i)
        server->AddServer(ToAnsi(FHostBox->itemText(i)), port);
    server->SetUseUTF8(FUseUTF8->isChecked());
    server->SetUseTLS(FUseTLS->isChecked());
    // The user passes either the beginner's pages or the single advanced page. The beginner's
    // nickname has precedence and the advanced one is used when it is empty; the real name below
    // follows the same pattern.
    const QString nick = FNickName->text().isEmpty() ? FFullNick->text() : FNickName->text();
    server->SetHandle(ToAnsi(nick));
    server->SetUserName(ToAnsi(nick));
    server->SetRealName(ToAnsi(FHandleName->text().isEmpty() ? FFullName->text() : FHandleName->text()));
    for (const TSetupChannel& channel : ChannelEntries())
        AddWizardChannel(*server, channel);
    server->SetAutoConnect(FAutoConnect->isChecked());
    // Lets the caller find the new setting in the source list, as FSyncIndex does after a merge.
    FSettingIndex = server->Index();
}

} // namespace ombrel
