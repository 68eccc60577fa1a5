/*
 * Builds a tabbed dialog over a private copy of one server setting and carries the values both
 * ways. SetResult replaces the copy, and FillControls spreads it over the widgets and two working
 * lists, FChannels and FServers. The row handlers change those lists first and then redraw the
 * tree widgets from them, so a row's index is also its index in the list. ApplyControls writes
 * everything back, and only when Execute ends with "OK". Call SetResult before each Execute,
 * because a cancelled run leaves its edits in the controls.
 */
#include "ui/FServerConfirm.h"

#include "settings/FSetuzokuRules.h"
#include "text/TextHelpers.h"
#include "ui/AnsiText.h"
#include "ui/FTopicMode.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ombrel {
namespace {

const QString kYes = QStringLiteral("○");

QString Mark(bool value)
{
    return value ? kYes : QString();
}

QLineEdit* NewBox(const char* name)
{
    auto* box = new QLineEdit;
    box->setObjectName(QLatin1String(name));
    return box;
}

QLineEdit* NewAsciiBox(const char* name)
{
    QLineEdit* box = NewBox(name);
    // Both settings only steer the input method while typing. No validator is set, so text that is
    // pasted or set by code comes in as it is.
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    box->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
    return box;
}

QCheckBox* NewCheck(const QString& caption, const char* name)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(QLatin1String(name));
    return box;
}

QSpinBox* NewPortBox(const char* name)
{
    auto* box = new QSpinBox;
    box->setObjectName(QLatin1String(name));
    // This range is what lets ApplyControls and TypedServer cast the value to 16 bits without
    // loss. A port of 0 cannot be shown: the box would turn it into 1, which is why FillControls
    // replaces 0 before setting it.
    box->setRange(1, 65535);
    box->setValue(6667);
    return box;
}

// A box with a note after it on the same line.
QHBoxLayout* WithNote(QWidget* box, const QString& note)
{
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    row->addWidget(new QLabel(note));
    return row;
}

// Call this after the list has been added to the row, since the column goes to the right of
// whatever is already there.
QVBoxLayout* NewButtonColumn(QHBoxLayout* row)
{
    auto* column = new QVBoxLayout;
    row->addLayout(column);
    return column;
}

void SelectRow(QTreeWidget* rows, int selected)
{
    // topLevelItem answers null for an index outside the list, so callers pass -1 to leave nothing
    // selected, and an empty list needs no check of its own.
    if (QTreeWidgetItem* item = rows->topLevelItem(selected)) {
        rows->setCurrentItem(item);
        item->setSelected(true);
    }
}

// Gives -1 when no row is selected. Otherwise the result can index FChannels or FServers directly,
// because the rows are added in the order of those lists and redrawn after each change to them.
int SelectedIndex(const QTreeWidget* rows)
{
    QTreeWidgetItem* row = SelectedRow(rows);
    return row ? rows->indexOfTopLevelItem(row) : -1;
}

} // namespace

TServerSetupForm::TServerSetupForm(TTopicModeDialog* channelDialog, QWidget* parent)
    : QDialog(parent), FChannelDialog(channelDialog), FResult(std::make_unique<TIRCConnectServer>())
{
    setWindowTitle(QStringLiteral("サーバーの設定"));
    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget;
    FPages->setObjectName(QStringLiteral("PageControl1"));
    FPages->addTab(NewConnectPage(), QStringLiteral("接続設定"));
    FPages->addTab(NewAfterConnectPage(), QStringLiteral("接続後の設定"));
    FPages->addTab(NewChannelPage(), QStringLiteral("チャンネル"));
    FPages->addTab(NewServerPage(), QStringLiteral("代替サーバー"));
    FPages->addTab(NewSecurityPage(), QStringLiteral("暗号化とログイン"));
    layout->addWidget(FPages, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("変更は次回接続時から反映されます")));
    bar->addStretch();
    QPushButton* ok = AddButton(bar, QStringLiteral("OK"), "OK");
    ok->setDefault(true);
    QPushButton* cancel = AddButton(bar, QStringLiteral("キャンセル"), "Cancel");
    layout->addLayout(bar);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Has to come after all five pages are built, since FillControls writes to widgets on each of
    // them. It also gives the buttons their first enabled state.
    SetResult(nullptr);
    resize(620, 480);
}

