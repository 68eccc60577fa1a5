// Desktop notifications for calls against a small notification service on a private session bus: one
// bubble per channel, replaced during a burst, plain text bodies, clicks reported, nothing while the
// window is active.
#include "notify/CallNotify.h"
#include "shell/CallAlerts.h"
#include "shell/DesktopNotifier.h"
#include "support/PrivateSessionBus.h"
#include "ui/FCalled.h"
#include "ui/UiHelpers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

using namespace ombrel;

namespace {

// The name also serves as the interface name, which is why the click test passes it to
// createSignal as such.
const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString ServicePath = QStringLiteral("/org/freedesktop/Notifications");

struct TShown {
    uint ReplacesId;
    uint Id;
    QString Summary;
    QString Body;
    QStringList Actions;
};

} // namespace

// The service side: records every Notify and numbers bubbles as a real service does.
class TNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<TShown> Shown;

public slots:
    // The list leaves out body-markup, the capability by which a service says that it interprets
    // tags in bodies.
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    // The unused parameters must stay: D-Bus finds the slot by its full signature.
    uint Notify(const QString&, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int)
    {
        // Zero asks for a new bubble, any other value keeps its number. The first call with 0 gets
        // 1, and a later call replacing 1 gets 1 again. The counter runs on across tests, so tests
        // must not expect fixed ids.
        const uint id = replacesId != 0 ? replacesId : ++FLastId;
        Shown.append({replacesId, id, summary, body, actions});
        return id;
    }

private:
    uint FLastId = 0;
};

class DesktopNotificationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void CallWhileInactiveShowsOnePlainNotification();
    void BurstOfTenReplacesOneNotification();
    void ClickRaisesTheChannel();
    void NothingWhileTheWindowIsActive();
    void PlainLineTextDropsFormatting();

private:
    TOmbrelChatFontSetting CallSettings() const;

    // Declared before the bus, which is started in this folder, so the folder is destroyed after
    // it.
    QTemporaryDir FRoot{QStringLiteral("/tmp/ombrel-notify-XXXXXX")};
    testing::TPrivateSessionBus FBus;
    TNotificationService FService;
};

