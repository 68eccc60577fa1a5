// The small dialogs, the call window and the private-message window: their properties and the choices
// they hand back.
#include "settings/CConnect.h"
#include "ui/FCalled.h"
#include "ui/FColor.h"
#include "ui/FGetPrivMsg.h"
#include "ui/FInvite.h"
#include "ui/FInvited.h"
#include "ui/FKick.h"
#include "ui/FNickChange.h"
#include "ui/FQuitMessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

using namespace ombrel;

// Drives the windows as a user would: a test builds a fresh window on its stack, finds child
// widgets by object name, clicks or edits them, then checks the properties the window hands back.
// Modal dialogs block inside Execute or AskNickChange, so the user's actions are queued beforehand
// and run within the modal loop. The call, private-message and invitation windows show themselves
// when a row is added and are driven directly, reporting through callbacks. The metatype
// declaration lets the enum pass through QVariant, which test-data columns need.
Q_DECLARE_METATYPE(TSameNameType)

namespace {

// Runs Execute with User acting inside the modal loop.
template <typename Dialog> bool ExecuteWith(Dialog& dialog, std::function<void()> user)
{
    // Has to be queued before Execute, which does not return until the dialog ends. An action that
    // leaves the dialog open would therefore leave the test waiting. Passing the dialog as context
    // drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [user] { user(); });
    return dialog.Execute();
}

// The name is the child's object name, searched at any depth. QVERIFY2 returns from this helper
// alone when the widget is missing: the failure is recorded under that name, and the caller
// carries on.
template <typename Widget> void Click(QWidget& dialog, const char* name)
{
    Widget* widget = dialog.findChild<Widget*>(QLatin1String(name));
    QVERIFY2(widget, name);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Reads one column from top to bottom, so a single comparison checks both the contents and the
// order of the rows.
QStringList Rows(const QTreeWidget* list, int column)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(column);
    return rows;
}

std::vector<WideString> Wide(const QStringList& texts)
{
    std::vector<WideString> wide;
    for (const QString& text : texts)
        wide.push_back(text.toStdU16String());
    return wide;
}

// Converting back to QStringList lets QCOMPARE report the index and the readable text of the first
// difference.
QStringList Narrow(const std::vector<WideString>& texts)
{
    QStringList narrow;
    for (const WideString& text : texts)
        narrow << QString::fromStdU16String(text);
    return narrow;
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data is called first to
// fill the table for its namesake, which then runs once per row.
class SmallDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void NickRuleRoundTrips_data();
    void NickRuleRoundTrips();
    void AskNickChange_data();
    void AskNickChange();
    void AskNickChangeClosedKeepsTheNick();
    void QuitDestRoundTrips();
    void QuitConfirmAndCancel();
    void InviteKeepsChoicesSorted();
    void InvitationsNewestFirst();
    void KickChoosesTheFirstMember();
    void ColorCellConfirms_data();
    void ColorCellConfirms();
    void ColorCancelChoosesNothing();
    void CallWindowKeepsTenRows();
    void CallWindowActivates();
    void PrivateWindowFindsItsRow();
    void PrivateWindowStaysOnTopByChoice();
};

void SmallDialogsTest::NickRuleRoundTrips_data()
{
    // The column types and names must match the QFETCH lines of the test that reads them.
    QTest::addColumn<TSameNameType>("written");
    QTest::addColumn<TSameNameType>("read");
    QTest::newRow("dialog") << TSameNameType::sntHandleDialog << TSameNameType::sntHandleDialog;
    QTest::newRow("number") << TSameNameType::sntNumber << TSameNameType::sntNumber;
    QTest::newRow("underbar") << TSameNameType::sntUnderBar << TSameNameType::sntUnderBar;
    // The dialog does not hand this value back: it reads as sntUnderBar, the same as the default.
    QTest::newRow("first confirm") << TSameNameType::sntFirstConfirm << TSameNameType::sntUnderBar;
}

void SmallDialogsTest::NickRuleRoundTrips()
{
    QFETCH(TSameNameType, written);
    QFETCH(TSameNameType, read);
    TNickChangeDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ニックネーム変更の設定"));
    QCOMPARE(dialog.SameType(), TSameNameType::sntUnderBar); // the default
    // Moves away from the default first. Otherwise the rows that expect sntUnderBar would pass
    // even if SetSameType did nothing.
    dialog.SetSameType(TSameNameType::sntNumber);
    dialog.SetSameType(written);
    QCOMPARE(dialog.SameType(), read);
}

void SmallDialogsTest::AskNickChange_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("typed"); // empty: the box is left as it is
    QTest::addColumn<QString>("nick");
    QTest::addColumn<TSameNameType>("stored");
    // The choice is the object name of a radio button. All rows start from the nick "taro", for
    // which this rule gives "taro_".
    QTest::newRow("underbar") << QStringLiteral("UnderBar") << QString() << QStringLiteral("taro_")
                              << TSameNameType::sntUnderBar;
    // The number rule appends a digit starting from 0, so "taro" becomes "taro0".
    QTest::newRow("number") << QStringLiteral("Number") << QString() << QStringLiteral("taro0")
                            << TSameNameType::sntNumber;
    // With this choice the nick comes from the edit box, so this is the one row that types
    // something.
    QTest::newRow("dialog") << QStringLiteral("HandleDialog") << QStringLiteral("taro2") << QStringLiteral("taro2")
                            << TSameNameType::sntHandleDialog;
}

