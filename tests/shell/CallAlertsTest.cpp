// The desktop's call alerts behind the call test: the call window gets its row whatever the sound does,
// and the player module with Qt Multimedia is loaded at the first sound only.
#include "shell/CallAlerts.h"

#include "FakeSoundPlayer.h"
#include "notify/CallNotify.h"
#include "platform/DynamicLibrary.h"
#include "support/StderrCapture.h"
#include "ui/FCalled.h"

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

using namespace ombrel;
using testing::TStderrCapture;

namespace {

// One second of silence, 8 kHz, 8 bit, mono.
void WriteSilentWav(const QString& fileName)
{
    QFile file(fileName);
    // On failure QVERIFY leaves this helper only; the test is marked as failed, but its caller
    // goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Unsigned 8-bit samples have their middle at 0x80, so that value is silence and zero would
    // not be.
    const QByteArray samples(8000, '\x80');
    QDataStream wav(&file);
    // RIFF numbers are little-endian, while QDataStream writes big-endian by default.
    wav.setByteOrder(QDataStream::LittleEndian);
    // Tags and samples go through writeRawData because the stream operators would put a length in
    // front of them.
    wav.writeRawData("RIFF", 4);
    // The size counts everything after this field: 4 bytes for WAVE, 24 for the format chunk and 8
    // for the data header make 36, so 8036 with the samples.
    wav << quint32(36 + samples.size());
    wav.writeRawData("WAVEfmt ", 8);
    // A 16-byte format chunk: PCM, one channel, 8000 samples and 8000 bytes a second, one byte per
    // frame, 8 bits per sample.
    wav << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(8000) << quint16(1) << quint16(8);
    wav.writeRawData("data", 4);
    wav << quint32(samples.size());
    wav.writeRawData(samples.constData(), static_cast<int>(samples.size()));
}

// The kernel's list of what is mapped into this process, one mapping per line with the file's path
// at the end. It is empty if the list can't be opened, and IsMapped then answers false.
QByteArray OwnMaps()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// A plain substring search: callers pass a leading slash so that a name matches from its start,
// and stop at .so so that a version suffix still matches.
bool IsMapped(const char* fileName)
{
    return OwnMaps().contains(fileName);
}

// A shared object this process has loaded anyway that exports no player.
QString LoadedLibraryWithoutPlayer()
{
    for (const QByteArray& line : OwnMaps().split('\n'))
        if (line.endsWith("/libm.so.6"))
            return QString::fromUtf8(line.mid(line.indexOf('/')));
    return QString();
}

// The alerts, counting the attention marks they are asked for.
class TCountingAlerts : public TCallAlerts {
public:
    using TCallAlerts::TCallAlerts;
    // Counts first and then runs the real marking, so the tests see the normal behaviour as well
    // as the number.
    void FlashWindow(int count, int intervalMs) override
    {
        ++Flashes;
        TCallAlerts::FlashWindow(count, intervalMs);
    }
    int Flashes = 0;
};

TOmbrelChatFontSetting AllSwitchesOn(const QString& soundFile)
{
    TOmbrelChatFontSetting settings;
    settings.SetIsCallSound(true);
    settings.SetCallSound(soundFile.toStdU16String());
    settings.SetIsCallFlush(true);
    settings.SetIsCallDialog(true);
    return settings;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, so the multimedia check has to
// stay at the top. A slot ending in _data fills the table for the slot of the same name, which
// then runs once per row.
class CallAlertsTest : public QObject {
    Q_OBJECT
private slots:
    // First: once any test has played a sound, Qt Multimedia stays in this process.
    void MultimediaLoadsAtTheFirstSound();
    void CallAddsItsRow_data();
    void CallAddsItsRow();
    void RealPlayerAlertsWhetherOrNotItCanPlay();
    void FirstSoundLoadsThePlayerOnce();
    void CallWithoutPlayerModuleStillAlerts_data();
    void CallWithoutPlayerModuleStillAlerts();
};

// Uses one TCallAlerts for two calls, the first with sound off and the second with sound on, and
// looks at the process's mappings after each.
void CallAlertsTest::MultimediaLoadsAtTheFirstSound()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString soundFile = folder.filePath(QStringLiteral("call.wav"));
    WriteSilentWav(soundFile);
    QWidget mainWindow;
    TOnFirstUse<TCalledForm> calledForm;
    TCallAlerts alerts(calledForm, &mainWindow, SOUND_MODULE);
    TOmbrelChatFontSetting settings = AllSwitchesOn(soundFile);
    settings.SetIsCallSound(false);

    NotifyCall(settings, &alerts, 0, u"irc1", u"#a", u"taro", u"");
    QCOMPARE(calledForm->List()->topLevelItemCount(), 1);
    // These two checks would also fail if the test program itself were linked to the player module
    // or to Qt Multimedia.
    QVERIFY(!IsMapped("/ombrelirc-sound.so"));
    QVERIFY(!IsMapped("/libQt6Multimedia.so"));

    settings.SetIsCallSound(true);
    NotifyCall(settings, &alerts, 0, u"irc1", u"#a", u"hana", u"");
    QCOMPARE(calledForm->List()->topLevelItemCount(), 2);
    // Loading the module brings in Qt Multimedia as its dependency, so both must now be mapped.
    QVERIFY(IsMapped("/ombrelirc-sound.so"));
    QVERIFY(IsMapped("/libQt6Multimedia.so"));
}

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
    TOnFirstUse<TCalledForm> calledForm;
    TCallAlerts alerts(calledForm, &mainWindow);
    TOmbrelChatFontSetting settings;
    settings.SetIsCallSound(switchesOn);
    // The path does not exist, so the first row shows that a missing sound file does not keep the
    // call window from opening.
    settings.SetCallSound(u"/nonexistent/call.wav");
    settings.SetIsCallFlush(switchesOn);
    settings.SetIsCallDialog(switchesOn);

