/*
 * Edits one IRC channel's topic, modes and saved settings in a two-page dialog. The mode text line
 * on the first page is the master copy: Mode, Key, PassWord and Modes are read from it, not from
 * the boxes of the second page. Typing in it refills the boxes through ModeSettingsOf, and
 * changing a box rebuilds the text through ModeTextOf, with FShowingMode keeping the two from
 * chasing each other. FHasOp and the letter t together decide whether the topic is locked. A
 * caller fills the dialog with the setters or LoadFrom, runs Execute, then reads the getters or
 * calls SaveTo.
 */
#include "ui/FTopicMode.h"

#include "irc/ZavAVEText.h"
#include "settings/CConnect.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"
#include "ui/ChannelChoices.h"
#include "ui/NamedWidget.h"
#include "ui/UiHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ombrel {

namespace {

// Shared by the spin box range and the clamp in ModeSettingsOf, so a parsed limit is a value the
// box can show.
constexpr int MaxUserLimit = 99999;

// One NextToken step on the host-code-page form the tokenizer works on.
WideString TakeToken(AnsiString& rest)
{
    AnsiString token;
    // NextToken also cuts the token off rest, so repeated calls on the same string walk through
    // the letters and then the arguments.
    NextToken(rest, token);
    return FromHostBytes(token);
}

int LimitOf(const WideString& text)
{
    // Trimmed because the limit may be the whole remainder of the text and not a single token.
    return ParseIntDef(Trim(text), -1);
}

WideString UpToComma(const AnsiString& rest)
{
    // Without a comma, find gives npos and substr returns the whole rest.
    return FromHostBytes(rest.substr(0, rest.find(',')));
}

bool Has(const WideString& token, char16_t letter)
{
    return token.find(letter) != WideString::npos;
}

} // namespace

WideString ModeToken(const WideString& modeText)
{
    AnsiString rest = ToHostBytes(modeText);
    return TakeToken(rest);
}

WideString ModeRemainder(const WideString& modeText)
{
    AnsiString rest = ToHostBytes(modeText);
    TakeToken(rest);
    return FromHostBytes(rest);
}

// Arguments follow the order of their letters, so the positions of l and k decide which comes
// first. "lk 20 abc" and "kl abc 20" both give limit 20 and key "abc".
TModeArguments ModeArgumentsOf(const WideString& modeText, bool limitTicked)
{
    AnsiString rest = ToHostBytes(modeText);
    const WideString token = TakeToken(rest);
    const std::size_t limitAt = token.find(u'l');
    const std::size_t keyAt = token.find(u'k');
    TModeArguments arguments;
    if (limitAt != WideString::npos && keyAt != WideString::npos) {
        if (limitAt < keyAt) {
            arguments.Limit = LimitOf(TakeToken(rest));
            // A key that comes last is the whole rest up to a comma, so it may hold spaces; a key
            // before the limit is one token, as the limit has to be found after it.
            arguments.Key = UpToComma(rest);
        } else {
            arguments.Key = TakeToken(rest);
            arguments.Limit = LimitOf(FromHostBytes(rest));
        }
    } else if (keyAt != WideString::npos) {
        arguments.Key = UpToComma(rest);
    } else if (limitTicked) {
        // Without a k the caller's tick decides, not the letter l: "nl 20" gives 20 when ticked
        // and leaves -1 when not. The key stays empty here.
        arguments.Limit = LimitOf(TakeToken(rest));
    }
    return arguments;
}

TModeSettings ModeSettingsOf(const WideString& modeText)
{
    const WideString token = ModeToken(modeText);
    TModeSettings settings;
    // The level is also the index in FPublicLevel. When both letters are present, s wins over p.
    settings.PublicLevel = Has(token, u's') ? 2 : Has(token, u'p') ? 1 : 0;
    settings.InviteOnly = Has(token, u'i');
    settings.NoOutsideMessages = Has(token, u'n');
    settings.TopicByOpsOnly = Has(token, u't');
    settings.Moderated = Has(token, u'm');
    settings.HasLimit = Has(token, u'l');
    settings.HasKey = Has(token, u'k');
    // The limit and key are shown too, so that changing one box keeps them in the text.
    const TModeArguments arguments = ModeArgumentsOf(modeText, settings.HasLimit);
    // A missing or unreadable limit arrives as -1 and becomes 0, which ModeTextOf treats as no
    // limit.
    settings.Limit = settings.HasLimit ? std::clamp(arguments.Limit, 0, MaxUserLimit) : 0;
    settings.Key = arguments.Key;
    return settings;
}