void DesktopNotificationsTest::initTestCase()
{
    QVERIFY(FRoot.isValid());
    const QByteArray address = FBus.Start(FRoot.path());
    QVERIFY2(!address.isEmpty(), qPrintable(FBus.Error()));
    // Before anything in this process opens the session bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // The service has a named connection of its own, apart from the process's default session
    // connection, so messages really pass through the bus.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("service"));
    QVERIFY(service.isConnected());
    // The object is registered before the name, so whoever finds the name on the bus can already
    // call it.
    QVERIFY(service.registerObject(ServicePath, &FService, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService(ServiceName));
}

void DesktopNotificationsTest::cleanupTestCase()
{
    // The service leaves while the bus is still running.
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    FBus.Stop();
}

void DesktopNotificationsTest::init()
{
    // The service object is shared by all tests, so each one starts with an empty list.
    FService.Shown.clear();
}

TOmbrelChatFontSetting DesktopNotificationsTest::CallSettings() const
{
    TOmbrelChatFontSetting settings;
    settings.SetIsCallFlush(false);
    settings.SetIsCallDialog(true);
    return settings;
}

void DesktopNotificationsTest::CallWhileInactiveShowsOnePlainNotification()
{
    QWidget window; // never shown, so never active
    TOnFirstUse<TCalledForm> calledForm;
    TCallAlerts alerts(calledForm, &window);
    // Bold, colour and reset codes must vanish while the tags stay as literal text. The colour
    // code is a literal of its own because a hex escape would swallow the digits after it.
    NotifyCall(CallSettings(), &alerts, 0, u"irc1", u"#japan", u"taro",
               u"\x02taro\x02: \x03"
               u"04,01<b>見て</b>\x0f & " +
                   WideString(300, u'あ'));
    // The service lives in this thread, so calls arrive only while the event loop runs, which the
    // QTRY macros take care of.
    QTRY_COMPARE(FService.Shown.size(), 1);
    const TShown& shown = FService.Shown.first();
    QCOMPARE(shown.ReplacesId, 0u);
    QCOMPARE(shown.Summary, QStringLiteral("#japan"));
    // The text is cut to 200 characters: 18 before the run of あ, then 182 of its 300.
    QCOMPARE(shown.Body, (QStringLiteral("taro: <b>見て</b> & ") + QString(300, u'あ')).left(200));
    // The default action is the one invoked by a click on the bubble itself.
    QVERIFY(shown.Actions.contains(QStringLiteral("default")));
    // The call window got its row as before.
    QCOMPARE(calledForm->findChild<QTreeWidget*>()->topLevelItemCount(), 1);
}

void DesktopNotificationsTest::BurstOfTenReplacesOneNotification()
{
    QWidget window;
    TOnFirstUse<TCalledForm> calledForm;
    TCallAlerts alerts(calledForm, &window);
    for (int i = 0; i < 10; ++i)
        NotifyCall(CallSettings(), &alerts, 0, u"irc1", u"#burst", u"taro", u"line " + Utf8ToWide(std::to_string(i)));
    // Waits for the last text and not for ten calls, which leaves open how many updates reach the
    // service.
    QTRY_VERIFY(!FService.Shown.isEmpty() && FService.Shown.last().Body == QStringLiteral("line 9"));
    QSet<uint> ids;
    for (const TShown& shown : FService.Shown) {
        ids.insert(shown.Id);
        QCOMPARE(shown.Summary, QStringLiteral("#burst"));
    }
    QCOMPARE(ids.size(), 1);
    // Starts at the second entry, since the first has no earlier bubble to replace.
    for (qsizetype i = 1; i < FService.Shown.size(); ++i)
        QCOMPARE(FService.Shown[i].ReplacesId, FService.Shown.first().Id);
}

void DesktopNotificationsTest::ClickRaisesTheChannel()
{
    QWidget window;
    TOnFirstUse<TCalledForm> calledForm;
    TCallAlerts alerts(calledForm, &window);
    int clickedServer = -1;
    WideString clickedTarget;
    alerts.OnNotificationClicked = [&](int server, const WideString& target) {
        clickedServer = server;
        clickedTarget = target;
    };
    alerts.ShowNotification(2, u"#a", u"one");
    alerts.ShowNotification(3, u"hana", u"two");
    QTRY_COMPARE(FService.Shown.size(), 2);
    // Picks the bubble by its summary, so the order of arrival doesn't matter.
    const TShown& talk = FService.Shown[0].Summary == QStringLiteral("hana") ? FService.Shown[0] : FService.Shown[1];
    QCOMPARE(talk.Summary, QStringLiteral("hana"));
    QDBusMessage click = QDBusMessage::createSignal(ServicePath, ServiceName, QStringLiteral("ActionInvoked"));
    click << talk.Id << QStringLiteral("default");
    QVERIFY(QDBusConnection(QStringLiteral("service")).send(click));
    // The handler sets the server before the target in one go, so once the number is seen here the
    // target is set too.
    QTRY_COMPARE(clickedServer, 3);
    QVERIFY(clickedTarget == u"hana");
}

// Absence is shown by a second notification: when #away has arrived as the only entry, the earlier
// #seen was not sent.
void DesktopNotificationsTest::NothingWhileTheWindowIsActive()
{
    QWidget window;
    TOnFirstUse<TCalledForm> calledForm;
    TCallAlerts alerts(calledForm, &window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    alerts.ShowNotification(0, u"#seen", u"on screen");
    window.hide();
    // The window must have lost its active state first, or #away would be held back as well.
    QTRY_VERIFY(!window.isActiveWindow());
    alerts.ShowNotification(0, u"#away", u"off screen");
    QTRY_COMPARE(FService.Shown.size(), 1);
    QCOMPARE(FService.Shown.first().Summary, QStringLiteral("#away"));
}

void DesktopNotificationsTest::PlainLineTextDropsFormatting()
{
    // A colour code takes at most two digits, so 123 leaves 3, and a comma belongs to it only if a
    // digit follows, so 5,x leaves ,x. The other codes vanish and a tab becomes a space. The
    // literals are split because letters such as b to e would otherwise extend the hex escape.
    const struct {
        const char16_t* Line;
        const char16_t* Plain;
    } cases[] = {
        {u"\x03"
         u"12,04red\x03 plain",
         u"red plain"},
        {u"\x03"
         u"5,x",
         u",x"},
        {u"\x03"
         u"123",
         u"3"},
        {u"a\x1d"
         u"b\x1f"
         u"c\x16"
         u"d\x0f"
         u"e\tf",
         u"abcde f"},
    };
    for (const auto& c : cases)
        QCOMPARE(PlainLineText(QString::fromUtf16(c.Line)), QString::fromUtf16(c.Plain));
}

QTEST_MAIN(DesktopNotificationsTest)
#include "DesktopNotificationsTest.moc"