    NotifyCall(settings, &alerts, 2, u"irc3", u"#japan", u"taro", u"");
    QCOMPARE(calledForm->List()->topLevelItemCount(), rows);
    QCOMPARE(calledForm->isVisible(), rows > 0);
    // Without a row there is no call whose server and channel could be compared.
    if (rows > 0) {
        QCOMPARE(calledForm->ServerID(), 2);
        QCOMPARE(calledForm->ServerName(), WideString(u"irc3"));
        QCOMPARE(calledForm->Channel(), WideString(u"#japan"));
    }
}

// The real player module and a short WAV file, on a machine without any audio device too. Where the media
// back end lacks its parts (the test's second run points GStreamer at no plug-ins), the module says so once
// on stderr instead of bringing the program down, and the calls alert as without sound.
void CallAlertsTest::RealPlayerAlertsWhetherOrNotItCanPlay()
{
    // The two runs are told apart by this variable alone, so whoever starts the second run must
    // set exactly this value.
    const bool mediaPartsMissing = qEnvironmentVariable("GST_PLUGIN_SYSTEM_PATH_1_0") == QStringLiteral("/nonexistent");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("call.wav"));
    WriteSilentWav(fileName);

    QWidget mainWindow;
    TOnFirstUse<TCalledForm> calledForm;
    TCountingAlerts alerts(calledForm, &mainWindow, SOUND_MODULE);
    // Capturing starts before the first call, since that is when the module loads and may write
    // its message. The file lies in folder, which is declared earlier and so outlives the capture.
    TStderrCapture stderrText(folder.filePath(QStringLiteral("stderr.txt")));
    NotifyCall(AllSwitchesOn(fileName), &alerts, 0, u"irc1", u"#a", u"taro", u"");
    NotifyCall(AllSwitchesOn(fileName), &alerts, 0, u"irc1", u"#a", u"hana", u""); // a second call restarts the sound
    const QByteArray said = stderrText.Text();
    // Two calls but at most one message: the module must not repeat itself for each sound.
    QCOMPARE(said.count("[sound] "), mediaPartsMissing ? 1 : 0);
    if (mediaPartsMissing) {
        // The message has to name playbin, the GStreamer element that is lacking.
        QVERIFY2(said.contains("playbin"), said.constData());
    }
    QCOMPARE(alerts.Flashes, 2);
    QCOMPARE(calledForm->List()->topLevelItemCount(), 2);
}