// Writes l before k and the limit before the key, an order ModeArgumentsOf can read back. Level 2,
// invite only, limit 20 and key "abc" give "silk 20 abc".
WideString ModeTextOf(const TModeSettings& settings)
{
    WideString token;
    if (settings.PublicLevel == 1)
        token += u'p';
    else if (settings.PublicLevel == 2)
        token += u's';
    const std::pair<bool, char16_t> flags[] = {{settings.InviteOnly, u'i'},
                                               {settings.NoOutsideMessages, u'n'},
                                               {settings.TopicByOpsOnly, u't'},
                                               {settings.Moderated, u'm'}};
    for (const auto& [on, letter] : flags) {
        if (on)
            token += letter;
    }
    WideString arguments;
    // The letter l is written only together with a positive number, so ticking the limit box while
    // the spin box is at 0 adds nothing to the text yet.
    if (settings.HasLimit && settings.Limit > 0) {
        token += u'l';
        arguments = IntToWide(settings.Limit);
    }
    // An empty key still writes its letter, so the text shows k as soon as the box is ticked and
    // the argument follows once a key is typed.
    if (settings.HasKey) {
        token += u'k';
        if (!settings.Key.empty())
            arguments += (arguments.empty() ? u"" : u" ") + settings.Key;
    }
    return arguments.empty() ? token : token + u" " + arguments;
}

WideString SavedModeText(const WideString& defaultMode, const WideString& key)
{
    if (key.empty())
        return defaultMode;
    // Going through the settings keeps k single when the saved mode already has one: both "+nt"
    // and "+ntk" with key "abc" give "+ntk abc".
    TModeSettings settings = ModeSettingsOf(defaultMode);
    settings.HasKey = true;
    settings.Key = key;
    const WideString text = ModeTextOf(settings);
    // ModeTextOf writes no sign, so a leading plus is put back here.
    return defaultMode.starts_with(u'+') ? u"+" + text : text;
}

// Encodes the topic to measure it, because bytes and characters differ: "あ" is one character but
// three bytes in UTF-8. useUTF8 matters only when the code page is the host default.
int TopicByteCount(const WideString& topic, int asciiCode, bool useUTF8)
{
    const bool utf8 = asciiCode == cpUTF8 || (asciiCode == cpHostDefault && useUTF8);
    return static_cast<int>(utf8 ? EncodeUTF8(topic).size() : EncodeText(cpJIS, topic).size());
}

