/*
 * Shows what a whois query returned about one nick and lets the user ask for more or join a
 * channel. SetTarget names the nick, ShowReply sends each coded reply to its panel, and
 * ShowChannels adds the channel rows. Code 318 brings the window up. Code 311 empties the channel
 * list, so channels have to be added after it. Requests leave through OnCallCTCP, and the
 * functions before the class turn raw numbers into the texts shown.
 */
#include "ui/FWhois.h"

#include "irc/ZavAVE.h"
#include "irc/ZavAVEText.h"
#include "text/TextHelpers.h"
#include "ui/NamedWidget.h"
#include "ui/UiHelpers.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace ombrel {

namespace {

constexpr std::int64_t JapanOffset = 9 * 3600;
constexpr std::int64_t LastSignOn = 253402300799; // 9999-12-31 23:59:59
constexpr double UnixEpochDays = 25569.0;         // 1970-01-01 as a day count from 1899-12-30
constexpr double MsecsPerDay = 86400000.0;
// Keeps the rounded lag far inside the range of a 64-bit integer; see LagText.
constexpr double MaxLagMsecs = 1e15;

const QString NotAsked = QStringLiteral("クリックすると情報を取得します");

// A value panel for text from outside: a single plain border, never markup.
QLabel* AddPanel(QGridLayout* grid, const QString& caption, const char* objectName)
{
    QLabel* panel = Named(NewPlainLabel(), objectName);
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setMinimumWidth(180);
    panel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Even an empty grid reports one row, so the panels start at row 1 and each call takes the
    // next row.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(caption), row, 0);
    grid->addWidget(panel, row, 1);
    return panel;
}

QGridLayout* AddGroup(QVBoxLayout* layout, const QString& title)
{
    auto* group = new QGroupBox(title);
    layout->addWidget(group);
    return new QGridLayout(group);
}

// The n-th blank-separated word (from 1), empty when there are fewer.
WideString WordAt(WideString text, int n)
{
    // Each pass takes one word off the front of the by-value copy, so the caller's text stays
    // whole: n = 2 on "a b c" leaves "b" here.
    WideString word;
    for (int i = 0; i < n; ++i)
        SplitWord(text, word);
    return word;
}

// Qt's long time formats name the zone; the time shown is Japan time whatever the zone.
QString WithoutZone(const QString& format)
{
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        // Text in single quotes is literal in a Qt format, so a 't' there is kept. Outside quotes
        // "HH:mm:ss t" loses the 't', and trimming then removes the blank before it.
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't')
            result += c;
    }
    return result.trimmed();
}

// Where Name goes in a list kept in the system's order (ignoring letter case), after equal names.
int SortedRow(const QListWidget* list, const WideString& name)
{
    int row = 0;
    // Stops at the first greater name, so the rows must already be in order; adding rows in any
    // other way would break this. With rows "a", "B", "c" the name "b" passes "B" as equal and
    // gets row 2.
    while (row < list->count() && CompareText(ToWide(list->item(row)->text()), name) <= 0)
        ++row;
    return row;
}

// A caption shown as it came, without Qt's mnemonic marks.
QString Caption(const WideString& text)
{
    // "A&B" becomes "A&&B", which a button draws as "A&B"; a single mark would vanish and
    // underline the next letter.
    return ToQString(text).replace(QStringLiteral("&"), QStringLiteral("&&"));
}

} // namespace

WideString IdleTimeText(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(seconds, 0);
    WideString text;
    // Each remainder drops the larger units before dividing: 93784 gives 1 day, 7384 / 3600 = 2
    // hours and 184 / 60 = 3 minutes, with 4 seconds left for the last line.
    const std::pair<std::int64_t, const char16_t*> parts[] = {
        {seconds / 86400, u"日"}, {seconds % 86400 / 3600, u"時間"}, {seconds % 3600 / 60, u"分"}};
    for (const auto& [count, unit] : parts) {
        if (count > 0)
            text += IntToWide(count) + unit;
    }
    // Seconds are added even when zero, so the text is not empty and 3600 reads "1時間0秒".
    return text + IntToWide(seconds % 60) + u"秒";
}

WideString SignOnTimeText(std::int64_t seconds, const QLocale& locale)
{
    // ShowIdle passes 0 when it has no readable number, which ends here as an empty text. The
    // range is checked before the offset is added, so an extreme value cannot overflow the sum.
    if (seconds < 1 || seconds > LastSignOn)
        return {};
    // Shifting the seconds and calling the result UTC gives Japan's clock without using the host's
    // zone: 1 shows as 09:00:01 on 1970-01-01.
    const QDateTime japan = QDateTime::fromSecsSinceEpoch(seconds + JapanOffset, Qt::UTC);
    const QString format =
        locale.dateFormat(QLocale::ShortFormat) + u' ' + WithoutZone(locale.timeFormat(QLocale::LongFormat));
    return ToWide(locale.toString(japan, format));
}