TServerSetupForm::~TServerSetupForm() = default;

QWidget* TServerSetupForm::NewConnectPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    FName = NewBox("Name");
    form->addRow(QStringLiteral("設定名"), FName);
    FServer = new QComboBox;
    FServer->setObjectName(QStringLiteral("Server"));
    FServer->setEditable(true);
    form->addRow(QStringLiteral("サーバー名"), FServer);
    FPort = NewPortBox("Port");
    form->addRow(QStringLiteral("ポート"), FPort);
    FUseTLS = NewCheck(QStringLiteral("TLSで暗号化して接続する"), "UseTLS");
    connect(FUseTLS, &QCheckBox::toggled, this, &TServerSetupForm::TlsToggled);
    form->addRow(FUseTLS);
    FUsePassword = NewCheck(QStringLiteral("パスワード"), "UsePassword");
    FPassword = NewBox("Password");
    FPassword->setEchoMode(QLineEdit::Password);
    form->addRow(FUsePassword, WithNote(FPassword, QStringLiteral("通常は不要")));
    FHandle = NewAsciiBox("Handle");
    // The limit holds for typing and for setText alike, so a longer saved nickname is cut to 15
    // characters when FillControls shows it, and that is what "OK" stores.
    FHandle->setMaxLength(15);
    FHandle9 = NewBox("Handle9");
    // Shows what NineCharNick makes of the nickname and follows FHandle through textChanged, also
    // when FillControls sets it. ApplyControls does not read it.
    FHandle9->setReadOnly(true);
    auto* nick = new QVBoxLayout;
    nick->addLayout(WithNote(FHandle, QStringLiteral("半角英数字のみ、15文字以内")));
    auto* nine = new QHBoxLayout;
    nine->addWidget(new QLabel(QStringLiteral("9文字：")));
    nine->addWidget(FHandle9, 1);
    nine->addWidget(new QLabel(QStringLiteral("古いサーバーではこちらが使われます")));
    nick->addLayout(nine);
    form->addRow(QStringLiteral("ニックネーム"), nick);
    auto* sameName = new QGroupBox(QStringLiteral("ニックネームが重複した時は"));
    auto* sameNameLayout = new QHBoxLayout(sameName);
    FSameName = new QButtonGroup(sameName);
    const std::pair<QString, TSameNameType> choices[] = {
        {QStringLiteral("確認のダイアログを表示"), TSameNameType::sntHandleDialog},
        {QStringLiteral("数字を付ける"), TSameNameType::sntNumber},
        {QStringLiteral("_をつける"), TSameNameType::sntUnderBar}};
    // The enum value serves as the button's id, so SetSameNameType can find the button and
    // ChosenSameNameType can cast the id back. The ids must not be negative, because checkedId
    // answers -1 for "none ticked".
    for (const auto& [caption, type] : choices) {
        auto* choice = new QRadioButton(caption);
        choice->setObjectName(QStringLiteral("SameName%1").arg(static_cast<int>(type)));
        FSameName->addButton(choice, static_cast<int>(type));
        sameNameLayout->addWidget(choice);
    }
    form->addRow(sameName);
    FRealName = NewBox("RealName");
    form->addRow(QStringLiteral("本当の名前"), WithNote(FRealName, QStringLiteral("制限なし、日本語入力推奨")));
    FUserName = NewAsciiBox("UserName");
    form->addRow(QStringLiteral("ユーザー名"), WithNote(FUserName, QStringLiteral("文字数制限なし、半角英数字")));
    FUseUTF8 = NewCheck(QStringLiteral("文字コードをUTF-8にする"), "UseUTF8");
    form->addRow(FUseUTF8);
    FAutoConnect = NewCheck(QStringLiteral("自動的に接続する"), "AutoConnect");
    form->addRow(FAutoConnect);
    // Unticking disables the password box but keeps its text, so ticking again brings it back.
    // Whether the password is saved depends on the tick alone, in ApplyControls.
    connect(FUsePassword, &QCheckBox::toggled, this, [this](bool on) {
        FPassword->setEnabled(on);
        if (on)
            FPassword->setFocus();
    });
    connect(FHandle, &QLineEdit::textChanged, this,
            [this](const QString& text) { FHandle9->setText(ToQString(NineCharNick(ToWide(text)))); });
    return page;
}