TTopicModeDialog::TTopicModeDialog(QWidget* parent) : QDialog(parent), FModes(std::make_unique<TIRCChannelMode>())
{
    setWindowTitle(QStringLiteral("チャンネルの設定"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(NewNamed<QLabel>("Label1", QStringLiteral("サーバー")), 0, 0);
    FServerName = Named(NewPlainLabel(), "Label2");
    top->addWidget(FServerName, 0, 1, 1, 2);
    top->addWidget(NewNamed<QLabel>("Label3", QStringLiteral("チャンネル")), 1, 0);
    FChannelLabel = Named(NewPlainLabel(), "Label4");
    top->addWidget(FChannelLabel, 1, 1);
    FChannelEdit = NewNamed<QLineEdit>("Edit3");
    FChannelEdit->setVisible(false);
    top->addWidget(FChannelEdit, 1, 2);
    top->setColumnStretch(2, 1);
    layout->addLayout(top);
    FPages = NewNamed<QTabWidget>("PageControl1");
    // The basic page has to be built first: it creates FModeText, which the slots connected by the
    // mode page read and write.
    FPages->addTab(NewBasicPage(), QStringLiteral("基本設定"));
    FPages->addTab(NewModePage(), QStringLiteral("モードの設定"));
    layout->addWidget(FPages);
    const TDialogButtons buttons =
        AddDialogButtons(layout, QStringLiteral("OK"), "Button1", QStringLiteral("キャンセル"), "Button2");

    FollowChannelPrefix(FChannelEdit, FChannelLabel);
    connect(FTopic, &QLineEdit::textChanged, this, &TTopicModeDialog::UpdateTopicSize);
    // textEdited fires for typing only, not for setText, so the text written by
    // ModeControlsChanged does not come back here and refill the boxes.
    connect(FModeText, &QLineEdit::textEdited, this, &TTopicModeDialog::ModeTextEdited);
    // ApplyHasOp disables the mode page while the topic is locked; the button then does nothing.
    connect(FModeButton, &QToolButton::clicked, this, [this] {
        if (FPages->isTabEnabled(1))
            FPages->setCurrentIndex(1);
    });
    connect(FResisted, &QCheckBox::toggled, FChannelSettings, &QWidget::setVisible);
    // The byte count depends on the encoding, so a new code page can change whether the topic
    // still fits.
    connect(FCodes, &QComboBox::currentIndexChanged, this, &TTopicModeDialog::UpdateTopicSize);
    // UpdateTopicSize uses FConfirm, so it must be set before the first call below and before
    // anything can change the topic or the code page.
    FConfirm = buttons.Confirm;
    connect(buttons.Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateTopicSize();
}

TTopicModeDialog::~TTopicModeDialog() = default;

QWidget* TTopicModeDialog::NewBasicPage()
{
    auto* page = NewNamed<QWidget>("TabSheet1");
    auto* layout = new QVBoxLayout(page);
    auto* topicGroup = new QGroupBox(QStringLiteral("トピック"));
    auto* topicRow = new QHBoxLayout(topicGroup);
    FTopic = NewNamed<QLineEdit>("Edit1");
    FTopic->setMinimumWidth(260);
    topicRow->addWidget(FTopic, 1);
    topicRow->addWidget(NewNamed<QLabel>("Label5", QStringLiteral("現在")));
    FTopicSize = NewNamed<QLabel>("Label6");
    // Reserves room for two four-digit numbers, so the topic field does not change width as the
    // count grows while typing.
    FTopicSize->setMinimumWidth(FTopicSize->fontMetrics().horizontalAdvance(QStringLiteral("9999/9999文字")));
    topicRow->addWidget(FTopicSize);
    layout->addWidget(topicGroup);
    auto* modeGroup = new QGroupBox(QStringLiteral("モード"));
    auto* modeRow = new QHBoxLayout(modeGroup);
    FModeText = NewNamed<QLineEdit>("EE1");
    modeRow->addWidget(FModeText, 1);
    FModeButton = NewNamed<QToolButton>("EE1Button");
    FModeButton->setText(QStringLiteral("..."));
    modeRow->addWidget(FModeButton);
    layout->addWidget(modeGroup);
    FResisted = NewNamed<QCheckBox>("CheckBox10", QStringLiteral("チャンネルを登録する"));
    layout->addWidget(FResisted);
    FChannelSettings = NewNamed<QGroupBox>("GroupBox3", QStringLiteral("チャンネルの設定"));
    auto* settings = new QVBoxLayout(FChannelSettings);
    FAutoConnect = NewNamed<QCheckBox>("CheckBox9", QStringLiteral("自動的に接続する"));
    settings->addWidget(FAutoConnect);
    FSaveLog = NewNamed<QCheckBox>("CheckBox7", QStringLiteral("ログを取る"));
    settings->addWidget(FSaveLog);
    FGetCallInfo = NewNamed<QCheckBox>("CheckBox8", QStringLiteral("呼び出しに応答する"));
    settings->addWidget(FGetCallInfo);
    // toggled fires only on a change, so the group has to start hidden to match the unticked box.
    FChannelSettings->setVisible(false);
    layout->addWidget(FChannelSettings);
    layout->addStretch();
    return page;
}

// Every mode box shares one slot, which rebuilds the whole text from all controls and does not
// patch single letters.
QCheckBox* TTopicModeDialog::AddModeBox(const QString& caption, const char* objectName)
{
    auto* box = NewNamed<QCheckBox>(objectName, caption);
    connect(box, &QCheckBox::toggled, this, &TTopicModeDialog::ModeControlsChanged);
    return box;
}

QWidget* TTopicModeDialog::NewModePage()
{
    auto* page = NewNamed<QWidget>("TabSheet2");
    auto* grid = new QGridLayout(page);
    grid->addWidget(NewNamed<QLabel>("Label7", QStringLiteral("公開レベル")), 0, 0);
    FPublicLevel = NewNamed<QComboBox>("ComboBox1");
    // The order of the items is the meaning of PublicLevel: 0 writes no letter, 1 writes p, 2
    // writes s.
    FPublicLevel->addItems(
        {QStringLiteral("誰にでも公開する"), QStringLiteral("非参加者には*で表示する"), QStringLiteral("公開しない")});
    grid->addWidget(FPublicLevel, 0, 1, 1, 3);
    FInviteOnly = AddModeBox(QStringLiteral("招待者のみ参加可能にする"), "CheckBox1");
    grid->addWidget(FInviteOnly, 1, 0, 1, 4);
    FNoOutside = AddModeBox(QStringLiteral("外部からのチャンネル外への発言を禁止する"), "CheckBox3");
    grid->addWidget(FNoOutside, 2, 0, 1, 4);
    FTopicByOps = AddModeBox(QStringLiteral("★のない人がトピックを変更できないようにする"), "CheckBox2");
    grid->addWidget(FTopicByOps, 3, 0, 1, 4);
    FModerated = AddModeBox(QStringLiteral("★のない人が発言できないようにする"), "CheckBox4");
    grid->addWidget(FModerated, 4, 0, 1, 4);
    FHasLimit = AddModeBox(QStringLiteral("参加者の上限："), "CheckBox5");
    grid->addWidget(FHasLimit, 5, 0);
    FLimit = NewNamed<QSpinBox>("DSE1");
    FLimit->setRange(0, MaxUserLimit);
    grid->addWidget(FLimit, 5, 1);
    grid->addWidget(NewNamed<QLabel>("Label8", QStringLiteral("人")), 5, 2);
    FHasKey = AddModeBox(QStringLiteral("パスワード："), "CheckBox6");
    grid->addWidget(FHasKey, 6, 0);
    FKey = NewNamed<QLineEdit>("Edit2");
    grid->addWidget(FKey, 6, 1, 1, 3);
    grid->addWidget(NewNamed<QLabel>("Label9", QStringLiteral("文字コード")), 7, 0);
    FCodes = NewNamed<QComboBox>("ComboBox2");
    FillCodePageChoices(FCodes, QStringLiteral("自動選択"));
    grid->addWidget(FCodes, 7, 1, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(8, 1);
    // Connected only after the items are added and all controls exist. Adding the first item
    // changes the current index, and the slot would then read boxes that were not yet created.
    connect(FPublicLevel, &QComboBox::currentIndexChanged, this, &TTopicModeDialog::ModeControlsChanged);
    connect(FLimit, &QSpinBox::valueChanged, this, &TTopicModeDialog::ModeControlsChanged);
    connect(FKey, &QLineEdit::textChanged, this, &TTopicModeDialog::ModeControlsChanged);
    return page;
}

void TTopicModeDialog::ShowModeSettings(const TModeSettings& settings)
{
    // Each setter below can fire ModeControlsChanged. Without the flag, the first one would
    // rewrite the mode text from a mix of new and old control values.
    FShowingMode = true;
    FPublicLevel->setCurrentIndex(settings.PublicLevel);
    FInviteOnly->setChecked(settings.InviteOnly);
    FNoOutside->setChecked(settings.NoOutsideMessages);
    FTopicByOps->setChecked(settings.TopicByOpsOnly);
    FModerated->setChecked(settings.Moderated);
    FHasLimit->setChecked(settings.HasLimit);
    FLimit->setValue(settings.Limit);
    FHasKey->setChecked(settings.HasKey);
    FKey->setText(ToQString(settings.Key));
    FShowingMode = false;
}

TModeSettings TTopicModeDialog::ShownModeSettings() const
{
    TModeSettings settings;
    settings.PublicLevel = FPublicLevel->currentIndex();
    settings.InviteOnly = FInviteOnly->isChecked();
    settings.NoOutsideMessages = FNoOutside->isChecked();
    settings.TopicByOpsOnly = FTopicByOps->isChecked();
    settings.Moderated = FModerated->isChecked();
    settings.HasLimit = FHasLimit->isChecked();
    settings.Limit = FLimit->value();
    settings.HasKey = FHasKey->isChecked();
    settings.Key = ToWide(FKey->text());
    return settings;
}

// Refills the boxes but leaves the text as typed, so an unfinished entry is not rewritten under
// the cursor.
void TTopicModeDialog::ModeTextEdited()
{
    ShowModeSettings(ModeSettingsOf(ToWide(FModeText->text())));
}

// Replaces the whole text with what the controls show. Without operator rights the text is
// read-only, and a changed box leaves it alone.
void TTopicModeDialog::ModeControlsChanged()
{
    if (FShowingMode || FModeText->isReadOnly())
        return;
    FModeText->setText(ToQString(ModeTextOf(ShownModeSettings())));
}

// Only SetHasOp and SetMode can change the answer: an operator is never locked out, and without
// operator rights neither the user nor the boxes can alter the mode text. Both setters therefore
// end in ApplyHasOp.
bool TTopicModeDialog::TopicLocked() const
{
    return !FHasOp && Has(ModeToken(ToWide(FModeText->text())), u't');
}

void TTopicModeDialog::UpdateTopicSize()
{
    // A locked topic cannot be edited, so its length must not keep the user from confirming the
    // other settings.
    if (TopicLocked()) {
        FTopicSize->setText(QStringLiteral("変更不可"));
        FConfirm->setEnabled(true);
        return;
    }
    const int size = TopicByteCount(Topic(), AsciiCode(), FUseUTF8);
    // "size/limit" keeps the label as short as the size alone was.
    FTopicSize->setText(FTopicLimit > 0 ? QStringLiteral("%1/%2文字").arg(size).arg(FTopicLimit)
                                        : QString::number(size) + QStringLiteral("文字"));
    // The server would cut a longer topic short, so it is not sent.
    const bool tooLong = FTopicLimit > 0 && size > FTopicLimit;
    // A topic of exactly the limit passes: with a limit of 390, 390 bytes can be confirmed and 391
    // cannot.
    FConfirm->setEnabled(!tooLong);
    FConfirm->setToolTip(tooLong ? QStringLiteral("トピックが長すぎます。%1文字までにしてください。").arg(FTopicLimit)
                                 : QString());
}

void TTopicModeDialog::SetTopicLimit(int bytes)
{
    FTopicLimit = bytes;
    UpdateTopicSize();
}

// Works from the current right and mode text together, so SetHasOp and SetMode may be called in
// either order. It also returns to the first page, since the mode page may just have been
// disabled.
void TTopicModeDialog::ApplyHasOp()
{
    const bool locked = TopicLocked();
    FTopic->setReadOnly(locked);
    FPages->setTabEnabled(1, !locked);
    FModeText->setReadOnly(!FHasOp);
    UpdateTopicSize();
    FPages->setCurrentIndex(0);
}

WideString TTopicModeDialog::Topic() const
{
    return ToWide(FTopic->text());
}

void TTopicModeDialog::SetTopic(const WideString& value)
{
    // setText fires textChanged, which updates the size label and the OK button.
    FTopic->setText(ToQString(value));
}

WideString TTopicModeDialog::Mode() const
{
    return ModeToken(ToWide(FModeText->text()));
}

void TTopicModeDialog::SetMode(const WideString& value)
{
    // The text stays exactly as given until a control changes. setText does not fire textEdited,
    // so the boxes are filled explicitly on the next line.
    FModeText->setText(ToQString(value));
    ShowModeSettings(ModeSettingsOf(value));
    ApplyHasOp();
}

WideString TTopicModeDialog::Key() const
{
    return ModeRemainder(ToWide(FModeText->text()));
}

// Refreshes the dialog's own object from the text on each call and returns a reference to it. The
// reference lives as long as the dialog, and the next call overwrites what it shows.
TIRCChannelMode& TTopicModeDialog::Modes()
{
    FModes->SetText(ToWide(FModeText->text()));
    return *FModes;
}

void TTopicModeDialog::SetModes(const TIRCChannelMode& value)
{
    SetMode(value.Text());
}

WideString TTopicModeDialog::PassWord() const
{
    // Just the key, where Key gives all arguments: for "lk 20 abc" this is "abc". The limit box
    // has no effect on it, being consulted only when the text has no k.
    return ModeArgumentsOf(ToWide(FModeText->text()), FHasLimit->isChecked()).Key;
}

int TTopicModeDialog::UserLimit() const
{
    return ModeArgumentsOf(ToWide(FModeText->text()), FHasLimit->isChecked()).Limit;
}

WideString TTopicModeDialog::ServerName() const
{
    return ToWide(FServerName->text());
}

void TTopicModeDialog::SetServerName(const WideString& value)
{
    FServerName->setText(ToQString(value));
}

WideString TTopicModeDialog::Channel() const
{
    // While the name is editable, the label holds the prefix and the edit the rest; otherwise the
    // label holds the full name.
    return ToWide(FChannelNameEditable ? FChannelLabel->text() + FChannelEdit->text() : FChannelLabel->text());
}

void TTopicModeDialog::SetChannel(const WideString& value)
{
    if (FChannelNameEditable) {
        FChannelEdit->setText(ToQString(value));
        // Set after the edit, so the prefix taken from value is the one that stays.
        FChannelLabel->setText(ToQString(ChannelPrefixFor(value)));
    } else {
        FChannelLabel->setText(ToQString(value));
    }
}

void TTopicModeDialog::SetChannelNameEditable(bool value)
{
    // The whole name moves, so switching back and forth keeps a typed name and its prefix.
    const WideString name = Channel();
    // Channel and SetChannel both go by this flag, so the name is read under the old value above
    // and written under the new one below.
    FChannelNameEditable = value;
    FChannelEdit->setVisible(value);
    SetChannel(name);
}

void TTopicModeDialog::SetHasOp(bool value)
{
    FHasOp = value;
    ApplyHasOp();
}

void TTopicModeDialog::SetUseUTF8(bool value)
{
    FUseUTF8 = value;
    UpdateTopicSize();
}

int TTopicModeDialog::AsciiCode() const
{
    return ChosenCodePage(FCodes);
}

void TTopicModeDialog::SetAsciiCode(int value)
{
    ChooseCodePage(FCodes, value);
}

bool TTopicModeDialog::Connecting() const
{
    return !FCodes->isEnabled();
}

void TTopicModeDialog::SetConnecting(bool value)
{
    // This stops the user only; the chosen code page is still read by AsciiCode and still counts
    // for the topic size.
    FCodes->setEnabled(!value);
}

bool TTopicModeDialog::SaveLog() const
{
    return FSaveLog->isChecked();
}

void TTopicModeDialog::SetSaveLog(bool value)
{
    FSaveLog->setChecked(value);
}

bool TTopicModeDialog::GetCallInfo() const
{
    return FGetCallInfo->isChecked();
}

void TTopicModeDialog::SetGetCallInfo(bool value)
{
    FGetCallInfo->setChecked(value);
}

bool TTopicModeDialog::AutoConnect() const
{
    return FAutoConnect->isChecked();
}

void TTopicModeDialog::SetAutoConnect(bool value)
{
    FAutoConnect->setChecked(value);
}

bool TTopicModeDialog::Resisted() const
{
    return FResisted->isChecked();
}

void TTopicModeDialog::SetResisted(bool value)
{
    // A change of the tick also shows or hides the channel settings group, through toggled.
    FResisted->setChecked(value);
}

bool TTopicModeDialog::CanDelete() const
{
    // isHidden follows the box's own visibility setting. isVisible would also be false once the
    // dialog is closed or the other page is in front, which is when callers may ask.
    return !FResisted->isHidden();
}

void TTopicModeDialog::SetCanDelete(bool value)
{
    // Hides the box only: its tick, and the settings group that depends on it, stay as they are.
    FResisted->setVisible(value);
}

// The controls keep their contents after closing, so the getters work afterwards. After a cancel
// they still hold the unconfirmed edits, so callers should go by the result.
bool TTopicModeDialog::Execute()
{
    const bool accepted = exec() == QDialog::Accepted;
    // The limit is the joined channel's server's; the next use of the dialog sets its own or has none.
    SetTopicLimit(0);
    return accepted;
}

// The mode text is split over two fields: "ntk abc" is stored as default mode "ntk" and password
// "abc", which LoadFrom joins again. The registration tick is not consulted here.
void TTopicModeDialog::SaveTo(TIRCConnectChannel& channel) const
{
    channel.SetName(ToHostBytes(Channel()));
    channel.SetPassWord(ToHostBytes(PassWord()));
    channel.SetAutoConnect(AutoConnect());
    channel.SetLogged(SaveLog());
    channel.SetDefaultTopic(ToHostBytes(Topic()));
    channel.SetDefaultMode(ToHostBytes(Mode()));
    channel.SetCheckCall(GetCallInfo());
    channel.SetCodepage(AsciiCode());
}

void TTopicModeDialog::LoadFrom(const TIRCConnectChannel& channel)
{
    SetChannel(FromHostBytes(channel.Name()));
    // SetMode also works out the topic lock from the loaded letters and the current FHasOp, which
    // loading does not change.
    SetMode(SavedModeText(FromHostBytes(channel.DefaultMode()), FromHostBytes(channel.PassWord())));
    SetTopic(FromHostBytes(channel.DefaultTopic()));
    SetAsciiCode(channel.Codepage());
    SetAutoConnect(channel.AutoConnect());
    SetSaveLog(channel.Logged());
    SetGetCallInfo(channel.CheckCall());
}

} // namespace ombrel