double DayCountOf(std::int64_t msecsSinceEpoch)
{
    // 0 gives 25569.0, and 43200000, half a day, gives 25569.5.
    return static_cast<double>(msecsSinceEpoch) / MsecsPerDay + UnixEpochDays;
}

WideString DayCountText(double days)
{
    // Present dates use five digits before the point, so 15 significant digits leave ten after it.
    // That is a step of under 0.01 msec, fine enough for the lag. The decimal point is the same in
    // every locale, as LagText expects.
    return ToWide(QString::number(days, 'g', 15));
}

WideString LagText(const WideString& sent, double now)
{
    bool ok = false;
    double days = QLocale::c().toDouble(ToQString(Trim(sent)), &ok);
    // Falling back to now makes the difference zero, so an unreadable reply shows "0msec.".
    if (!ok || !std::isfinite(days))
        days = now;
    // The absolute value keeps the lag from going negative when the clock was set back meanwhile.
    // A difference of 0.001 day gives 86400 msec. A finite but huge number in the reply is cut to
    // MaxLagMsecs, since llround has no defined result beyond its range.
    const double msecs = std::min(std::fabs(now - days) * MsecsPerDay, MaxLagMsecs);
    return IntToWide(std::llround(msecs)) + u"msec.";
}

TWhoisForm::TWhoisForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QString());
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    FServerName = AddPanel(top, QStringLiteral("サーバー"), "Panel1");
    FNick = AddPanel(top, QStringLiteral("ニックネーム"), "Panel2");
    AddPanel(top, QStringLiteral("不在メッセージ"), "Panel9");
    layout->addLayout(top);

    auto* channels = new QGroupBox(QStringLiteral("接続中のIRCチャンネル"));
    auto* channelRow = new QHBoxLayout(channels);
    FChannels = NewNamed<QListWidget>("ListBox1");
    FChannels->setMaximumHeight(90);
    channelRow->addWidget(FChannels, 1);
    auto* join = NewNamed<QPushButton>("Button1", QStringLiteral("入ってみる"));
    channelRow->addWidget(join, 0, Qt::AlignTop);
    layout->addWidget(channels);

    QGridLayout* names = AddGroup(layout, QStringLiteral("名前"));
    FUserName = AddPanel(names, QStringLiteral("ユーザー名"), "Panel3");
    FHost = AddPanel(names, QStringLiteral("ホスト名"), "Panel4");
    FRealName = AddPanel(names, QStringLiteral("本当の名前"), "Panel5");
    QGridLayout* link = AddGroup(layout, QStringLiteral("接続先"));
    FServer = AddPanel(link, QStringLiteral("繋いでいるIRCサーバー："), "Panel6");
    FSignOn = AddPanel(link, QStringLiteral("接続日時"), "Panel7");
    FIdle = AddPanel(link, QStringLiteral("無反応時間"), "Panel8");
    QGridLayout* other = AddGroup(layout, QStringLiteral("その他の情報"));
    FVersion = NewNamed<QPushButton>("Button3", NotAsked);
    other->addWidget(new QLabel(QStringLiteral("使っているIRCクライアント")), 0, 0);
    other->addWidget(FVersion, 0, 1);
    FLag = NewNamed<QPushButton>("Button4", NotAsked);
    other->addWidget(new QLabel(QStringLiteral("あなたとのタイムラグ")), 1, 0);
    other->addWidget(FLag, 1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* close = AddButton(buttons, QStringLiteral("閉じる"), "Button2");
    layout->addLayout(buttons);

    connect(join, &QPushButton::clicked, this, &TWhoisForm::JoinClick);
    // OnCallCTCP may be unset, and calling an empty std::function throws, hence the test before
    // each request.
    connect(FVersion, &QPushButton::clicked, this, [this] {
        if (OnCallCTCP)
            OnCallCTCP(this, u"VERSION", WideString());
    });
    // The send time travels inside the request, so the window stores no start time: ShowReply
    // subtracts the number that comes back from the clock at that moment.
    connect(FLag, &QPushButton::clicked, this, [this] {
        if (OnCallCTCP)
            OnCallCTCP(this, u"PING", DayCountText(DayCountOf(QDateTime::currentMSecsSinceEpoch())));
    });
    // Hiding keeps the window and its values, so SetTarget with the same pair finds them still
    // there.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
}

