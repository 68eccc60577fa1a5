// The desktop's call alerts behind the call test: the call window gets its row whatever the sound does.
#include "notify/CallNotify.h"
#include "shell/CallAlerts.h"
#include "ui/FCalled.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

using namespace ombrel;

class CallAlertsTest : public QObject {
    Q_OBJECT
private slots:
    void CallAddsItsRow_data();
    void CallAddsItsRow();
    void CallSoundPlaysWithoutWaiting();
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

// A short WAV file: the player must come up (a media back end missing its plug-ins fails here) and
// the call must not wait for the sound, on a machine without any audio device too.
void CallAlertsTest::CallSoundPlaysWithoutWaiting()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("call.wav"));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray samples(8000, '\x80'); // one second of silence, 8 kHz, 8 bit, mono
    QDataStream wav(&file);
    wav.setByteOrder(QDataStream::LittleEndian);
    wav.writeRawData("RIFF", 4);
    wav << quint32(36 + samples.size());
    wav.writeRawData("WAVEfmt ", 8);
    wav << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(8000) << quint16(1) << quint16(8);
    wav.writeRawData("data", 4);
    wav << quint32(samples.size());
    wav.writeRawData(samples.constData(), static_cast<int>(samples.size()));
    file.close();

    QWidget mainWindow;
    TCalledForm calledForm;
    TCallAlerts alerts(calledForm, &mainWindow);
    TOmbrelChatFontSetting settings;
    settings.SetIsCallSound(true);
    settings.SetCallSound(fileName.toStdU16String());
    settings.SetIsCallDialog(true);
    NotifyCall(settings, &alerts, 0, u"irc1", u"#a", u"taro");
    NotifyCall(settings, &alerts, 0, u"irc1", u"#a", u"hana"); // a second call restarts the sound
    QCOMPARE(calledForm.List()->topLevelItemCount(), 2);
}

QTEST_MAIN(CallAlertsTest)
#include "CallAlertsTest.moc"
