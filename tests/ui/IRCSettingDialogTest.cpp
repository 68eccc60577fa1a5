// The IRC settings dialog: edits stay in its copy until OK, the frame, extension and keyword rules, and a
// template edited here reaching the formatter's next line.
#include "DialogDriver.h"
#include "display/ZIVOFontSetting.h"
#include "support/RecordingView.h"
#include "support/TempFolder.h"
#include "ui/FIRCSetting.h"
#include "ui/UiHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace ombrel;
using namespace ombrel::test;
using ombrel::testing::TTempFolder;
using ombrel::testing::WriteFile;

namespace {

// Declared ahead of its definition because EventNode calls it first.
void ShowPage(const QWidget* dialog, const QString& node);

// Brings up the command page, then searches its tree at every depth, since the events sit below
// group nodes. The caption must match in full, and a missing one aborts the run instead of handing
// back a null item. Callers select the returned node themselves.
QTreeWidgetItem* EventNode(const QWidget* dialog, const QString& caption)
{
    ShowPage(dialog, QStringLiteral("コマンド"));
    const auto found =
        Find<QTreeWidget>(dialog, "TreeView2")->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty())
        qFatal("no event node");
    return found.first();
}

// Chooses a page in the navigation tree, as the user does before using its controls.
void ShowPage(const QWidget* dialog, const QString& node)
{
    auto* tree = Find<QTreeWidget>(dialog, "TreeView1");
    // Node has to be an existing caption, because first() needs a non-empty list.
    tree->setCurrentItem(tree->findItems(node, Qt::MatchExactly | Qt::MatchRecursive).first());
}

// Uses the slot constant directly as a row number, so the rows of ListBox1 must stay in the order
// of the cs constants.
void SelectSlot(const QWidget* dialog, int slot)
{
    ShowPage(dialog, QStringLiteral("メッセージ"));
    Find<QListWidget>(dialog, "ListBox1")->setCurrentRow(slot);
}

// Types into the frame edit as a user does (textEdited fires only for user input).
void TypeFrame(const QWidget* dialog, const QString& text)
{
    auto* edit = Find<QLineEdit>(dialog, "Edit1");
    // Select and Delete clear the old frame through a key press. For an empty text this is the
    // only user input sent, as keyClicks then types nothing.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Builds an equal value on each call, so a second call can stand as the expected result after a
// dialog has worked on the first.
TOmbrelChatFontSetting LiveSettings()
{
    TOmbrelChatFontSetting settings;
    settings.SetTextLogFileName(u"/logs/%v/%r.txt");
    settings.SetHTMLLogFileName(u"/logs/%v/%r.html");
    return settings;
}

} // namespace

// Tests that care about OK or cancel go through RunModal; those that only watch the controls show
// the dialog without a loop and read Data() straight after an edit. Each test makes its own
// dialog, so no edit carries over to another.
class IRCSettingDialogTest : public QObject {
    Q_OBJECT
private slots:
    void cancelLeavesTheGivenSettingsAndOkHandsBackEveryEdit()
    {
        // The same edits run under both ways of closing, so the close alone decides the outcome.
        for (const TLeftOpen close : {TLeftOpen::Reject, TLeftOpen::Accept}) {
            const TOmbrelChatFontSetting live = LiveSettings();
            TIRCOptForm dialog;
            dialog.SetData(live);
            const bool accepted = RunModal(dialog, close, [&] {
                // The slot is chosen before the colour and the frame, because both controls act on
                // the row selected at that moment.
                SelectSlot(&dialog, csPrivMsg);
                Find<TColorBox>(&dialog, "ColorBox1")->Choose(RGBColor(0x12, 0x34, 0x56));
                TypeFrame(&dialog, QStringLiteral("«name»"));
                // EventNode has switched to the command page by the time the node becomes current,
                // and Edit2 then holds the template of that node.
                Find<QTreeWidget>(&dialog, "TreeView2")->setCurrentItem(EventNode(&dialog, QStringLiteral("KICK")));
                Type(&dialog, "Edit2", QStringLiteral("%n kicked %t"));
                Find<QComboBox>(&dialog, "ComboBox1")->setCurrentText(QStringLiteral("HH:NN:SS"));
            });
            QCOMPARE(accepted, close == TLeftOpen::Accept);
            if (!accepted) {
                // The caller copies nothing: the live settings are the ones it gave.
                QVERIFY(live == LiveSettings());
                continue;
            }
            const TOmbrelChatFontSetting& data = dialog.Data();
            QCOMPARE(data.Colors(csPrivMsg).Color, RGBColor(0x12, 0x34, 0x56));
            // Colours are indexed by cs constants but frames by fi constants. The typed «name» is
            // cut around the word, leaving « in front and » behind.
            QVERIFY(data.Prefixes(fiPrivMsg) == u"«");
            QVERIFY(data.Suffixes(fiPrivMsg) == u"»");
            QVERIFY(data.EventStyles(esKick).Text == u"%n kicked %t");
            QVERIFY(data.TimeInput() == u"HH:NN:SS");
        }
    }