void SmallDialogsTest::AskNickChange()
{
    QFETCH(QString, choice);
    QFETCH(QString, typed);
    QFETCH(QString, nick);
    QFETCH(TSameNameType, stored);
    TNickChangeDialog dialog;
    TIRCConnectServer setting;
    // Capturing by reference is fine here because AskNickChange keeps this stack frame alive until
    // the dialog closes.
    QTimer::singleShot(0, &dialog, [&] {
        QCOMPARE(dialog.NickName(), WideString(u"taro"));
        dialog.findChild<QRadioButton*>(choice)->setChecked(true);
        if (!typed.isEmpty())
            dialog.findChild<QLineEdit*>("NickName")->setText(typed);
        Click<QPushButton>(dialog, "OK");
    });
    QCOMPARE(QString::fromStdU16String(dialog.AskNickChange(setting, u"taro")), nick);
    // OK also writes the chosen rule into the connection setting, besides returning the nick.
    QCOMPARE(setting.SameNameType(), stored);
}

void SmallDialogsTest::AskNickChangeClosedKeepsTheNick()
{
    TNickChangeDialog dialog;
    TIRCConnectServer setting;
    // Number is picked before closing, so a dialog that applied its choice on close would return
    // "taro0" and store sntNumber. Without OK, the old nick comes back and the setting keeps the
    // value it was created with.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.findChild<QRadioButton*>("Number")->setChecked(true);
        dialog.close();
    });
    QCOMPARE(dialog.AskNickChange(setting, u"taro"), WideString(u"taro"));
    QCOMPARE(setting.SameNameType(), TSameNameType::sntFirstConfirm);
}

void SmallDialogsTest::QuitDestRoundTrips()
{
    TQuitMessageForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("退出メッセージの確認"));
    form.SetQuitDest(u"#japan チャンネル");
    // The heading is the destination plus a fixed ending, and QuitDest gives back the destination
    // without that ending.
    QCOMPARE(form.findChild<QLabel*>("Heading")->text(), QStringLiteral("#japan チャンネルから退出します。"));
    QCOMPARE(form.QuitDest(), WideString(u"#japan チャンネル"));
    form.SetQuitDest(u"<b>#x</b>"); // a channel name is shown as it is
    // A label left on Qt's automatic text format would take the tags for markup and hide them.
    QCOMPARE(form.findChild<QLabel*>("Heading")->textFormat(), Qt::PlainText);
    QCOMPARE(form.QuitDest(), WideString(u"<b>#x</b>"));
    form.SetQuitMessage(u"またね");
    QCOMPARE(form.QuitMessage(), WideString(u"またね"));
}

void SmallDialogsTest::QuitConfirmAndCancel()
{
    TQuitMessageForm form;
    form.SetQuitDest(u"全てのサーバー");
    QVERIFY(ExecuteWith(form, [&] { Click<QPushButton>(form, "Quit"); }));
    // The same form runs a second time, so the result must reflect the latest button and not the
    // earlier Quit.
    QVERIFY(!ExecuteWith(form, [&] { Click<QPushButton>(form, "Cancel"); }));
}

