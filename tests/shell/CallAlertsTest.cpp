// The desktop's call alerts behind the call test: the call window gets its row whatever the sound does.
#include "notify/CallNotify.h"
#include "shell/CallAlerts.h"
#include "ui/FCalled.h"

#include <QTest>
#include <QTreeWidget>
#include <QWidget>

using namespace ombrel;

class CallAlertsTest : public QObject {
    Q_OBJECT
private slots:
    void CallAddsItsRow_data();
    void CallAddsItsRow();
};

void CallAlertsTest::CallAddsItsRow_data()
{
    QTest::addColumn<bool>("switchesOn");
    QTest::addColumn<int>("rows");
    QTest::newRow("sound file missing, flash and window on") << true << 1;
    QTest::newRow("all switches off") << false << 0;
}

void CallAlertsTest::CallAddsItsRow()
{
    QFETCH(bool, switchesOn);
    QFETCH(int, rows);
    QWidget mainWindow;
    TCalledForm calledForm;
    TCallAlerts alerts(calledForm, &mainWindow);
    TOmbrelChatFontSetting settings;
    settings.SetIsCallSound(switchesOn);
    settings.SetCallSound(u"/nonexistent/call.wav");
    settings.SetIsCallFlush(switchesOn);
    settings.SetIsCallDialog(switchesOn);

    NotifyCall(settings, &alerts, 2, u"irc3", u"#japan", u"taro");
    QCOMPARE(calledForm.List()->topLevelItemCount(), rows);
    QCOMPARE(calledForm.isVisible(), rows > 0);
    if (rows > 0) {
        QCOMPARE(calledForm.ServerID(), 2);
        QCOMPARE(calledForm.ServerName(), WideString(u"irc3"));
        QCOMPARE(calledForm.Channel(), WideString(u"#japan"));
    }
}

QTEST_MAIN(CallAlertsTest)
#include "CallAlertsTest.moc"
