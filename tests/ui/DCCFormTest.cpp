// The DCC window: tab captions, the overwrite warning, trimming on hide, the action button through a
// record's life, and a whole send from one window to another on loopback.
#include "DialogDriving.h"
#include "platform/MainThread.h"
#include "platform/Socket.h"
#include "settings/CConnect.h"
#include "support/TempFolder.h"
#include "ui/FDCC.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>

using namespace ombrel;
using ombrel::testing::TTempFolder;

namespace {

// The positions matter: AddOffer and AddSend name a server by its index here, 0 for "ircnet" and 1
// for "local". The list ends with this function, so the form must not depend on it afterwards.
void AddServers(TDCCForm& form)
{
    TIRCConnectServerList servers;
    servers.Add()->SetName("ircnet");
    servers.Add()->SetName("local");
    form.SetServerList(servers);
}

// Puts a record straight into the form's list, without an offer or a transfer. Position 0 marks it
// as started, as a record still waiting for the user's click has a negative one. The reference
// points into the form's records, so the form must outlive it.
TOmbrelIRCDCCData& AddRecord(TDCCForm& form, bool finished, bool visible = true)
{
    TOmbrelIRCDCCData& record = *form.Records().Add();
    record.FileName = u"f.txt";
    record.Visible = visible;
    record.Position = 0;
    record.Finished = finished;
    return record;
}

} // namespace

class DCCFormTest : public QObject {
    Q_OBJECT
private slots:
    void ReceivedFilesAreCaptionedByAShortenedName()
    {
        // Six bytes of the name are kept, followed by … and the part from the last dot on.
        // Japanese characters count as two bytes here: 日本語 fills the six exactly, while "a日本"
        // stops at five.
        const struct {
            const char16_t* Name;
            const char16_t* Caption;
        } cases[] = {
            {u"report_2024.txt", u"report….txt"},
            {u"report.txt", u"report.txt"},
            {u"abc", u"abc"},
            {u"archive.tar.gz", u"archiv….gz"},
            {u"日本語ファイル.zip", u"日本語….zip"},
            {u"a日本語.txt", u"a日本….txt"}, // the sixth byte would split 語
        };
        for (const auto& c : cases) {
            QCOMPARE(QString::fromStdU16String(DCCTabCaption(c.Name)), QString::fromStdU16String(c.Caption));
        }
    }

    void AnOfferShowsTheWindowWithItsTabAndASafeSaveName()
    {
        TDCCForm form;
        AddServers(form);
        int attention = 0;
        form.OnAttention = [&](TDCCForm*) { ++attention; };
        // Server index 1 must come out as "local". The offered name comes from the other side, so
        // both the folders and the leading dot are removed before it is used: "../../.bashrc"
        // becomes "bashrc".
        form.AddOffer(1, u"bob", 1000, 12321, u"192.168.0.5", u"../../.bashrc");
        QVERIFY(form.isVisible());
        QCOMPARE(attention, 1);
        QCOMPARE(form.Tabs()->count(), 1);
        const TOmbrelIRCDCCData& record = *form.Records().Items(0);
        QCOMPARE(QString::fromStdU16String(record.ServerName), QStringLiteral("local"));
        QCOMPARE(QString::fromStdU16String(record.DestFile), QStringLiteral("bashrc"));
        QCOMPARE(form.SaveNameEdit()->text(), QStringLiteral("bashrc"));
        QCOMPARE(form.ActionButton()->text(), QStringLiteral("受信する"));
        QVERIFY(!form.ActionButton()->isHidden());
        QVERIFY(form.StopButton()->isHidden());
        QCOMPARE(form.ProgressText()->text(), QStringLiteral("1000バイト"));
        QVERIFY(form.Records().Items(0)->Position < 0); // nothing starts without the user's click
    }