void SmallDialogsTest::InviteKeepsChoicesSorted()
{
    TInviteForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("チャンネルへの呼び出し"));
    form.SetNames(Wide({"taro", "Alice", "bob", "花子"}));
    form.SetChannels(Wide({"#b", "#A", "#日本"}));
    QCOMPARE(Narrow(form.Names()), (QStringList{"Alice", "bob", "taro", "花子"}));
    QCOMPARE(Narrow(form.Channels()), (QStringList{"#A", "#b", "#日本"}));
    // Neither value is in the lists set above, so both fields must accept free text as well as a
    // listed choice.
    form.SetInviteName(u"someone");
    form.SetInviteChannel(u"#new");
    QVERIFY(ExecuteWith(form, [&] { Click<QPushButton>(form, "Invite"); }));
    QCOMPARE(form.InviteName(), WideString(u"someone"));
    QCOMPARE(form.InviteChannel(), WideString(u"#new"));
}

void SmallDialogsTest::InvitationsNewestFirst()
{
    TInvitedForm form;
    // With no rows there is no current invitation: the texts are empty and the code is -1.
    QCOMPARE(form.ServerName(), WideString());
    QCOMPARE(form.Channel(), WideString());
    QCOMPARE(form.Code(), -1);
    form.AddInvitation(u"irc1", u"taro", 50220, u"#one");
    form.AddInvitation(u"irc2", u"hana", 65001, u"#two");
    form.AddInvitation(u"irc1", u"jiro", 932, u"#three");
    QVERIFY(form.isVisible());
    QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    auto* list = form.findChild<QTreeWidget*>("ListView1");
    // Each new invitation goes in at the top and becomes the current row, which the getters read.
    QCOMPARE(Rows(list, 2), (QStringList{"#three", "#two", "#one"}));
    QCOMPARE(form.Channel(), WideString(u"#three"));
    QCOMPARE(form.Code(), 932);
    // The getters follow the selection: row 1 is the second invitation, with code 65001.
    list->setCurrentItem(list->topLevelItem(1));
    QCOMPARE(form.ServerName(), WideString(u"irc2"));
    QCOMPARE(form.Code(), 65001);
    list->setCurrentItem(list->topLevelItem(2));
    QCOMPARE(form.Code(), 50220);

    int accepted = 0;
    // Row 2 is still selected from above, so the handler must see "#one" and not the newest
    // invitation.
    form.OnAcceptInvite = [&](TInvitedForm* sender) {
        QCOMPARE(sender, &form);
        QCOMPARE(sender->Channel(), WideString(u"#one"));
        ++accepted;
    };
    Click<QPushButton>(form, "Join");
    QCOMPARE(accepted, 1);
    // Join hides the window as well as calling the handler.
    QVERIFY(!form.isVisible());
    QCOMPARE(list->topLevelItemCount(), 3); // rows stay
}

void SmallDialogsTest::KickChoosesTheFirstMember()
{
    TKickDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("参加者の蹴りだし"));
    dialog.SetServerName(u"irc1");
    dialog.SetChannel(u"#japan");
    dialog.SetKickableUsers(Wide({"taro", "Alice", "bob"}));
    QCOMPARE(Narrow(dialog.KickableUsers()), (QStringList{"Alice", "bob", "taro"}));
    // Index 2 is "taro" in the sorted list. Opening the dialog moves the choice back to the first
    // member, so "Alice" is expected inside the modal loop and this selection does not survive.
    dialog.findChild<QComboBox*>("KickUser")->setCurrentIndex(2);
    QVERIFY(!dialog.findChild<QComboBox*>("KickUser")->isEditable());
    QVERIFY(ExecuteWith(dialog, [&] {
        QCOMPARE(dialog.KickUser(), WideString(u"Alice"));
        dialog.findChild<QLineEdit*>("Reason")->setText(QStringLiteral("荒らし"));
        Click<QPushButton>(dialog, "Kick");
    }));
    QCOMPARE(dialog.Reason(), WideString(u"荒らし"));
    QCOMPARE(dialog.ServerName(), WideString(u"irc1"));
    QCOMPARE(dialog.Channel(), WideString(u"#japan"));
}

