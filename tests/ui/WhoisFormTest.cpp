// The whois window: a WHOIS reply sequence, the reset for another nick, the CTCP buttons, the idle-time
// format and the sign-on time in Japan time.
#include "DialogDriving.h"
#include "irc/ZavAVE.h"
#include "ui/FWhois.h"

#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace ombrel;

namespace {

// The caption Button3 and Button4 return to when the window turns to another target.
const QString NotAsked = QStringLiteral("クリックすると情報を取得します");

QString PanelText(QWidget& form, const char* name)
{
    return Child<QLabel>(form, name)->text();
}

struct TCall {
    QString Mes;
    QString Param;
};

// Collects what the window asks of the main window.
class TCallRecorder {
public:
    // The handler keeps this object's address, so the recorder must stay where it is for as long
    // as the form can call it. The tests declare it after the form and don't copy it.
    explicit TCallRecorder(TWhoisForm& form)
    {
        form.OnCallCTCP = [this](TWhoisForm*, const WideString& mes, const WideString& param) {
            Calls.push_back({QString::fromStdU16String(mes), QString::fromStdU16String(param)});
        };
    }
    std::vector<TCall> Calls;
};

// Plays a WHOIS up to, but not including, the closing 318, so a caller can still see the window
// hidden. The order matters: SetTarget clears the fields when the target changes, and 311 empties
// the channel list, so channels have to come after both.
void FillWhois(TWhoisForm& form)
{
    form.SetTarget(2, u"irc.example", u"alice");
    form.ShowReply(311, u"alice!al@pc1.example.jp Alice Liddell");
    TIRCWhoisChannelList channels;
    // The number beside each name is the code page that the join button later sends with it, here
    // "#chan 50220".
    channels.Add(u"@#chan", 50220);
    channels.Add(u"#日本", 65001);
    channels.Add(u"+#voice", 0);
    form.ShowChannels(channels);
    form.ShowReply(312, u"irc.example.net The example server");
    // 3725 seconds are 3600 + 2 * 60 + 5, shown as 1 hour, 2 minutes and 5 seconds.
    form.ShowReply(317, u"is 3725 seconds idle, Logged on at 1700000000");
}

} // namespace

class WhoisFormTest : public QObject {
    Q_OBJECT
private slots:
    void ReplySequenceFillsTheWindow();
    void SameNickKeepsAnotherResets();
    void JoinButtonDropsStatusPrefix_data();
    void JoinButtonDropsStatusPrefix();
    void VersionAndLagButtons();
    void LagText_data();
    void LagText();
    void IdleTimeFormat_data();
    void IdleTimeFormat();
    void SignOnInJapanTime_data();
    void SignOnInJapanTime();
};

void WhoisFormTest::ReplySequenceFillsTheWindow()
{
    TWhoisForm form;
    QCOMPARE(form.windowTitle(), QString());
    QVERIFY(form.windowFlags() & Qt::WindowStaysOnTopHint);
    FillWhois(form);
    QVERIFY(!form.isVisible());
    // Only this end reply brings the window up; the replies before it fill the fields while it
    // stays hidden.
    form.ShowReply(318, u"End of WHOIS list");
    QVERIFY(form.isVisible());

    QCOMPARE(form.ServerID(), 2);
    QCOMPARE(form.ServerName(), WideString(u"irc.example"));
    QCOMPARE(form.UserNick(), WideString(u"alice"));
    QCOMPARE(PanelText(form, "Panel3"), QStringLiteral("al"));
    QCOMPARE(PanelText(form, "Panel4"), QStringLiteral("pc1.example.jp"));
    QCOMPARE(PanelText(form, "Panel5"), QStringLiteral("Alice Liddell"));
    QCOMPARE(PanelText(form, "Panel6"), QStringLiteral("irc.example.net"));
    QCOMPARE(PanelText(form, "Panel8"), QStringLiteral("1時間2分5秒"));
    // The expected text comes from the same function with the default locale, so the test runs
    // under any host locale. The exact wording is checked in SignOnInJapanTime, and the next line
    // rules out two empty texts matching.
    QCOMPARE(PanelText(form, "Panel7"), QString::fromStdU16String(SignOnTimeText(1700000000, QLocale())));
    QVERIFY(!PanelText(form, "Panel7").isEmpty());
    QListWidget* list = form.Channels();
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    // By character code '#' (0x23) comes before '+' (0x2B) and '@' (0x40), so the prefix takes
    // part in the order. FillWhois adds the operator channel first, so insertion order would fail
    // here.
    QCOMPARE(names, (QStringList{"#日本", "+#voice", "@#chan"})); // sorted
    // By plain character code "#B" would come before "#a", so this pair tells the two kinds of
    // sorting apart.
    TIRCWhoisChannelList more;
    more.Add(u"#B", 0);
    more.Add(u"#a", 0);
    form.ShowChannels(more);
    QCOMPARE(list->item(0)->text(), QStringLiteral("#a")); // ignoring letter case
    QCOMPARE(list->item(1)->text(), QStringLiteral("#B"));

    // A sign-on time of 0 counts as unknown and blanks the panel instead of showing 1970. The idle
    // time in the same reply is still taken.
    form.ShowReply(317, u"is 5 seconds idle, Logged on at 0");
    QCOMPARE(PanelText(form, "Panel7"), QString());
    QCOMPARE(PanelText(form, "Panel8"), QStringLiteral("5秒"));
    form.ShowReply(311, u"alice!al@pc1 <b>Alice</b>"); // a new WHOIS starts with an empty channel list
    QCOMPARE(list->count(), 0);
    QCOMPARE(PanelText(form, "Panel5"), QStringLiteral("<b>Alice</b>"));
    QCOMPARE(Child<QLabel>(form, "Panel5")->textFormat(), Qt::PlainText); // a real name is never markup
    ClickButton(form, "Button2");
    QVERIFY(!form.isVisible());
}