QWidget* TServerSetupForm::NewAfterConnectPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    FOutMessage = NewBox("OutMessage");
    form->addRow(QStringLiteral("切断メッセージのデフォルト"), FOutMessage);
    FHiddenMode = NewCheck(QStringLiteral("チャンネル外のユーザーから見えないようにする"), "HiddenMode");
    form->addRow(FHiddenMode);
    FLoginCommand = new QPlainTextEdit;
    FLoginCommand->setObjectName(QStringLiteral("LoginCommand"));
    form->addRow(QStringLiteral("その他のコマンド"), FLoginCommand);
    return page;
}

QWidget* TServerSetupForm::NewChannelPage()
{
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    // ShowChannelRows fills the cells by position, so its list of texts must keep this column
    // order.
    FChannelRows = NewReportList({{QStringLiteral("チャンネル"), 110},
                                  {QStringLiteral("接続"), 44},
                                  {QStringLiteral("モード"), 64},
                                  {QStringLiteral("トピック"), 110},
                                  {QStringLiteral("ログ保存"), 70},
                                  {QStringLiteral("応答"), 44}},
                                 page);
    FChannelRows->setObjectName(QStringLiteral("ChannelRows"));
    row->addWidget(FChannelRows, 1);
    QVBoxLayout* buttons = NewButtonColumn(row);
    FEditChannel = AddButton(buttons, QStringLiteral("編集"), "EditChannel");
    QPushButton* add = AddButton(buttons, QStringLiteral("追加"), "AddChannel");
    FDeleteChannel = AddButton(buttons, QStringLiteral("削除"), "DeleteChannel");
    FChannelUp = AddButton(buttons, QStringLiteral("↑"), "ChannelUp");
    FChannelDown = AddButton(buttons, QStringLiteral("↓"), "ChannelDown");
    buttons->addStretch();
    connect(FEditChannel, &QPushButton::clicked, this, &TServerSetupForm::EditChannel);
    // EditChannel ignores the item the signal carries and works on the selected row, so the button
    // and the double click share one path.
    connect(FChannelRows, &QTreeWidget::itemDoubleClicked, this, &TServerSetupForm::EditChannel);
    connect(add, &QPushButton::clicked, this, &TServerSetupForm::AddChannel);
    connect(FDeleteChannel, &QPushButton::clicked, this, &TServerSetupForm::DeleteChannel);
    connect(FChannelUp, &QPushButton::clicked, this, [this] { MoveChannel(TMoveDirection::Up); });
    connect(FChannelDown, &QPushButton::clicked, this, [this] { MoveChannel(TMoveDirection::Down); });
    connect(FChannelRows, &QTreeWidget::itemSelectionChanged, this, &TServerSetupForm::UpdateChannelButtons);
    return page;
}