    void TheSaveNameWarnsWhenItWouldOverwriteAFile()
    {
        TTempFolder folder;
        folder.Write("exists.txt", "old");
        TDCCForm form;
        // Comes before the offer, because the overwrite check looks for the name in this folder as
        // soon as the offer appears.
        form.SetDownloadDir(ombrel::Utf8ToWide(folder.Path()));
        form.AddOffer(0, u"bob", 10, 1, u"127.0.0.1", u"exists.txt");
        QCOMPARE(form.StatusLabel()->text(), TDCCForm::OverwriteText);
        // Changing the field updates the record and repeats the check at once. Going back to the
        // first name must bring the warning back too.
        form.SaveNameEdit()->setText(QStringLiteral("new.txt"));
        QCOMPARE(form.StatusLabel()->text(), TDCCForm::AskReceiveText);
        QCOMPARE(QString::fromStdU16String(form.Records().Items(0)->DestFile), QStringLiteral("new.txt"));
        form.SaveNameEdit()->setText(QStringLiteral("exists.txt"));
        QCOMPARE(form.StatusLabel()->text(), TDCCForm::OverwriteText);
    }

    void HidingRemovesOnlyTheFinishedRecordsAtTheEnd()
    {
        // Trimming runs from the end and stops at the first visible record still under way:
        // records 2 and 1 go and record 0 remains.
        TDCCForm form;
        AddRecord(form, false);
        AddRecord(form, true);
        AddRecord(form, true);
        // Qt sends no hide event to a window that isn't shown, so it has to be shown before hide()
        // can trigger the trimming.
        form.show();
        form.hide();
        QCOMPARE(form.Records().Count(), 1);
        QVERIFY(!form.Records().Items(0)->Finished);

        TDCCForm other;
        // Finished, yet it stays: the running record behind it stops the trim first, which leaves
        // two of the three.
        AddRecord(other, true);
        AddRecord(other, false);
        AddRecord(other, false, false); // hidden: goes, and then the running one stops the trim
        other.show();
        other.hide();
        QCOMPARE(other.Records().Count(), 2);
    }

    void TheActionButtonFollowsTheRecord()
    {
        TDCCForm form;
        AddServers(form);
        form.AddSend(0, u"alice");
        QCOMPARE(form.ActionButton()->text(), QStringLiteral("送信する"));
        QCOMPARE(form.StatusLabel()->text(), TDCCForm::AskSendText);
        QCOMPARE(form.Tabs()->tabText(0), QStringLiteral("alice"));
        QVERIFY(!form.DestEdit()->isHidden());

        form.FileEdit()->setText(QStringLiteral("/no/such/file"));
        form.ActionClick();
        QVERIFY(form.Records().Items(0)->Position < 0); // nothing offered for a missing file
        QVERIFY(!form.ActionButton()->isHidden());

        // The test writes the fields itself to play a transfer that has ended, so no network is
        // involved.
        TOmbrelIRCDCCData& send = *form.Records().Items(0);
        send.Position = 10;
        send.FileSize = 10;
        send.Finished = true;
        send.ErrorDesc = DCCSuccessText;
        // Adds a second tab, so that selecting tab 0 afterwards makes the form show the changed
        // send again.
        form.AddOffer(0, u"bob", 5, 1, u"127.0.0.1", u"a.txt");
        form.Tabs()->setCurrentIndex(0);
        QVERIFY(form.ActionButton()->isHidden()); // a finished send
        QVERIFY(form.DestEdit()->isHidden());

        TOmbrelIRCDCCData& receive = *form.Records().Items(1);
        // Zero or more without Finished means running, so the action button gives way to the stop
        // button.
        receive.Position = 2;
        form.Tabs()->setCurrentIndex(1);
        QVERIFY(form.ActionButton()->isHidden()); // running
        QVERIFY(!form.StopButton()->isHidden());
        QCOMPARE(form.StatusLabel()->text(), QStringLiteral("受信中です..."));
        QCOMPARE(form.ProgressText()->text(), QStringLiteral("2 / 5"));

        receive.Finished = true;
        receive.ErrorCode = 0;
        receive.ErrorDesc = DCCSuccessText;
        // Writing to the record doesn't tell the form anything. Leaving the tab and coming back
        // makes it redraw, as selecting the current tab again would change nothing.
        form.Tabs()->setCurrentIndex(0);
        form.Tabs()->setCurrentIndex(1);
        QVERIFY(!form.ActionButton()->isHidden());
        QCOMPARE(form.ActionButton()->text(), QStringLiteral("フォルダを開く"));
        QVERIFY(form.StopButton()->isHidden());

        // Gives the same finished record an error. There is then no folder to open, and the status
        // shows the error text in place of the button.
        receive.ErrorCode = 10054;
        receive.ErrorDesc = u"Connection reset by peer";
        form.Tabs()->setCurrentIndex(0);
        form.Tabs()->setCurrentIndex(1);
        QVERIFY(form.ActionButton()->isHidden()); // a failed receive
        QCOMPARE(form.StatusLabel()->text(), QStringLiteral("Connection reset by peer"));
    }