void SmallDialogsTest::ColorCellConfirms_data()
{
    QTest::addColumn<int>("backgroundRow");
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("background");
    QTest::addColumn<QString>("code");
    // Row 0 of the background list is the default, so a colour sits one row below its number: row
    // 2 is colour 1. The literal is split after \x03 because a hex escape would otherwise swallow
    // the digits that follow.
    QTest::newRow("[4] on [1]") << 2 << 4 << 1
                                << QStringLiteral("\x03"
                                                  "04,01");
    // The default background reads as -1, and the code then carries the text colour alone, with no
    // comma.
    QTest::newRow("[12] on default") << 0 << 12 << -1
                                     << QStringLiteral("\x03"
                                                       "12");
    // Covers both ends of the range: colour 0 is still written with two digits, and the last row,
    // 16, gives 15.
    QTest::newRow("[0] on [15]") << 16 << 0 << 15
                                 << QStringLiteral("\x03"
                                                   "00,15");
}

void SmallDialogsTest::ColorCellConfirms()
{
    QFETCH(int, backgroundRow);
    QFETCH(int, cell);
    QFETCH(int, background);
    QFETCH(QString, code);
    TColorForm form;
    // One default entry plus the sixteen colours 0 to 15.
    QCOMPARE(form.BackgroundList()->count(), 17);
    QCOMPARE(form.BackgroundList()->itemText(0), QStringLiteral("[デフォルト]"));
    QCOMPARE(form.Cell(4)->text(), QStringLiteral("[4]"));
    QVERIFY(ExecuteWith(form, [&] {
        form.BackgroundList()->setCurrentIndex(backgroundRow);
        // Clicking a cell is the confirmation itself, so the background has to be chosen before
        // it.
        QTest::mouseClick(form.Cell(cell), Qt::LeftButton);
    }));
    QCOMPARE(form.ForeColorIndex(), cell);
    QCOMPARE(form.BackColorIndex(), background);
    QCOMPARE(QString::fromStdU16String(form.ColorCodeText()), code);
}

void SmallDialogsTest::ColorCancelChoosesNothing()
{
    TColorForm form;
    QVERIFY(!ExecuteWith(form, [&] { Click<QPushButton>(form, "Cancel"); }));
    // Cancel leaves no text colour, and without one the code text is empty rather than a bare
    // control character.
    QCOMPARE(form.ForeColorIndex(), -1);
    QVERIFY(form.ColorCodeText().empty());
}

void SmallDialogsTest::CallWindowKeepsTenRows()
{
    TCalledForm form;
    QCOMPARE(form.ServerID(), -1);
    // Eleven calls are one more than the window keeps. The server number alternates between 1 and
    // 0, so the newest call, 11, has 1.
    for (int call = 1; call <= 11; ++call)
        form.AddCall(call % 2, u"irc", QString::number(call).prepend(QLatin1Char('#')).toStdU16String(), u"taro");
    QVERIFY(form.isVisible());
    QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(form.List()->topLevelItemCount(), TCalledForm::MaxCalls);
    QCOMPARE(Rows(form.List(), 2).front(), QStringLiteral("#11"));
    QCOMPARE(Rows(form.List(), 2).back(), QStringLiteral("#2")); // the oldest, #1, dropped out
    QCOMPARE(form.Channel(), WideString(u"#11"));
    QCOMPARE(form.ServerID(), 1);
    QCOMPARE(Rows(form.List(), 1).front(), QStringLiteral("taro"));
    const QTreeWidget* list = form.List();
    // Set when the window was first shown; the last column also takes the room left.
    QCOMPARE((QList<int>{list->columnWidth(0), list->columnWidth(1)}), (QList<int>{90, 90}));
    QVERIFY(list->columnWidth(2) >= 120);
}