    void aNextShowingStartsAgainFromTheLiveSettings()
    {
        TIRCOptForm dialog;
        dialog.SetData(LiveSettings());
        RunModal(dialog, TLeftOpen::Reject, [&] {
            Find<QTreeWidget>(&dialog, "TreeView2")->setCurrentItem(EventNode(&dialog, QStringLiteral("JOIN")));
            // This edit is rejected, yet it may linger in the dialog's copy; the SetData below has
            // to replace it, or the comparison fails.
            Type(&dialog, "Edit2", QStringLiteral("changed"));
        });
        dialog.SetData(LiveSettings());
        QVERIFY(dialog.Data() == LiveSettings());
    }

    void aFrameTextSplitsAtItsFirstNameOrTakesTheItemsDefaults_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        // Only the first "name" separates the parts: "(name)name" gives "(" and ")name", so the
        // second one stays as plain text.
        QTest::newRow("first name splits") << int(csSelfPrivMsg) << "(name)name"
                                           << "("
                                           << ")name";
        // "<NAME>" holds no lower-case "name", so the whole text is dropped and the slot's
        // defaults are expected.
        QTest::newRow("case matters") << int(csSelfNotice) << "<NAME>"
                                      << "]"
                                      << "[";
        QTest::newRow("own action default") << int(csSelfAction) << ""
                                            << ">"
                                            << "<";
        QTest::newRow("others' notice default") << int(csNotice) << "nick"
                                                << "["
                                                << "]";
        // Defaults for others' lines mirror those for own lines: an own action gets ">" and "<",
        // another user's gets "<" and ">".
        QTest::newRow("others' action default") << int(csAction) << "x"
                                                << "<"
                                                << ">";
    }

    void aFrameTextSplitsAtItsFirstNameOrTakesTheItemsDefaults()
    {
        QFETCH(int, slot);
        QFETCH(QString, typed);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        // Maps a slot to its frame index. Own slots count from csSelfPrivMsg, which becomes 0; the
        // others count from csPrivMsg, which becomes fiPrivMsg. This relies on own slots ending at
        // csSelfAction and on both enums keeping the same order.
        const int frame = slot <= csSelfAction ? slot - csSelfPrivMsg : slot - csPrivMsg + fiPrivMsg;
        TIRCOptForm dialog;
        // isVisible() is true only inside a shown window, so the panel checks below need this.
        dialog.show();
        SelectSlot(&dialog, slot);
        QVERIFY(Find<QWidget>(&dialog, "Panel3")->isVisible());
        TypeFrame(&dialog, typed);
        QCOMPARE(ToQString(dialog.Data().Prefixes(frame)), prefix);
        QCOMPARE(ToQString(dialog.Data().Suffixes(frame)), suffix);
        // The preview puts a sample nick between the parts, so the first row shows
        // "(NickName)name".
        QCOMPARE(Find<QLabel>(&dialog, "Label13")->text(), prefix + QStringLiteral("NickName") + suffix);
        // System lines have no frame, so the panel must go away for them.
        SelectSlot(&dialog, csSystem);
        QVERIFY(!Find<QWidget>(&dialog, "Panel3")->isVisible());
    }

    void aStyleBoxStoresItsFlagWithoutChangingTheColour()
    {
        TIRCOptForm dialog;
        dialog.show();
        // Kept by value, so the click below can't alter what it is compared with.
        const TFontColStyle before = dialog.Data().Colors(csPrivMsg);
        SelectSlot(&dialog, csPrivMsg);
        Click(&dialog, "CheckBox4");
        QCOMPARE(dialog.Data().Colors(csPrivMsg).Color, before.Color);
        // The click toggles the box, so this holds only while the slot's starting style lacks
        // bold. Any other style bits must survive.
        QCOMPARE(dialog.Data().Colors(csPrivMsg).Style, TFontStyles(before.Style | fsBold));
        QVERIFY(Find<QListWidget>(&dialog, "ListBox1")->item(csPrivMsg)->font().bold());
    }

    void anUnlistedLogExtensionIsShownAndSavedAsTheFirstListed()
    {
        TOmbrelChatFontSetting live = LiveSettings();
        // The dot in the folder "%v.d" must not be taken for the start of the extension. Only
        // ".text" is cut off, and as the list lacks it, ".txt" takes its place; ".htm" is listed
        // and stays.
        live.SetTextLogFileName(u"/logs/%v.d/%r.text");
        live.SetHTMLLogFileName(u"/logs/%v/%r.htm");
        TIRCOptForm dialog;
        dialog.SetData(live);
        QCOMPARE(Find<QLineEdit>(&dialog, "Edit3")->text(), QStringLiteral("/logs/%v.d/%r"));
        QCOMPARE(Find<QComboBox>(&dialog, "ComboBox2")->currentText(), QStringLiteral(".txt"));
        QCOMPARE(Find<QComboBox>(&dialog, "ComboBox3")->currentText(), QStringLiteral(".htm"));
        // Accepting without a single edit is enough to store the replaced extension.
        QVERIFY(RunModal(dialog, TLeftOpen::Accept, [] {}));
        QVERIFY(dialog.Data().TextLogFileName() == u"/logs/%v.d/%r.txt");
        QVERIFY(dialog.Data().HTMLLogFileName() == u"/logs/%v/%r.htm");
    }

    void keywordsTypedTwiceAreStoredOnceInOrder()
    {
        TIRCOptForm dialog;
        dialog.SetData(LiveSettings());
        RunModal(dialog, TLeftOpen::Accept, [&] {
            // Five lines shrink to two: the blank one goes, the second "tarou" is a repeat, and
            // "alice" equals "Alice" when case is ignored, so the earlier spelling stays. The
            // result is sorted, which puts Alice ahead of tarou.
            Find<QPlainTextEdit>(&dialog, "RichEdit2")->setPlainText(QStringLiteral("tarou\nAlice\n\ntarou\nalice"));
        });
        const std::vector<WideString> expected = {u"Alice", u"tarou"};
        QVERIFY(dialog.Data().CallKeyWord().Items() == expected);
        // Feeding the result back checks the other direction, from stored items to one line each.
        dialog.SetData(dialog.Data());
        QCOMPARE(Find<QPlainTextEdit>(&dialog, "RichEdit2")->toPlainText(), QStringLiteral("Alice\ntarou"));
    }

    void theCommandPagePreviewsTheTemplateAndInsertsPlaceholders()
    {
        TIRCOptForm dialog;
        dialog.show();
        auto* tree = Find<QTreeWidget>(&dialog, "TreeView2");
        // A group node has no template of its own, so the edit is disabled until an event below it
        // is chosen.
        tree->setCurrentItem(EventNode(&dialog, QStringLiteral("出入り")));
        QVERIFY(!Enabled(&dialog, "Edit2"));
        tree->setCurrentItem(EventNode(&dialog, QStringLiteral("PART")));
        QVERIFY(Enabled(&dialog, "Edit2"));
        Type(&dialog, "Edit2", QStringLiteral("%n left %c: "));
        // Button8 inserts at the cursor, so the cursor goes to the end with nothing selected; %m
        // then lands after "%c: ".
        Find<QLineEdit>(&dialog, "Edit2")->end(false);
        Click(&dialog, "Button8");
        Find<QCheckBox>(&dialog, "CheckBox3")->click();
        const TTextColStyle stored = dialog.Data().EventStyles(esPart);
        QVERIFY(stored.Text == u"%n left %c: %m");
        QCOMPARE(stored.Style, fsItalic);
        // Sample values fill the template: %n becomes Nick, %c #Channel and %m Message. The
        // leading space comes from the preview, not from the template.
        QCOMPARE(Find<QTextEdit>(&dialog, "RichEdit1")->toPlainText(), QStringLiteral(" Nick left #Channel: Message"));
    }

    void theTokenButtonsFillTheListAndInsertTheChosenToken()
    {
        TIRCOptForm dialog;
        dialog.show();
        ShowPage(&dialog, QStringLiteral("ログファイル"));
        auto* tokens = Find<QTreeWidget>(&dialog, "ListView1");
        QCOMPARE(tokens->topLevelItemCount(), 22);
        Click(&dialog, "OtherBTN");
        QCOMPARE(tokens->topLevelItemCount(), 2);
        tokens->setCurrentItem(tokens->topLevelItem(0));
        auto* edit = Find<QLineEdit>(&dialog, "Edit3");
        // setText leaves the cursor at the end, which is where the chosen token goes in.
        edit->setText(QStringLiteral("/x/"));
        Click(&dialog, "Button14");
        QCOMPARE(edit->text(), QStringLiteral("/x/%v"));
        // The tooltip shows the name with a sample server for %v and the chosen extension added.
        QCOMPARE(Find<QWidget>(&dialog, "GroupBox5")->toolTip(), QStringLiteral("/x/サーバー.txt"));
    }

    void anEditedKickTemplateShapesTheNextKickLine()
    {
        TTempFolder folder;
        TIRCFontModule fonts(folder.Path() + "Styles.ini");
        // With both logs off, the event below writes no log files.
        fonts.FontData().SetSaveTextLog(false);
        fonts.FontData().SetSaveHTMLLog(false);
        TIRCOptForm dialog;
        dialog.SetData(fonts.FontData());
        QVERIFY(RunModal(dialog, TLeftOpen::Accept, [&] {
            Find<QTreeWidget>(&dialog, "TreeView2")->setCurrentItem(EventNode(&dialog, QStringLiteral("KICK")));
            Type(&dialog, "Edit2", QStringLiteral("%n threw %t out of %c (%m)"));
        }));
        // Hands the accepted copy to the formatter, as a caller does after OK.
        fonts.SetFontData(&dialog.Data());
        TRecordingView view;
        fonts.AddEvent(&view, u"net", u"#room", u"KICK", u"me", u"alice", u"a", u"h", u"#room", u"bob", u"bye", false,
                       true);
        // The template gives alice for %n, bob for %t, #room for %c and bye for %m. Only the end
        // is compared, so text ahead of it doesn't matter.
        QVERIFY(view.Text().ends_with(u" alice threw bob out of #room (bye)"));
    }

    void testPlaysAnExistingFileAndStopsOtherwise()
    {
        TTempFolder folder;
        WriteFile(folder.Path() + "call.wav", "RIFF");
        std::vector<std::string> heard;
        TIRCOptForm dialog;
        // Both handlers write to one list, so the order of playing and stopping can be checked
        // without any sound.
        dialog.OnPlaySound = [&](const std::string& file) { heard.push_back(file); };
        dialog.OnStopSound = [&] { heard.push_back("stop"); };
        dialog.show();
        Type(&dialog, "EE1", QString::fromStdString(folder.Path() + "call.wav"));
        Click(&dialog, "Button16");
        // This path was never created, so the button must ask for a stop and not pass the name on.
        Type(&dialog, "EE1", QString::fromStdString(folder.Path() + "missing.wav"));
        Click(&dialog, "Button16");
        const std::vector<std::string> expected = {folder.Path() + "call.wav", "stop"};
        QVERIFY(heard == expected);
    }
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(IRCSettingDialogTest)
#include "IRCSettingDialogTest.moc"