QWidget* TServerSetupForm::NewServerPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    FServerRows = NewReportList({{QStringLiteral("サーバー"), 220}, {QStringLiteral("ポート"), 60}}, page);
    FServerRows->setObjectName(QStringLiteral("ServerRows"));
    row->addWidget(FServerRows, 1);
    QVBoxLayout* buttons = NewButtonColumn(row);
    FReplaceServer = AddButton(buttons, QStringLiteral("置き換え"), "ReplaceServer");
    FAddServer = AddButton(buttons, QStringLiteral("追加"), "AddServer");
    FDeleteServer = AddButton(buttons, QStringLiteral("削除"), "DeleteServer");
    FServerUp = AddButton(buttons, QStringLiteral("↑"), "ServerUp");
    FServerDown = AddButton(buttons, QStringLiteral("↓"), "ServerDown");
    buttons->addStretch();
    layout->addLayout(row, 1);
    auto* form = new QFormLayout;
    FAltHost = NewAsciiBox("AltHost");
    form->addRow(QStringLiteral("サーバー"), FAltHost);
    FAltPort = NewPortBox("AltPort");
    form->addRow(QStringLiteral("ポート"), WithNote(FAltPort, QStringLiteral("通常は6667")));
    layout->addLayout(form);
    connect(FServerRows, &QTreeWidget::itemSelectionChanged, this, &TServerSetupForm::ServerRowChosen);
    // Whether an address can be added or can replace a row depends on what is typed, so each
    // change in either box works the buttons out again.
    connect(FAltHost, &QLineEdit::textChanged, this, &TServerSetupForm::UpdateServerButtons);
    connect(FAltPort, &QSpinBox::valueChanged, this, &TServerSetupForm::UpdateServerButtons);
    connect(FAddServer, &QPushButton::clicked, this, &TServerSetupForm::AddServerRow);
    connect(FReplaceServer, &QPushButton::clicked, this, &TServerSetupForm::ReplaceServerRow);
    connect(FDeleteServer, &QPushButton::clicked, this, &TServerSetupForm::DeleteServerRow);
    connect(FServerUp, &QPushButton::clicked, this, [this] { MoveServerRow(TMoveDirection::Up); });
    connect(FServerDown, &QPushButton::clicked, this, [this] { MoveServerRow(TMoveDirection::Down); });
    return page;
}

// The old copy is destroyed before the new one is filled, so value must not point to this form's
// own Result. Starting from a fresh object means nothing of the previous setting stays behind when
// value is null.
void TServerSetupForm::SetResult(const TIRCConnectServer* value)
{
    FResult = std::make_unique<TIRCConnectServer>();
    if (value)
        CopyServerSetting(*FResult, *value);
    // The two entry boxes belong to no setting, so FillControls leaves them alone. Without this
    // reset an address typed for one server would still stand there for the next.
    FAltHost->clear();
    FAltPort->setValue(6667);
    FillControls();
}

// The name box's enabled state is the only place this flag is kept. A disabled box still shows the
// name, and ApplyControls writes it back unchanged.
bool TServerSetupForm::CanChangeName() const
{
    return FName->isEnabled();
}

void TServerSetupForm::SetCanChangeName(bool value)
{
    FName->setEnabled(value);
}