// Swaps in a fake module that records what is asked of it, and checks that two calls share one
// player.
void CallAlertsTest::FirstSoundLoadsThePlayerOnce()
{
    DynamicLibrary fake;
    // The test opens the fake itself to reach its record. A library is loaded once per process, so
    // the alerts below get the same instance and their calls show up in this record.
    QVERIFY2(fake.Open(FAKE_SOUND_MODULE), fake.Error().c_str());
    // decltype takes the type from the header without needing the function at link time.
    const auto recordOf = reinterpret_cast<decltype(&FakeSoundRecord)>(fake.Symbol("FakeSoundRecord"));
    QVERIFY(recordOf != nullptr);
    const TFakeSoundRecord* record = recordOf();
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString first = folder.filePath(QStringLiteral("first.wav"));
    const QString second = folder.filePath(QStringLiteral("second.wav"));
    WriteSilentWav(first);
    WriteSilentWav(second);
    QWidget mainWindow;
    TOnFirstUse<TCalledForm> calledForm;
    TCallAlerts alerts(calledForm, &mainWindow, FAKE_SOUND_MODULE);
    // Creating the alerts must not create a player yet.
    QCOMPARE(record->Players, 0);

    NotifyCall(AllSwitchesOn(first), &alerts, 0, u"irc1", u"#a", u"taro", u"");
    QCOMPARE(record->Players, 1);
    NotifyCall(AllSwitchesOn(second), &alerts, 0, u"irc1", u"#a", u"hana", u"");
    QCOMPARE(record->Players, 1);
    // Each sound is preceded by a stop, the very first one included.
    const std::vector<std::string> calls{"stop", "play " + first.toStdString(), "stop", "play " + second.toStdString()};
    QVERIFY(record->Calls == calls);
    QCOMPARE(calledForm->List()->topLevelItemCount(), 2);
}

// Four ways in which the module can't be used: no such file, a file that is not a library, a
// library without the expected function, and an empty path.
void CallAlertsTest::CallWithoutPlayerModuleStillAlerts_data()
{
    QTest::addColumn<QString>("module");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/ombrelirc-sound.so");
    // Only a marker: the folder does not exist yet when the rows are built, so the test replaces
    // it with the full path of its WAV file.
    QTest::newRow("not a library") << QStringLiteral("call.wav");
    QTest::newRow("a library without a player") << LoadedLibraryWithoutPlayer();
    QTest::newRow("no program folder") << QString();
}

void CallAlertsTest::CallWithoutPlayerModuleStillAlerts()
{
    QFETCH(QString, module);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString soundFile = folder.filePath(QStringLiteral("call.wav"));
    WriteSilentWav(soundFile);
    if (module == QStringLiteral("call.wav"))
        module = soundFile;
    QWidget mainWindow;
    TOnFirstUse<TCalledForm> calledForm;
    TCountingAlerts alerts(calledForm, &mainWindow, module.toStdString());
    const TOmbrelChatFontSetting settings = AllSwitchesOn(soundFile);

    TStderrCapture stderrText(folder.filePath(QStringLiteral("stderr.txt")));
    NotifyCall(settings, &alerts, 1, u"irc2", u"#a", u"taro", u"");
    NotifyCall(settings, &alerts, 1, u"irc2", u"#a", u"hana", u"");
    // The failure is reported at the first call and not again at the second.
    QCOMPARE(stderrText.Text().count("[sound] "), 1);
    QCOMPARE(alerts.Flashes, 2);
    QCOMPARE(calledForm->List()->topLevelItemCount(), 2);
    QVERIFY(calledForm->isVisible());
}

QTEST_MAIN(CallAlertsTest)
#include "CallAlertsTest.moc"