void WhoisFormTest::SameNickKeepsAnotherResets()
{
    TWhoisForm form;
    FillWhois(form);
    form.ShowReply(VersionReplyCode, u"Client & Co 1.0");
    // A button takes a single '&' as the mark of a shortcut key, so the window doubles it to have
    // one shown.
    QCOMPARE(Child<QPushButton>(form, "Button3")->text(), QStringLiteral("Client && Co 1.0"));
    // Server ID, server name and nick are all unchanged, so what has been collected, the version
    // reply included, must survive.
    form.SetTarget(2, u"irc.example", u"alice");
    QCOMPARE(Child<QPushButton>(form, "Button3")->text(), QStringLiteral("Client && Co 1.0"));
    QCOMPARE(PanelText(form, "Panel3"), QStringLiteral("al"));
    QCOMPARE(form.Channels()->count(), 3);

    // The server name is the same as before; the ID and the nick differ.
    form.SetTarget(3, u"irc.example", u"bob");
    QCOMPARE(form.ServerID(), 3);
    QCOMPARE(form.UserNick(), WideString(u"bob"));
    QCOMPARE(Child<QPushButton>(form, "Button3")->text(), NotAsked);
    QCOMPARE(Child<QPushButton>(form, "Button4")->text(), NotAsked);
    for (const char* panel : {"Panel3", "Panel4", "Panel5", "Panel6", "Panel7", "Panel8"})
        QCOMPARE(PanelText(form, panel), QString());
    QCOMPARE(form.Channels()->count(), 0);

    FillWhois(form); // the same nick on another server is another target too
    // ID 2 and the nick stay as FillWhois set them and only the server name differs, which is
    // enough to clear the fields.
    form.SetTarget(2, u"irc.other", u"alice");
    QCOMPARE(PanelText(form, "Panel3"), QString());
}

// Each row pairs a list entry, as shown, with the JOIN parameter: the leading '@' or '+' goes, and
// the channel's code page follows after a space.
void WhoisFormTest::JoinButtonDropsStatusPrefix_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("param");
    QTest::newRow("operator") << "@#chan"
                              << "#chan 50220";
    QTest::newRow("voice") << "+#voice"
                           << "#voice 0";
    QTest::newRow("plain") << "#日本"
                           << "#日本 65001";
}

void WhoisFormTest::JoinButtonDropsStatusPrefix()
{
    QFETCH(QString, entry);
    QFETCH(QString, param);
    TWhoisForm form;
    TCallRecorder recorder(form);
    FillWhois(form);
    ClickButton(form, "Button1"); // nothing chosen: nothing asked
    QVERIFY(recorder.Calls.empty());
    // Looked up by the full text with its prefix, since that is what the list shows. FillWhois
    // must have added the entry, because front() needs a match.
    form.Channels()->setCurrentItem(form.Channels()->findItems(entry, Qt::MatchExactly).front());
    ClickButton(form, "Button1");
    // Exactly one call also shows that choosing an entry asks for nothing until the button is
    // clicked.
    QCOMPARE(recorder.Calls.size(), 1u);
    QCOMPARE(recorder.Calls[0].Mes, QStringLiteral("JOIN"));
    QCOMPARE(recorder.Calls[0].Param, param);
}