QWidget* TServerSetupForm::NewSecurityPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    FClientCertificate = NewBox("ClientCertificate");
    auto* browse = new QPushButton(QStringLiteral("参照..."));
    browse->setObjectName(QStringLiteral("BrowseClientCertificate"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("クライアント証明書"), FClientCertificate->text(),
                                         QStringLiteral("PEM (*.pem *.crt);;すべて (*)"));
        // A cancelled file dialog gives an empty string, and the path already entered is kept.
        if (!file.isEmpty())
            FClientCertificate->setText(file);
    });
    auto* certificateRow = new QHBoxLayout;
    certificateRow->addWidget(FClientCertificate, 1);
    certificateRow->addWidget(browse);
    form->addRow(QStringLiteral("クライアント証明書"), certificateRow);
    FTrustedFingerprint = NewAsciiBox("TrustedFingerprint");
    form->addRow(QStringLiteral("信頼した証明書"),
                 WithNote(FTrustedFingerprint, QStringLiteral("SHA-256、空欄で取り消し")));
    FSaslMechanism = new QComboBox;
    FSaslMechanism->setObjectName(QStringLiteral("SaslMechanism"));
    // The position of each entry is the numeric value of its TSaslMechanism. FillControls and
    // ApplyControls cast between the two, so reordering or inserting entries here without changing
    // the enum would save a different mechanism from the one shown.
    FSaslMechanism->addItems({QStringLiteral("使わない"), QStringLiteral("PLAIN（アカウント名とパスワード）"),
                              QStringLiteral("EXTERNAL（クライアント証明書）")});
    form->addRow(QStringLiteral("SASLログイン"), FSaslMechanism);
    FSaslAccount = NewBox("SaslAccount");
    form->addRow(QStringLiteral("アカウント名"), FSaslAccount);
    FSaslPassword = NewBox("SaslPassword");
    FSaslPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("パスワード"), FSaslPassword);
    FSaslFailDisconnect = NewCheck(
        QStringLiteral("ログインできなかったら切断する（しないときはログインせずに続けます）"), "SaslFailDisconnect");
    form->addRow(FSaslFailDisconnect);
    return page;
}

// The usual ports: 6697 for TLS, 6667 for plain text; a port of another choice stays.
void TServerSetupForm::TlsToggled(bool checked)
{
    if (checked && FPort->value() == 6667)
        FPort->setValue(6697);
    else if (!checked && FPort->value() == 6697)
        FPort->setValue(6667);
}

void TServerSetupForm::FillControls()
{
    const TIRCConnectServer& server = *FResult;
    FName->setText(FromAnsi(server.Name()));
    FServer->setEditText(FromAnsi(server.Server()));
    // A setting made in code and never edited has port 0, which no server listens on.
    FPort->setValue(server.Port() == 0 ? 6667 : server.Port());
    // The tick is not stored in the setting; it is derived from whether there is a password.
    FUsePassword->setChecked(!server.Password().empty());
    FPassword->setText(FromAnsi(server.Password()));
    // Needed besides the toggled handler, which runs only when the tick changes. In a new form the
    // box starts unticked, so a setting without a password sends no signal, and the password box
    // would stay enabled.
    FPassword->setEnabled(FUsePassword->isChecked());
    FHandle->setText(FromAnsi(server.Handle()));
    SetSameNameType(server.SameNameType());
    FRealName->setText(FromAnsi(server.RealName()));
    FUserName->setText(FromAnsi(server.UserName()));
    FUseUTF8->setChecked(server.UseUTF8());
    {
        // Without the blocker, a TLS setting saved with port 6667 would go through TlsToggled here
        // and show 6697.
        const QSignalBlocker quiet(FUseTLS); // the port stays as saved
        FUseTLS->setChecked(server.UseTLS());
    }
    FClientCertificate->setText(FromAnsi(server.ClientCertificate()));
    FTrustedFingerprint->setText(FromAnsi(server.TrustedFingerprint()));
    FSaslMechanism->setCurrentIndex(static_cast<int>(server.SaslMechanism()));
    FSaslAccount->setText(FromAnsi(server.SaslAccount()));
    FSaslPassword->setText(FromAnsi(server.SaslPassword()));
    FSaslFailDisconnect->setChecked(server.SaslFailDisconnect());
    FAutoConnect->setChecked(server.AutoConnect());
    FOutMessage->setText(FromAnsi(server.OutMessage()));
    FHiddenMode->setChecked(server.HiddenMode());
    // The edit box separates lines with "\n" while the setting holds "\r\n", and ApplyControls
    // puts the "\r" back. So "a\r\nb" is shown as "a\nb" and saved as "a\r\nb" again.
    FLoginCommand->setPlainText(FromAnsi(server.LoginCommand()).remove(QLatin1Char('\r')));
    // Both lists are filled with copies, so editing, moving or deleting rows does not reach
    // FResult until ApplyControls.
    FChannels.clear();
    for (int c = 0; c < server.Count(); ++c)
        FChannels.push_back(*server.Items(c));
    ShowChannelRows(-1);
    FServers = server.Servers();
    ShowServerRows(-1);
}