    void ProgressBeyondTwoGibibytesFitsTheBar()
    {
        TDCCForm form;
        // 6 GiB doesn't fit the int values that QProgressBar takes, so size and position have to
        // be scaled down together. 3 of 6 GiB must land exactly in the middle, which is why twice
        // the value is compared with the maximum.
        form.AddOffer(0, u"bob", 6LL << 30, 1, u"127.0.0.1", u"big.iso");
        TOmbrelIRCDCCData& record = *form.Records().Items(0);
        record.Position = 3LL << 30;
        // Provides another tab, so that returning to the first one shows the position set above.
        form.AddSend(0, u"alice");
        form.Tabs()->setCurrentIndex(0);
        QCOMPARE(form.ProgressBar()->value() * 2, form.ProgressBar()->maximum());
    }

    void OneWindowSendsAFileThatAnotherReceives()
    {
        TTempFolder folder;
        const std::string bytes(100000, 'x');
        folder.Write("out/data file.bin", bytes);
        // Both windows share one queue, so a single PumpUntil serves the sender and the receiver
        // alike.
        auto main = std::make_shared<TTestMainThread>();
        TDCCForm sender;
        TDCCForm receiver;
        sender.SetMainThread(main);
        receiver.SetMainThread(main);
        receiver.SetDownloadDir(ombrel::Utf8ToWide(folder.File("in")));
        TOmbrelIRCDCCData offered;
        // Stands in for the chat message that would carry the offer. The record is copied so the
        // receiver can be given its values below.
        sender.OnStartDCCSend = [&](TDCCForm*, TOmbrelIRCDCCData* record) { offered.Assign(record); };
        sender.AddSend(0, u"bob");
        TTcpListener probe; // a port free right now
        // Port 0 lets the system pick a free one. The probe must be closed again before the sender
        // can listen on that number.
        QVERIFY(probe.Listen("", 0));
        const int port = probe.Port();
        probe.Close();
        sender.PortBox()->setValue(port);
        sender.FileEdit()->setText(QString::fromStdString(folder.File("out/data file.bin")));
        // The handler runs during this call, as the copied record is checked right after it
        // without any pumping.
        sender.ActionClick();
        QCOMPARE(QString::fromStdU16String(offered.FileName), QStringLiteral("data file.bin"));
        QCOMPARE(offered.FileSize, std::int64_t{100000});
        QCOMPARE(int(offered.DestPort), port);
        QVERIFY(!sender.PortBox()->isEnabled()); // the listener holds its port

        // Passes on what the sender announced, with the loopback address, as the chat server would
        // otherwise do.
        receiver.AddOffer(0, u"alice", offered.FileSize, offered.DestPort, u"127.0.0.1", offered.FileName);
        receiver.ActionClick();
        QVERIFY(receiver.ActionButton()->isHidden());
        const TOmbrelIRCDCCData& got = *receiver.Records().Items(0);
        const TOmbrelIRCDCCData& sent = *sender.Records().Items(0);
        // Waits for both ends, since one can finish before the other. The time limit turns a stuck
        // transfer into a failure instead of a hang.
        QVERIFY(main->PumpUntil([&] { return got.Finished && sent.Finished; }, std::chrono::seconds(20)));
        QCOMPARE(QString::fromStdU16String(got.ErrorDesc), QString::fromStdU16String(DCCSuccessText));
        QCOMPARE(QString::fromStdU16String(sent.ErrorDesc), QString::fromStdU16String(DCCSuccessText));
        QCOMPARE(receiver.ActionButton()->text(), QStringLiteral("フォルダを開く"));
        QCOMPARE(receiver.ProgressText()->text(), QStringLiteral("100000 / 100000"));
        // Compares the contents and not just the size. QVERIFY keeps 100000 bytes out of the log
        // if they differ.
        QVERIFY(folder.Read("in/data file.bin") == bytes);
    }
};

QTEST_MAIN(DCCFormTest)
#include "DCCFormTest.moc"