void SmallDialogsTest::CallWindowActivates()
{
    TCalledForm form;
    form.AddCall(3, u"irc3", u"#a", u"hana");
    int pushed = 0;
    form.OnPushActive = [&](TCalledForm* sender) {
        QCOMPARE(sender->ServerName(), WideString(u"irc3"));
        QCOMPARE(sender->ServerID(), 3);
        QCOMPARE(sender->Channel(), WideString(u"#a"));
        ++pushed;
    };
    // Button1 calls the handler and hides the window; Button2, below, only hides it, so the count
    // stays at 1.
    Click<QPushButton>(form, "Button1");
    QCOMPARE(pushed, 1);
    QVERIFY(!form.isVisible());
    // Shown again because Button1 hid it; otherwise the last check would pass without Button2
    // doing anything.
    form.show();
    Click<QPushButton>(form, "Button2");
    QCOMPARE(pushed, 1);
    QVERIFY(!form.isVisible());
}

void SmallDialogsTest::PrivateWindowFindsItsRow()
{
    TGetPrivForm form;
    QCOMPARE(form.ServerID(), -1);
    form.AddPrivate(1, u"irc2", u"taro");
    form.AddPrivate(0, u"irc1", u"hana");
    form.AddPrivate(1, u"irc2", u"Taro"); // names are compared exactly
    // Rows of one server stand together, with irc1 first although it was added second.
    QCOMPARE(Rows(form.List(), 0), (QStringList{"irc1", "irc2", "irc2"}));
    QCOMPARE(Rows(form.List(), 1), (QStringList{"hana", "taro", "Taro"}));

    // Moves the selection away from "taro", so the checks below show that the repeated call brings
    // it back.
    form.List()->setCurrentItem(form.List()->topLevelItem(0));
    form.AddPrivate(1, u"irc2", u"taro"); // again: selected, not added
    QCOMPARE(form.List()->topLevelItemCount(), 3);
    QCOMPARE(form.UserName(), WideString(u"taro"));
    QCOMPARE(form.ServerName(), WideString(u"irc2"));
    QCOMPARE(form.ServerID(), 1);

    form.AddPrivate(0, u"irc1", u"taro"); // the same nick on another server gets its own row
    QCOMPARE(form.List()->topLevelItemCount(), 4);
    QCOMPARE(form.ServerID(), 0);

    // A row shows the first line of the sender's latest message.
    form.AddPrivate(0, u"irc1", u"hana", u"first line\r\nsecond line");
    // The text is cut at the line break, and the existing row for "hana" is updated and selected.
    QCOMPARE(form.List()->currentItem()->text(2), QStringLiteral("first line"));
    form.AddPrivate(0, u"irc1", u"hana", u"newer");
    QCOMPARE(form.List()->currentItem()->text(2), QStringLiteral("newer"));
    QCOMPARE(form.List()->topLevelItemCount(), 4);
    // Without its bold and colour codes, which a list row would show as boxes.
    form.AddPrivate(0, u"irc1", u"SaslServ",
                    u"Last failed attempt from: \x02<Unknown user>\x02 \x03"
                    u"04,01on\x03 localhost\r\n\x02second");
    // The colour code goes together with its digits "04,01", while the closing \x03 has none to
    // remove. The spaces around the codes stay, and the second line is dropped as before.
    QCOMPARE(form.List()->currentItem()->text(2),
             QStringLiteral("Last failed attempt from: <Unknown user> on localhost"));
    QCOMPARE(form.List()->currentItem()->toolTip(2), form.List()->currentItem()->text(2));

    int pushed = 0;
    form.OnPushActive = [&](TGetPrivForm*) { ++pushed; };
    Click<QPushButton>(form, "Button1");
    QCOMPARE(pushed, 1);
    QVERIFY(form.isVisible()); // stays open
    Click<QPushButton>(form, "Button2");
    QVERIFY(!form.isVisible());
}

void SmallDialogsTest::PrivateWindowStaysOnTopByChoice()
{
    TGetPrivForm form;
    QVERIFY(form.StayOnTop()->isChecked());
    form.AddPrivate(0, u"irc1", u"taro");
    QVERIFY(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form.StayOnTop()->setChecked(false);
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Changing window flags hides a widget in Qt, so the form has to show itself again after the
    // switch.
    QVERIFY(form.isVisible());
    // A new row shows the window, and that must not bring back the hint the user turned off.
    form.AddPrivate(0, u"irc1", u"hana");
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// Supplies main with the QApplication that widgets need. The moc include has to follow because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(SmallDialogsTest)
#include "SmallDialogsTest.moc"