WideString TWhoisForm::ServerName() const
{
    return ToWide(FServerName->text());
}

WideString TWhoisForm::UserNick() const
{
    return ToWide(FNick->text());
}

void TWhoisForm::SetTarget(int serverID, const WideString& serverName, const WideString& nick)
{
    // The two top labels are the store for the target's names, and the comparison reads them back
    // from there.
    if (serverName == ServerName() && nick == UserNick())
        return;
    FServerID = serverID;
    FServerName->setText(ToQString(serverName));
    FNick->setText(ToQString(nick));
    // Everything collected belongs to the old nick, so the panels, both buttons and the channel
    // list are reset together; a value left behind would appear to describe the new one.
    for (QLabel* panel : {FUserName, FHost, FRealName, FServer, FSignOn, FIdle})
        panel->clear();
    FVersion->setText(NotAsked);
    FLag->setText(NotAsked);
    FChannels->clear();
}

void TWhoisForm::ShowReply(int code, const WideString& text)
{
    // The CTCP codes are negative, so they cannot collide with the server's numeric replies. Codes
    // not listed change nothing.
    switch (code) {
    case 311:
        ShowUser(text);
        break;
    case 312:
        FServer->setText(ToQString(WordAt(text, 1)));
        break;
    case 317:
        ShowIdle(text);
        break;
    case 318:
        // In IRC 318 ends a whois answer, so the window appears after the replies before it have
        // filled the panels.
        show();
        break;
    case VersionReplyCode:
        FVersion->setText(Caption(text));
        break;
    case PingReplyCode:
        FLag->setText(ToQString(LagText(text, DayCountOf(QDateTime::currentMSecsSinceEpoch()))));
        break;
    default:
        break;
    }
}

void TWhoisForm::ShowUser(const WideString& text)
{
    // ShowChannels only adds rows, so without this a second whois of the same nick would list its
    // channels twice.
    FChannels->clear();
    WideString realName = text;
    WideString address;
    SplitWord(realName, address);
    // For the address "n!user@host" bang is 1, userStart 2 and at 6, giving "user" and "host".
    // Without '!' the user name starts at 0; without '@' the rest is all user name and the host is
    // empty. The search for '@' begins after '!', so an earlier one is not taken as the separator.
    const std::size_t bang = address.find(u'!');
    const std::size_t userStart = bang == WideString::npos ? 0 : bang + 1;
    const std::size_t at = address.find(u'@', userStart);
    FUserName->setText(
        ToQString(address.substr(userStart, at == WideString::npos ? WideString::npos : at - userStart)));
    FHost->setText(at == WideString::npos ? QString() : ToQString(address.substr(at + 1)));
    FRealName->setText(ToQString(realName));
}

void TWhoisForm::ShowIdle(const WideString& text)
{
    // An absent number counts as 0 in both lines: the idle time then reads "0秒", while the sign-on
    // time stays empty.
    FIdle->setText(ToQString(IdleTimeText(ParseInt64(WordAt(text, 2)).value_or(0))));
    FSignOn->setText(ToQString(SignOnTimeText(ParseInt64(WordAt(text, 8)).value_or(0), QLocale())));
}

void TWhoisForm::ShowChannels(const TIRCWhoisChannelList& channels)
{
    for (int i = 0; i < channels.Count(); ++i) {
        const TIRCWhoisChannel& channel = channels.Items(i);
        auto* item = new QListWidgetItem(ToQString(channel.Name));
        // The code stays with its row because JoinClick needs it beside the name, and the sorting
        // moves rows around.
        item->setData(Qt::UserRole, channel.Code);
        FChannels->insertItem(SortedRow(FChannels, channel.Name), item);
    }
}

void TWhoisForm::JoinClick()
{
    const QListWidgetItem* item = FChannels->currentItem();
    // Qt can have a current item that is not selected, so both are tested; otherwise a channel not
    // highlighted could be joined.
    if (item == nullptr || !item->isSelected())
        return;
    WideString param = ToWide(item->text()) + u" " + IntToWide(item->data(Qt::UserRole).toInt());
    // The list shows names with their status marks, but a join needs the bare name. At most one
    // '@' and then one '+' come off the front: "@+#room 932" becomes "#room 932".
    for (char16_t status : {u'@', u'+'}) {
        if (!param.empty() && param.front() == status)
            param.erase(0, 1);
    }
    if (OnCallCTCP)
        OnCallCTCP(this, u"JOIN", param);
}

} // namespace ombrel