void TServerSetupForm::ApplyControls()
{
    TIRCConnectServer& server = *FResult;
    server.SetName(ToAnsi(FName->text()));
    server.SetServer(ToAnsi(FServer->currentText()));
    server.SetPort(static_cast<std::uint16_t>(FPort->value()));
    // An unticked box saves an empty password even if text is still in the field, which is also
    // what makes FillControls show it unticked next time.
    server.SetPassword(FUsePassword->isChecked() ? ToAnsi(FPassword->text()) : AnsiString());
    server.SetHandle(ToAnsi(FHandle->text()));
    server.SetSameNameType(ChosenSameNameType());
    server.SetRealName(ToAnsi(FRealName->text()));
    server.SetUserName(ToAnsi(FUserName->text()));
    server.SetUseUTF8(FUseUTF8->isChecked());
    server.SetUseTLS(FUseTLS->isChecked());
    server.SetClientCertificate(ToAnsi(FClientCertificate->text()));
    server.SetTrustedFingerprint(ToAnsi(FTrustedFingerprint->text().trimmed()));
    server.SetSaslMechanism(static_cast<TSaslMechanism>(FSaslMechanism->currentIndex()));
    server.SetSaslAccount(ToAnsi(FSaslAccount->text()));
    server.SetSaslPassword(ToAnsi(FSaslPassword->text()));
    server.SetSaslFailDisconnect(FSaslFailDisconnect->isChecked());
    server.SetAutoConnect(FAutoConnect->isChecked());
    server.SetOutMessage(ToAnsi(FOutMessage->text()));
    server.SetHiddenMode(FHiddenMode->isChecked());
    server.SetLoginCommand(ToAnsi(FLoginCommand->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
    // The channels are emptied and added again in row order instead of being patched one by one,
    // so deletions, moves and edits made in FChannels all arrive in one pass.
    server.Clear();
    for (const TIRCConnectChannel& channel : FChannels)
        CopyChannelSetting(*server.Add(), channel);
    server.SetServers(FServers);
}

void TServerSetupForm::SetSameNameType(TSameNameType type)
{
    // An exclusive group cannot be emptied; sntFirstConfirm ticks none of the three.
    FSameName->setExclusive(false);
    for (QAbstractButton* button : FSameName->buttons())
        button->setChecked(FSameName->id(button) == static_cast<int>(type));
    FSameName->setExclusive(true);
}

TSameNameType TServerSetupForm::ChosenSameNameType() const
{
    const int chosen = FSameName->checkedId();
    // With none of the three ticked, checkedId gives -1 and sntFirstConfirm goes back, so a
    // setting that has no rule yet passes through the dialog without gaining one.
    return chosen < 0 ? TSameNameType::sntFirstConfirm : static_cast<TSameNameType>(chosen);
}

bool TServerSetupForm::Execute()
{
    FPages->setCurrentIndex(0);
    if (exec() != QDialog::Accepted)
        return false;
    ApplyControls();
    return true;
}

void TServerSetupForm::ShowChannelRows(int selected)
{
    FChannelRows->clear();
    // Each item adds itself to the tree it is given, and the tree owns it. The next clear()
    // deletes it, so no pointer to a row may be kept across a redraw.
    for (const TIRCConnectChannel& channel : FChannels)
        new QTreeWidgetItem(FChannelRows,
                            {FromAnsi(channel.Name()), Mark(channel.AutoConnect()), FromAnsi(channel.DefaultMode()),
                             FromAnsi(channel.DefaultTopic()), Mark(channel.Logged()), Mark(channel.CheckCall())});
    SelectRow(FChannelRows, selected);
    // Called directly because the selection signal is not enough: the buttons also depend on the
    // number of channels, and filling a list with nothing selected changes no selection.
    UpdateChannelButtons();
}

int TServerSetupForm::SelectedChannelRow() const
{
    return SelectedIndex(FChannelRows);
}

// The same dialog object serves adding and editing, so every run sets these switches again. The
// server name and the UTF-8 choice come from the controls, not from FResult, so that edits not yet
// confirmed with "OK" already count.
void TServerSetupForm::PrepareChannelDialog()
{
    FChannelDialog->SetChannelNameEditable(true);
    FChannelDialog->SetServerName(ToWide(FName->text()));
    FChannelDialog->SetUseUTF8(FUseUTF8->isChecked());
    FChannelDialog->SetHasOp(true);
    FChannelDialog->SetConnecting(false);
    FChannelDialog->SetResisted(true);
    FChannelDialog->SetCanDelete(false);
}

void TServerSetupForm::AddChannel()
{
    PrepareChannelDialog();
    FChannelDialog->SetChannel({});
    FChannelDialog->SetTopic({});
    FChannelDialog->SetMode(u"+sn");
    FChannelDialog->SetSaveLog(true);
    FChannelDialog->SetAutoConnect(true);
    FChannelDialog->SetGetCallInfo(true);
    // The dialog starts from code 0, and the same 0 goes to MergedChannel below as the code first
    // shown when an existing row is replaced.
    FChannelDialog->SetAsciiCode(0);
    if (!FChannelDialog->Execute())
        return;
    TIRCConnectChannel added;
    FChannelDialog->SaveTo(added);
    const auto held = std::find_if(FChannels.begin(), FChannels.end(), [&](const TIRCConnectChannel& channel) {
        return SameText(channel.Name(), added.Name());
    });
    // A new name goes to the end and is selected there: with two channels held, the list grows to
    // three and row 2 is chosen.
    if (held == FChannels.end()) {
        FChannels.push_back(added);
        ShowChannelRows(static_cast<int>(FChannels.size()) - 1);
        return;
    }
    const auto answer = QMessageBox::information(
        this, windowTitle(),
        QStringLiteral("既にそのチャンネルは登録されています。\r\n登録済みのチャンネルを置き換えますか？"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The masks, which the dialog does not show, stay with the row.
    *held = MergedChannel(*held, added, 0);
    // The replaced channel keeps its place, and its row number is its distance from the start of
    // the list.
    ShowChannelRows(static_cast<int>(held - FChannels.begin()));
}

void TServerSetupForm::EditChannel()
{
    const int row = SelectedChannelRow();
    if (row < 0)
        return;
    // A reference into FChannels, still read by MergedChannel after the dialog closes. Nothing may
    // add or remove channels before then, or it would dangle.
    const TIRCConnectChannel& channel = FChannels[row];
    PrepareChannelDialog();
    FChannelDialog->LoadFrom(channel);
    // Taken after LoadFrom and before Execute, so that MergedChannel gets the code as the dialog
    // first showed it, beside the one the user left in it.
    const int shownCode = FChannelDialog->AsciiCode();
    if (!FChannelDialog->Execute())
        return;
    TIRCConnectChannel edited;
    FChannelDialog->SaveTo(edited);
    FChannels[row] = MergedChannel(channel, edited, shownCode);
    ShowChannelRows(row);
}

void TServerSetupForm::DeleteChannel()
{
    if (const int row = SelectedChannelRow(); row >= 0) {
        FChannels.erase(FChannels.begin() + row);
        // The selection stays at the same position, or moves to the new last row. Deleting row 2
        // of three selects min(2, 1) = 1; deleting the only row gives min(0, -1) = -1, and nothing
        // is selected.
        ShowChannelRows(std::min(row, static_cast<int>(FChannels.size()) - 1));
    }
}

void TServerSetupForm::MoveChannel(TMoveDirection direction)
{
    // MoveRow reorders FChannels itself and answers the row to select; a negative answer means
    // there is nothing to redraw.
    if (const int target = MoveRow(FChannels, SelectedChannelRow(), direction); target >= 0)
        ShowChannelRows(target);
}

void TServerSetupForm::UpdateChannelButtons()
{
    const bool selected = SelectedChannelRow() >= 0;
    FEditChannel->setEnabled(selected);
    FDeleteChannel->setEnabled(selected);
    // Both arrows need a second row to move past. They do not look at the position, so a click at
    // either end of the list still reaches MoveRow.
    FChannelUp->setEnabled(selected && FChannels.size() >= 2);
    FChannelDown->setEnabled(selected && FChannels.size() >= 2);
}

void TServerSetupForm::ShowServerRows(int selected)
{
    // Selecting a row would otherwise run ServerRowChosen, which copies that row into the entry
    // boxes. Moving a row would then wipe out an address being typed. With the signal held back,
    // UpdateServerButtons has to be called by hand at the end.
    const QSignalBlocker blocker(FServerRows);
    FServerRows->clear();
    for (const TServerAddress& address : FServers)
        new QTreeWidgetItem(FServerRows, {FromAnsi(address.Host), QString::number(address.Port)});
    SelectRow(FServerRows, selected);
    UpdateServerButtons();
}

int TServerSetupForm::SelectedServerRow() const
{
    return SelectedIndex(FServerRows);
}

TServerAddress TServerSetupForm::TypedServer() const
{
    return {ToAnsi(FAltHost->text()), static_cast<std::uint16_t>(FAltPort->value())};
}

void TServerSetupForm::ServerRowChosen()
{
    if (const int row = SelectedServerRow(); row >= 0) {
        FAltHost->setText(FromAnsi(FServers[row].Host));
        FAltPort->setValue(FServers[row].Port);
    }
    // Setting the boxes already updates the buttons through their change signals, but none is sent
    // when the boxes hold the same address or when the selection was emptied. This call covers
    // those cases and settles the state once host and port are both in.
    UpdateServerButtons();
}

void TServerSetupForm::AddServerRow()
{
    // Adds whatever is typed. The decision whether it may be added is made in UpdateServerButtons,
    // which enables or disables the button, so a new caller has to make that check itself.
    FServers.push_back(TypedServer());
    ShowServerRows(static_cast<int>(FServers.size()) - 1);
}

void TServerSetupForm::ReplaceServerRow()
{
    if (const int row = SelectedServerRow(); row >= 0) {
        FServers[row] = TypedServer();
        ShowServerRows(row);
    }
}

void TServerSetupForm::DeleteServerRow()
{
    if (const int row = SelectedServerRow(); row >= 0) {
        FServers.erase(FServers.begin() + row);
        // Unlike the channel list, no neighbour is selected afterwards. The entry boxes keep their
        // text, so an address just deleted can be changed there and added again.
        ShowServerRows(-1);
    }
}

void TServerSetupForm::MoveServerRow(TMoveDirection direction)
{
    if (const int target = MoveRow(FServers, SelectedServerRow(), direction); target >= 0)
        ShowServerRows(target);
}

void TServerSetupForm::UpdateServerButtons()
{
    const bool selected = SelectedServerRow() >= 0;
    const TServerAddress typed = TypedServer();
    // Add and Replace depend on the typed address compared with the whole list, so that decision
    // is left to ServerRowButtons. Delete and the arrows need only the selection and the row
    // count.
    const TServerRowButtons buttons = ServerRowButtons(FServers, typed.Host, typed.Port, selected);
    FReplaceServer->setEnabled(buttons.Replace);
    FAddServer->setEnabled(buttons.Add);
    FDeleteServer->setEnabled(selected);
    FServerUp->setEnabled(selected && FServers.size() >= 2);
    FServerDown->setEnabled(selected && FServers.size() >= 2);
}

} // namespace ombrel