void WhoisFormTest::VersionAndLagButtons()
{
    TWhoisForm form;
    TCallRecorder recorder(form);
    FillWhois(form);
    ClickButton(form, "Button3");
    ClickButton(form, "Button4");
    QCOMPARE(recorder.Calls.size(), 2u);
    QCOMPARE(recorder.Calls[0].Mes, QStringLiteral("VERSION"));
    QCOMPARE(recorder.Calls[0].Param, QString());
    QCOMPARE(recorder.Calls[1].Mes, QStringLiteral("PING"));
    bool number = false;
    const double sent = recorder.Calls[1].Param.toDouble(&number);
    QVERIFY(number);
    // The PING parameter is the sending time as a count of days with a fraction, so 1.0 / 86400
    // allows one second between the click and this check.
    QVERIFY(qAbs(sent - DayCountOf(QDateTime::currentMSecsSinceEpoch())) < 1.0 / 86400);

    // The same text is handed back as the reply, the way a CTCP PING returns its argument, and the
    // window works out the lag from it alone.
    form.ShowReply(PingReplyCode, recorder.Calls[1].Param.toStdU16String());
    const QString lag = Child<QPushButton>(form, "Button4")->text();
    // endsWith is tested first because chopped(5) needs at least the five characters of "msec.".
    QVERIFY2(lag.endsWith("msec.") && lag.chopped(5).toInt() < 5000, qPrintable(lag));
    form.ShowReply(PingReplyCode, u"not a number");
    QCOMPARE(Child<QPushButton>(form, "Button4")->text(), QStringLiteral("0msec."));
    // A code the window doesn't handle leaves the caption as it was.
    form.ShowReply(999, u"ignored");
    QCOMPARE(Child<QPushButton>(form, "Button4")->text(), QStringLiteral("0msec."));
}

void WhoisFormTest::LagText_data()
{
    QTest::addColumn<QString>("sent");
    QTest::addColumn<double>("now");
    QTest::addColumn<QString>("shown");
    // The .25 is exact in binary. Fifteen digits leave ten decimals of a day, about 0.01 ms, so
    // the text form doesn't disturb the whole milliseconds expected below.
    const double day = 46000.25;
    QTest::newRow("one and a half seconds") << QString::number(day, 'g', 15) << day + 1.5 / 86400 << "1500msec.";
    // The sent time lies a quarter second after now, and the lag shows the size of the difference
    // without a sign.
    QTest::newRow("reply from the future") << QString::number(day + 0.25 / 86400, 'g', 15) << day << "250msec.";
    QTest::newRow("blanks around") << " 46000.25 " << day << "0msec.";
    QTest::newRow("empty") << "" << day << "0msec.";
    // "inf" can be read as a double, so a successful conversion isn't enough; the value must be
    // finite too.
    QTest::newRow("not finite") << "inf" << day << "0msec.";
    // The lag is capped at 10^15 ms, since 1e300 days would not fit an integer type.
    QTest::newRow("huge") << "1e300" << day << "1000000000000000msec.";
}

void WhoisFormTest::LagText()
{
    QFETCH(QString, sent);
    QFETCH(double, now);
    QFETCH(QString, shown);
    // The namespace is spelled out because the test method of the same name hides the function
    // inside this class.
    QCOMPARE(QString::fromStdU16String(ombrel::LagText(sent.toStdU16String(), now)), shown);
}

// Units that are zero are left out, except the seconds, which are shown even when zero.
void WhoisFormTest::IdleTimeFormat_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing") << qint64(0) << "0秒";
    QTest::newRow("seconds") << qint64(59) << "59秒";
    QTest::newRow("a minute") << qint64(60) << "1分0秒";
    QTest::newRow("hours") << qint64(3725) << "1時間2分5秒";
    // 86461 seconds are 1 day, 0 hours, 1 minute and 1 second; the hours drop out between two
    // units that stay.
    QTest::newRow("a day, no hours") << qint64(86400 + 61) << "1日1分1秒";
    QTest::newRow("days") << qint64(3 * 86400 + 7200 + 5) << "3日2時間5秒";
}

void WhoisFormTest::IdleTimeFormat()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdU16String(IdleTimeText(seconds)), shown);
}

// The expected texts are the same for each zone, so the host's own zone must not show in the
// result.
void WhoisFormTest::SignOnInJapanTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::newRow("tokyo") << QByteArray("Asia/Tokyo");
    QTest::newRow("utc") << QByteArray("UTC");
    QTest::newRow("new york") << QByteArray("America/New_York");
}

void WhoisFormTest::SignOnInJapanTime()
{
    QFETCH(QByteArray, zone);
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", zone);
    // Makes the C library take up the changed TZ.
    tzset();
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // 1700000000 is 2023-11-14 22:13:20 UTC.
    const QString shown = QString::fromStdU16String(SignOnTimeText(1700000000, japanese));
    const QString inC = QString::fromStdU16String(SignOnTimeText(1700000000, QLocale::c()));
    const QString none = QString::fromStdU16String(SignOnTimeText(0, japanese));
    // TZ is put back before the first comparison, because a failing QCOMPARE returns at once and
    // would leave the other tests in this row's zone.
    qputenv("TZ", saved);
    tzset();
    // Japan is nine hours ahead of UTC, so 22:13:20 on the 14th becomes 7:13:20 on the 15th. The
    // Japanese form has no leading zero in the hour, the C form below has.
    QCOMPARE(shown, QStringLiteral("2023/11/15 7時13分20秒"));
    QCOMPARE(inC, QStringLiteral("15 Nov 2023 07:13:20"));
    QCOMPARE(none, QString());
}

QTEST_MAIN(WhoisFormTest)
#include "WhoisFormTest.moc"
