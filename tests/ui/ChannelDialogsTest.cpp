// The join dialog and the channel dialog: the channel prefix, the code-page choice, the mode text and its
// controls, the topic size on the wire, operator rules and what is stored.
#include "DialogDriving.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "text/CodePages.h"
#include "ui/FJoin.h"
#include "ui/FTopicMode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace ombrel;

namespace {

// Goes through QString because QCOMPARE can print two QStrings when they differ, which makes a
// failing row readable.
QString Q(const WideString& text)
{
    return QString::fromStdU16String(text);
}

WideString W(const QString& text)
{
    return text.toStdU16String();
}

// A channel dialog on a joined channel where the user is an operator.
void PrepareOperator(TTopicModeDialog& dialog, const QString& mode)
{
    // The dialog becomes an operator's before the text arrives. Without that status the controls
    // leave the mode text alone, as WithoutOperatorStatus shows, so tests that click boxes depend
    // on this line.
    dialog.SetHasOp(true);
    dialog.SetMode(W(mode));
}

// Reads the edit field itself, arguments included. Mode() would not do here: for "+ntlk 10 pw" it
// gives just "+ntlk".
QString ModeText(TTopicModeDialog& dialog)
{
    return Child<QLineEdit>(dialog, "EE1")->text();
}

} // namespace

// There are no fields: a test that needs a dialog builds its own, so the order of the slots
// doesn't matter. Qt Test pairs a slot with its table by name, so "X_data" must be renamed
// together with "X", and the QFETCH names and types must match the columns declared there.
class ChannelDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void JoinChannelGetsPrefix_data();
    void JoinChannelGetsPrefix();
    void JoinCodePageChoice_data();
    void JoinCodePageChoice();
    void JoinPasswordOnlyWhenTicked();
    void JoinOffersReadyServersOnly();
    void JoinSkipsSessionsNotReady();

    void ModeArguments_data();
    void ModeArguments();
    void ModeTextSetsControls_data();
    void ModeTextSetsControls();
    void ControlsWriteModeText_data();
    void ControlsWriteModeText();
    void TypingModeTextUpdatesControls();
    void ChangingOneBoxKeepsLimitAndKey();
    void ModesObjectFollowsText();
    void TopicSize_data();
    void TopicSize();
    void TopicLongerThanTheServerTakesIsRefused();
    void WithoutOperatorStatus_data();
    void WithoutOperatorStatus();
    void EllipsisOpensModePage();
    void ChannelNameEditing();
    void SavedChannelBoxes();
    void SaveToCopiesEverything();
    void SavedModeText_data();
    void SavedModeText();
    void LoadedChannelKeepsItsKey();
};

// "prefix" is the text of the label beside the edit field and "channel" is the whole name that
// Channel() returns. A name that starts with # or & is left as it is; otherwise # goes in front.
// An empty field follows the same rule and gives "#", so a caller cannot detect a missing name by
// testing for an empty string.
void ChannelDialogsTest::JoinChannelGetsPrefix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("channel");
    QTest::newRow("with #") << "#abc"
                            << ""
                            << "#abc";
    QTest::newRow("bare name") << "abc"
                               << "#"
                               << "#abc";
    QTest::newRow("with &") << "&local"
                            << ""
                            << "&local";
    QTest::newRow("japanese") << "日本"
                              << "#"
                              << "#日本";
    QTest::newRow("empty") << ""
                           << "#"
                           << "#";
}

void ChannelDialogsTest::JoinChannelGetsPrefix()
{
    QFETCH(QString, typed);
    QFETCH(QString, prefix);
    QFETCH(QString, channel);
    TJoinDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("入るチャンネルの設定"));
    // Starts from a name that brings its own #, so the label has to be worked out again once the
    // field is cleared and typed into.
    dialog.SetChannel(u"#before");
    auto* edit = Child<QLineEdit>(dialog, "Edit1");
    // Needed because TypeText adds to what the field already holds. In the "empty" row nothing is
    // typed, so this clearing alone must bring the label to "#".
    edit->clear();
    TypeText(edit, typed);
    QCOMPARE(Child<QLabel>(dialog, "Label3")->text(), prefix);
    QCOMPARE(Q(dialog.Channel()), channel);
    // The same rows go through the setter too: setting "abc" from code has to end in the same
    // "#abc" as typing it.
    dialog.SetChannel(W(typed));
    QCOMPARE(Q(dialog.Channel()), channel);
}

// "entry" is the row of the code-page list: 0 gives code 0 (automatic), 1 gives cpJIS and 2 gives
// cpUTF8. In the "box clear" row Code() still reports cpUTF8, so the caller has to ask
// DefaultCode() to learn whether a code was chosen at all.
void ChannelDialogsTest::JoinCodePageChoice_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("defaultCode");
    QTest::addColumn<int>("code");
    QTest::newRow("box clear") << false << 2 << true << cpUTF8;
    QTest::newRow("automatic") << true << 0 << false << 0;
    QTest::newRow("jis") << true << 1 << false << cpJIS;
    QTest::newRow("utf-8") << true << 2 << false << cpUTF8;
}

void ChannelDialogsTest::JoinCodePageChoice()
{
    QFETCH(bool, tick);
    QFETCH(int, entry);
    QFETCH(bool, defaultCode);
    QFETCH(int, code);
    TJoinDialog dialog;
    dialog.SetDefaultCode(true);
    auto* codes = Child<QComboBox>(dialog, "ComboBox2");
    // The dialog is never shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the list would appear if the dialog were shown.
    QVERIFY(!codes->isVisibleTo(&dialog));
    QCOMPARE(codes->itemText(0), QStringLiteral("自動的に決める"));
    if (tick)
        ClickButton(dialog, "CheckBox2");
    QCOMPARE(codes->isVisibleTo(&dialog), tick);
    codes->setCurrentIndex(entry);
    QCOMPARE(dialog.DefaultCode(), defaultCode);
    QCOMPARE(dialog.Code(), code);
    // The list is visible exactly when the default code is off. After the flag is reversed,
    // visibility therefore equals the old value: in the "jis" row defaultCode is false, true is
    // set, and the list must be hidden.
    dialog.SetDefaultCode(!defaultCode);
    QCOMPARE(codes->isVisibleTo(&dialog), defaultCode);
}

void ChannelDialogsTest::JoinPasswordOnlyWhenTicked()
{
    TJoinDialog dialog;
    auto* key = Child<QLineEdit>(dialog, "Edit2");
    QVERIFY(!key->isEnabled());
    // A password that isn't empty ticks the box by itself, and the tick is what enables the field.
    dialog.SetPassword(u"secret");
    QVERIFY(Child<QCheckBox>(dialog, "CheckBox1")->isChecked());
    QVERIFY(key->isEnabled());
    QCOMPARE(dialog.Password(), WideString(u"secret"));
    ClickButton(dialog, "CheckBox1");
    QVERIFY(!key->isEnabled());
    // Password() goes by the box: once the tick is gone the result is empty, so a channel can be
    // joined without a key after one was entered.
    QCOMPARE(dialog.Password(), WideString());
    // The box is already clear at this point, so this checks that an empty password does not tick
    // it.
    dialog.SetPassword(u"");
    QVERIFY(!Child<QCheckBox>(dialog, "CheckBox1")->isChecked());
}

void ChannelDialogsTest::JoinOffersReadyServersOnly()
{
    // A server's ID is its position in this list: alpha 0, beta 1, gamma 2, delta 3.
    TIRCConnectServerList settings;
    for (const char* name : {"alpha", "beta", "gamma", "delta"})
        settings.Add()->SetName(name);
    TJoinDialog dialog;
    // The callback is asked with the position in the settings, and servers it turns down get no
    // row. Beta and delta stay, in their order in the settings.
    dialog.Prepare(settings, [](int index) { return index == 1 || index == 3; });
    auto* servers = Child<QComboBox>(dialog, "ComboBox1");
    QCOMPARE(servers->count(), 2);
    QCOMPARE(servers->itemText(0), QStringLiteral("beta"));
    QCOMPARE(servers->itemText(1), QStringLiteral("delta"));
    // ServerID is the position in the settings, not the row in the list. Delta stands in row 1 but
    // its ID is 3, so the two numbers must not be mixed up once servers are left out.
    dialog.SetServerID(3);
    QCOMPARE(dialog.ServerID(), 3);
    dialog.SetServerID(0); // not ready: nothing is chosen
    QCOMPARE(dialog.ServerID(), -1);
    dialog.SetServerID(1);
    // Button1 ends Execute with true and Button2 with false. The ID chosen before must still be
    // readable after the dialog has closed.
    QVERIFY(ExecuteDriven(
        dialog, [&] { return dialog.Execute(); }, [&] { ClickButton(dialog, "Button1"); }));
    QCOMPARE(dialog.ServerID(), 1);
    QVERIFY(!ExecuteDriven(
        dialog, [&] { return dialog.Execute(); }, [&] { ClickButton(dialog, "Button2"); }));
}

void ChannelDialogsTest::JoinSkipsSessionsNotReady()
{
    TIRCConnectServerList settings;
    for (const char* name : {"alpha", "beta", "gamma"})
        settings.Add()->SetName(name);
    // Sessions match servers by position. Three servers against two sessions makes position 2
    // point past the end of the session list, which Prepare has to treat as not ready.
    TOmbrelChatServerList sessions{TSessionEnvironment{}};
    sessions.Add();
    sessions.Add(); // gamma has no session yet
    TJoinDialog dialog;
    // Fills the list first. The count of 0 further down then shows that Prepare empties the old
    // rows, and not merely that a new dialog has none.
    dialog.Prepare(settings, [](int) { return true; });
    QCOMPARE(Child<QComboBox>(dialog, "ComboBox1")->count(), 3);
    dialog.Prepare(settings, sessions); // none connected
    QCOMPARE(Child<QComboBox>(dialog, "ComboBox1")->count(), 0);
    // With no rows left there is no choice either, and -1 stands for that. A caller must check for
    // it before using the ID as an index.
    QCOMPARE(dialog.ServerID(), -1);
}

// The text splits at the first space: letters into Mode(), the rest unchanged into Key(). The
// arguments are then handed out in the order of the letters l and k. For "+ntkl pw 10" k comes
// first and takes "pw", then l takes 10; for "+ntlk 10 pw" it is the other way round.
void ChannelDialogsTest::ModeArguments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("password");
    QTest::newRow("limit then key") << "+ntlk 10 pw"
                                    << "+ntlk"
                                    << "10 pw" << 10 << "pw";
    QTest::newRow("key then limit") << "+ntkl pw 10"
                                    << "+ntkl"
                                    << "pw 10" << 10 << "pw";
    // The key ends at a comma, though Key() keeps the whole remainder "pw,more". No l is present,
    // so the limit is -1, which means none.
    QTest::newRow("key only, up to a comma") << "+k pw,more"
                                             << "+k"
                                             << "pw,more" << -1 << "pw";
    QTest::newRow("limit only") << "+nl 25"
                                << "+nl"
                                << "25" << 25 << "";
    // The l uses up its argument even when that is no number. "ten" gives a limit of -1, and k
    // still gets "pw" and not "ten".
    QTest::newRow("limit not a number") << "+lk ten pw"
                                        << "+lk"
                                        << "ten pw" << -1 << "pw";
    QTest::newRow("no arguments") << "+nt"
                                  << "+nt"
                                  << "" << -1 << "";
    QTest::newRow("letters without +") << "ntlk 3 x"
                                       << "ntlk"
                                       << "3 x" << 3 << "x";
    QTest::newRow("empty") << ""
                           << ""
                           << "" << -1 << "";
}

// Key() and PassWord() are easy to confuse: the first is the raw argument text, the second is only
// the part that belongs to k.
void ChannelDialogsTest::ModeArguments()
{
    QFETCH(QString, text);
    QFETCH(QString, mode);
    QFETCH(QString, key);
    QFETCH(int, limit);
    QFETCH(QString, password);
    TTopicModeDialog dialog;
    PrepareOperator(dialog, text);
    QCOMPARE(Q(dialog.Mode()), mode);
    QCOMPARE(Q(dialog.Key()), key);
    QCOMPARE(dialog.UserLimit(), limit);
    QCOMPARE(Q(dialog.PassWord()), password);
}

// "level" is the row of the combo box: 0 public, 1 private, 2 secret. The boxes stand for i (1), n
// (3), t (2), m (4), l (5) and k (6). A missing limit shows as 0 in the spin box, whereas
// UserLimit() reports it as -1.
void ChannelDialogsTest::ModeTextSetsControls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("ticked"); // object names of the ticked boxes, in page order
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("key");
    QTest::newRow("public") << "+nt" << 0 << "CheckBox3 CheckBox2" << 0 << "";
    QTest::newRow("private") << "+pi" << 1 << "CheckBox1" << 0 << "";
    // When both p and s are present the combo box can show only one of them, and s takes
    // precedence. The text itself stays "+ps".
    QTest::newRow("secret wins") << "+ps" << 2 << "" << 0 << "";
    QTest::newRow("moderated with limit and key") << "+mlk 7 pw" << 0 << "CheckBox4 CheckBox5 CheckBox6" << 7 << "pw";
    // The s after the space is an argument and not a mode letter, so the level stays 0 and only n
    // is ticked.
    QTest::newRow("only the first token counts") << "+n s" << 0 << "CheckBox3" << 0 << "";
}

void ChannelDialogsTest::ModeTextSetsControls()
{
    QFETCH(QString, text);
    QFETCH(int, level);
    QFETCH(QString, ticked);
    QFETCH(int, limit);
    QFETCH(QString, key);
    TTopicModeDialog dialog;
    // Ticks all six boxes and fills the limit and the key first. A control that the second text
    // fails to reset then shows up as an extra tick, a 99 or "old".
    PrepareOperator(dialog, "+imntlk 99 old");
    PrepareOperator(dialog, text);
    QCOMPARE(Child<QComboBox>(dialog, "ComboBox1")->currentIndex(), level);
    QStringList shown;
    // The names run in page order, which the "ticked" strings follow too. The joined text is
    // compared as a whole, so a change of order here has to be made in the table as well.
    for (const char* name : {"CheckBox1", "CheckBox3", "CheckBox2", "CheckBox4", "CheckBox5", "CheckBox6"}) {
        if (Child<QCheckBox>(dialog, name)->isChecked())
            shown << name;
    }
    QCOMPARE(shown.join(' '), ticked);
    QCOMPARE(Child<QSpinBox>(dialog, "DSE1")->value(), limit);
    QCOMPARE(Child<QLineEdit>(dialog, "Edit2")->text(), key);
    QCOMPARE(ModeText(dialog), text); // showing the controls wrote nothing back
}

// Text written by the controls has no leading +. The letters come in a fixed order, p or s, then
// i, n, t, m, l, k, whatever the order of the clicks, and the limit is written before the key to
// match lk.
void ChannelDialogsTest::ControlsWriteModeText_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("tick");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0 << "" << 0 << ""
                             << "";
    QTest::newRow("secret, n, t") << 2 << "CheckBox3 CheckBox2" << 0 << ""
                                  << "snt";
    QTest::newRow("private, all flags") << 1 << "CheckBox1 CheckBox3 CheckBox2 CheckBox4" << 0 << ""
                                        << "pintm";
    // A limit of 0 counts as no limit, so l is left out even though its box is ticked.
    QTest::newRow("limit at 0 adds no l") << 0 << "CheckBox5" << 0 << ""
                                          << "";
    QTest::newRow("limit") << 0 << "CheckBox5" << 12 << ""
                           << "l 12";
    QTest::newRow("limit and key") << 0 << "CheckBox3 CheckBox5 CheckBox6" << 12 << "pw"
                                   << "nlk 12 pw";
    QTest::newRow("key") << 0 << "CheckBox6" << 0 << "pw"
                         << "k pw";
    // The two arguments are treated differently: an empty key still leaves its letter behind,
    // where a limit of 0 drops its own.
    QTest::newRow("key box empty") << 0 << "CheckBox6" << 0 << ""
                                   << "k";
    // The box decides, not the value: 12 in the spin box is ignored while CheckBox5 is clear.
    QTest::newRow("limit value without its box") << 0 << "" << 12 << ""
                                                 << "";
}

void ChannelDialogsTest::ControlsWriteModeText()
{
    QFETCH(int, level);
    QFETCH(QString, tick);
    QFETCH(int, limit);
    QFETCH(QString, key);
    QFETCH(QString, text);
    TTopicModeDialog dialog;
    PrepareOperator(dialog, "");
    Child<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(level);
    // An empty "tick" string would otherwise split into one empty name, and the click would look
    // for a child without a name.
    for (const QString& name : tick.split(' ', Qt::SkipEmptyParts))
        ClickButton(dialog, name.toLatin1().constData());
    // The values come after the ticks, so the text is first written with a limit of 0 and an empty
    // key and has to be written again for each of these changes. In the last key row it goes from
    // "nlk 12" to "nlk 12 pw".
    Child<QSpinBox>(dialog, "DSE1")->setValue(limit);
    Child<QLineEdit>(dialog, "Edit2")->setText(key);
    QCOMPARE(ModeText(dialog), text);
    // In the "limit at 0" row the text contains no l, yet the box must stay ticked. If the written
    // text were read back into the controls, the user's tick would vanish before a number could be
    // entered.
    QCOMPARE(Child<QCheckBox>(dialog, "CheckBox5")->isChecked(), tick.contains("CheckBox5"));
}

void ChannelDialogsTest::TypingModeTextUpdatesControls()
{
    TTopicModeDialog dialog;
    PrepareOperator(dialog, "");
    TypeText(Child<QLineEdit>(dialog, "EE1"), "+smk key");
    QCOMPARE(Child<QComboBox>(dialog, "ComboBox1")->currentIndex(), 2);
    QVERIFY(Child<QCheckBox>(dialog, "CheckBox4")->isChecked());
    QVERIFY(Child<QCheckBox>(dialog, "CheckBox6")->isChecked());
    QCOMPARE(Child<QLineEdit>(dialog, "Edit2")->text(), QStringLiteral("key"));
    // The typed + is the telltale. Controls write their text without one, so it would be gone if
    // refreshing them had written back into the field.
    QCOMPARE(ModeText(dialog), QStringLiteral("+smk key"));
}

void ChannelDialogsTest::ChangingOneBoxKeepsLimitAndKey()
{
    TTopicModeDialog dialog;
    PrepareOperator(dialog, "+ntlk 10 pw");
    ClickButton(dialog, "CheckBox4");
    // One click writes the whole text anew from the controls. The loaded text had set n, t, l, k,
    // 10 and "pw"; ticking m puts it after t, and the + is dropped, which makes "ntmlk 10 pw".
    QCOMPARE(ModeText(dialog), QStringLiteral("ntmlk 10 pw"));
    QCOMPARE(dialog.UserLimit(), 10);
    QCOMPARE(dialog.PassWord(), WideString(u"pw"));
}

void ChannelDialogsTest::ModesObjectFollowsText()
{
    TTopicModeDialog dialog;
    PrepareOperator(dialog, "+sntlk 10 pw");
    // Held as a reference on purpose: the last check compares its address with that of a later
    // Modes() call.
    TIRCChannelMode& modes = dialog.Modes();
    QVERIFY(modes.Secret && modes.NoOthersMessage && modes.ChangeTopicOperateOnly);
    QVERIFY(!modes.Moderate && !modes.InviteOnly);
    QCOMPARE(modes.UserLimit, 10);
    QCOMPARE(modes.Key, WideString(u"pw"));

    // A new object has no modes set, so only i and k may appear in the text. The n from the text
    // before must be unticked too.
    TIRCChannelMode given;
    given.InviteOnly = true;
    given.Key = u"k2";
    dialog.SetModes(given);
    // Text made from a modes object begins with +, unlike text made by the controls. Code that
    // compares mode texts has to allow for both forms.
    QCOMPARE(ModeText(dialog), QStringLiteral("+ik k2"));
    QVERIFY(Child<QCheckBox>(dialog, "CheckBox1")->isChecked());
    QVERIFY(!Child<QCheckBox>(dialog, "CheckBox3")->isChecked());
    QCOMPARE(&dialog.Modes(), &modes); // the dialog's own object, reused
}

// The number is the size in encoded bytes, though the suffix 文字 means characters. Ten Japanese
// characters take 30 bytes in UTF-8. In JIS they take 20, plus a three-byte escape sequence before
// and after, which gives 26.
void ChannelDialogsTest::TopicSize_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<int>("asciiCode");
    QTest::addColumn<bool>("useUTF8");
    QTest::addColumn<QString>("shown");
    const QString japanese = QStringLiteral("日本語のトピックです");
    QTest::newRow("jis, 10 characters") << japanese << cpJIS << false << "26文字";
    // Code 0 leaves the choice to the server's UTF-8 setting: 26 without it and 30 with it. A code
    // other than 0 overrides that setting.
    QTest::newRow("automatic on a jis server") << japanese << 0 << false << "26文字";
    QTest::newRow("jis choice beats a utf-8 server") << japanese << cpJIS << true << "26文字";
    QTest::newRow("utf-8") << japanese << cpUTF8 << false << "30文字";
    QTest::newRow("automatic on a utf-8 server") << japanese << 0 << true << "30文字";
    QTest::newRow("ascii") << "hello" << cpJIS << false << "5文字";
    // Each change of character set costs an escape sequence: 1 for a, 3 to switch, 2 for あ, 3 to
    // switch back and 1 for b make 10.
    QTest::newRow("mixed jis") << "aあb" << cpJIS << false << "10文字";
    QTest::newRow("empty") << "" << cpJIS << false << "0文字";
}

void ChannelDialogsTest::TopicSize()
{
    QFETCH(QString, topic);
    QFETCH(int, asciiCode);
    QFETCH(bool, useUTF8);
    QFETCH(QString, shown);
    TTopicModeDialog dialog;
    dialog.SetAsciiCode(asciiCode);
    dialog.SetUseUTF8(useUTF8);
    dialog.SetTopic(W(topic));
    dialog.SetHasOp(true);
    QCOMPARE(Child<QLabel>(dialog, "Label6")->text(), shown);
    // The function is checked beside the label, so the number shown and the number computed
    // elsewhere in the program cannot drift apart.
    QCOMPARE(QString::number(TopicByteCount(W(topic), asciiCode, useUTF8)) + QStringLiteral("文字"), shown);
    // Empties the field, since typing adds to it, and then repeats the count through the typing
    // path.
    dialog.SetTopic(u"");
    TypeText(Child<QLineEdit>(dialog, "Edit1"), topic);
    QCOMPARE(Child<QLabel>(dialog, "Label6")->text(), shown);
}

void ChannelDialogsTest::TopicLongerThanTheServerTakesIsRefused()
{
    TTopicModeDialog dialog;
    // 65001 is the code page number of UTF-8, so the four Japanese characters typed below take
    // exactly 12 bytes.
    dialog.SetAsciiCode(65001);
    dialog.SetHasOp(true);
    dialog.SetTopicLimit(12);
    auto* ok = Child<QPushButton>(dialog, "Button1");
    TypeText(Child<QLineEdit>(dialog, "Edit1"), QStringLiteral("日本語の"));
    // With a limit set the label reads "used/limit". Exactly 12 of 12 is still accepted; the limit
    // is inclusive.
    QCOMPARE(Child<QLabel>(dialog, "Label6")->text(), QStringLiteral("12/12文字"));
    QVERIFY(ok->isEnabled());
    // Is added to the four characters already there, giving 12 + 1 = 13, the smallest size that is
    // refused.
    TypeText(Child<QLineEdit>(dialog, "Edit1"), QStringLiteral("x"));
    QCOMPARE(Child<QLabel>(dialog, "Label6")->text(), QStringLiteral("13/12文字"));
    QVERIFY(!ok->isEnabled());
    QVERIFY(ok->toolTip().contains(QStringLiteral("12文字まで")));
    // The dialog is reused: the limit holds for one Execute, after which every topic goes.
    QVERIFY(!ExecuteDriven(
        dialog, [&] { return dialog.Execute(); }, [&] { ClickButton(dialog, "Button2"); }));
    // The topic itself hasn't changed, only the limit is gone. The label and the button must be
    // refreshed when Execute ends, without waiting for another edit.
    QCOMPARE(Child<QLabel>(dialog, "Label6")->text(), QStringLiteral("13文字"));
    QVERIFY(ok->isEnabled());
}

// "locked" concerns the topic and holds only when both conditions meet: the channel has t and the
// user is no operator. Either one alone leaves the topic open.
void ChannelDialogsTest::WithoutOperatorStatus_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("hasOp");
    QTest::addColumn<bool>("locked");
    QTest::newRow("+t without op") << "+nt" << false << true;
    QTest::newRow("+t as op") << "+nt" << true << false;
    QTest::newRow("no t without op") << "+n" << false << false;
}

void ChannelDialogsTest::WithoutOperatorStatus()
{
    QFETCH(QString, mode);
    QFETCH(bool, hasOp);
    QFETCH(bool, locked);
    TTopicModeDialog dialog;
    auto* pages = Child<QTabWidget>(dialog, "PageControl1");
    // Starts on the mode page, so that page 0 at the end shows that the setters went back to the
    // topic. This holds in the unlocked rows too, where the mode page stays enabled.
    pages->setCurrentIndex(1);
    dialog.SetMode(W(mode));
    dialog.SetTopic(u"topic");
    dialog.SetHasOp(hasOp);
    QCOMPARE(Child<QLineEdit>(dialog, "Edit1")->isReadOnly(), locked);
    QCOMPARE(pages->isTabEnabled(1), !locked);
    QCOMPARE(Child<QLabel>(dialog, "Label6")->text(), locked ? QStringLiteral("変更不可") : QStringLiteral("5文字"));
    // The mode text depends on operator status alone. In the row "no t without op" the topic can
    // be edited while the mode text cannot.
    QCOMPARE(Child<QLineEdit>(dialog, "EE1")->isReadOnly(), !hasOp);
    QCOMPARE(pages->currentIndex(), 0);
    // Without operator status the controls never rewrite the mode text.
    ClickButton(dialog, "CheckBox4");
    // Compares two truths, so the operator row demands a change: there the click on m turns "+nt"
    // into "ntm". In the other rows the text must stay exactly as it was set.
    QCOMPARE(ModeText(dialog) == mode, !hasOp);
}

void ChannelDialogsTest::EllipsisOpensModePage()
{
    TTopicModeDialog dialog;
    auto* pages = Child<QTabWidget>(dialog, "PageControl1");
    // With t set and no operator status the mode page is disabled, so the button has nowhere to go
    // until the status changes.
    dialog.SetMode(u"+t");
    dialog.SetHasOp(false);
    ClickButton(dialog, "EE1Button");
    QCOMPARE(pages->currentIndex(), 0);
    dialog.SetHasOp(true);
    ClickButton(dialog, "EE1Button");
    QCOMPARE(pages->currentIndex(), 1);
}

void ChannelDialogsTest::ChannelNameEditing()
{
    TTopicModeDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("チャンネルの設定"));
    dialog.SetChannel(u"#fixed");
    QCOMPARE(Child<QLabel>(dialog, "Label4")->text(), QStringLiteral("#fixed"));
    QCOMPARE(dialog.Channel(), WideString(u"#fixed"));
    // The name moves from the label into the edit field, and Channel() must give the same result
    // before and after the switch.
    dialog.SetChannelNameEditable(true);
    QVERIFY(Child<QLineEdit>(dialog, "Edit3")->isVisibleTo(&dialog));
    QCOMPARE(Child<QLineEdit>(dialog, "Edit3")->text(), QStringLiteral("#fixed"));
    QCOMPARE(dialog.Channel(), WideString(u"#fixed"));
    Child<QLineEdit>(dialog, "Edit3")->clear();
    TypeText(Child<QLineEdit>(dialog, "Edit3"), "typed");
    // While the name is editable the label holds only the prefix, and Channel() joins the two: "#"
    // and "typed".
    QCOMPARE(Child<QLabel>(dialog, "Label4")->text(), QStringLiteral("#"));
    QCOMPARE(dialog.Channel(), WideString(u"#typed"));
    dialog.SetChannelNameEditable(true); // again: nothing is lost
    QCOMPARE(dialog.Channel(), WideString(u"#typed"));
    dialog.SetChannelNameEditable(false);
    QVERIFY(!Child<QLineEdit>(dialog, "Edit3")->isVisibleTo(&dialog));
    QCOMPARE(dialog.Channel(), WideString(u"#typed"));
    // On the way back the label takes the full name again, prefix included, as the edit field is
    // hidden from here on.
    QCOMPARE(Child<QLabel>(dialog, "Label4")->text(), QStringLiteral("#typed"));
}

void ChannelDialogsTest::SavedChannelBoxes()
{
    TTopicModeDialog dialog;
    auto* group = Child<QGroupBox>(dialog, "GroupBox3");
    dialog.SetResisted(true);
    QVERIFY(group->isVisibleTo(&dialog));
    ClickButton(dialog, "CheckBox10");
    QVERIFY(!dialog.Resisted());
    // Resisted() and the group follow the same box, so the user's click has to have the same
    // effect as the setter.
    QVERIFY(!group->isVisibleTo(&dialog));
    dialog.SetCanDelete(false);
    QVERIFY(!dialog.CanDelete());
    QVERIFY(!Child<QCheckBox>(dialog, "CheckBox10")->isVisibleTo(&dialog));
    dialog.SetCanDelete(true);
    QVERIFY(dialog.CanDelete());
    dialog.SetConnecting(true);
    QVERIFY(dialog.Connecting());
    QVERIFY(!Child<QComboBox>(dialog, "ComboBox2")->isEnabled());
}

void ChannelDialogsTest::SaveToCopiesEverything()
{
    TTopicModeDialog dialog;
    dialog.SetChannelNameEditable(true);
    // Given without a prefix while the name is editable. The stored name has to be the complete
    // "#日本".
    dialog.SetChannel(u"日本");
    PrepareOperator(dialog, "+ntkl pw 10");
    dialog.SetTopic(u"今日の話題");
    dialog.SetAutoConnect(true);
    dialog.SetSaveLog(false);
    dialog.SetGetCallInfo(true);
    dialog.SetAsciiCode(12345); // anything but 0 and 50220 is UTF-8
    QCOMPARE(dialog.AsciiCode(), cpUTF8);
    // Negative codes are the exception to the rule above: they become 0, the automatic choice.
    dialog.SetAsciiCode(-3);
    QCOMPARE(dialog.AsciiCode(), 0);
    dialog.SetAsciiCode(cpJIS);
    QVERIFY(ExecuteDriven(
        dialog, [&] { return dialog.Execute(); }, [&] { ClickButton(dialog, "Button1"); }));

    TIRCConnectChannel channel;
    // Set to the opposite of the dialog's value, so the check below proves that SaveTo overwrites
    // the field and doesn't just leave a default.
    channel.SetLogged(true);
    dialog.SaveTo(channel);
    QCOMPARE(channel.Name(), EncodePlatform(u"#日本", 0));
    QCOMPARE(channel.PassWord(), AnsiString("pw"));
    QVERIFY(channel.AutoConnect());
    QVERIFY(!channel.Logged());
    QCOMPARE(channel.DefaultTopic(), EncodePlatform(u"今日の話題", 0));
    // Only the letters are stored as the mode; the key goes into PassWord separately. The stored l
    // has lost its 10, a case that SavedModeText has to handle.
    QCOMPARE(channel.DefaultMode(), AnsiString("+ntkl"));
    QVERIFY(channel.CheckCall());
    QCOMPARE(channel.Codepage(), cpJIS);
}

void ChannelDialogsTest::SavedModeText_data()
{
    QTest::addColumn<QString>("defaultMode");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("no key") << "+sn"
                            << ""
                            << "+sn";
    QTest::newRow("key added") << "+sn"
                               << "pw"
                               << "+snk pw";
    QTest::newRow("k already there") << "+ntk"
                                     << "pw"
                                     << "+ntk pw";
    // The l has to go because its number was not stored. In "+ntlk pw" it would take "pw" as its
    // argument and leave k with nothing.
    QTest::newRow("a limit without its value") << "+ntlk"
                                               << "pw"
                                               << "+ntk pw";
    QTest::newRow("without +") << "nt"
                               << "pw"
                               << "ntk pw";
}

void ChannelDialogsTest::SavedModeText()
{
    QFETCH(QString, defaultMode);
    QFETCH(QString, key);
    QFETCH(QString, text);
    // The qualification is needed: inside this class the plain name would find the test slot
    // instead of the function.
    QCOMPARE(Q(ombrel::SavedModeText(W(defaultMode), W(key))), text);
}

void ChannelDialogsTest::LoadedChannelKeepsItsKey()
{
    TIRCConnectChannel saved;
    saved.SetName(EncodePlatform(u"#日本", 0));
    saved.SetPassWord("pw");
    saved.SetDefaultMode("+sn");
    saved.SetDefaultTopic(EncodePlatform(u"話題", 0));
    saved.SetCodepage(cpUTF8);
    saved.SetAutoConnect(true);
    saved.SetLogged(true);
    saved.SetCheckCall(false);
    TTopicModeDialog dialog;
    dialog.SetHasOp(true);
    dialog.LoadFrom(saved);
    QCOMPARE(dialog.Channel(), WideString(u"#日本"));
    QCOMPARE(Child<QLineEdit>(dialog, "Edit2")->text(), QStringLiteral("pw"));
    // The loaded code page already counts here: two characters at three bytes each in UTF-8 make
    // 6.
    QCOMPARE(Child<QLabel>(dialog, "Label6")->text(), QStringLiteral("6文字"));

    TIRCConnectChannel written;
    dialog.SaveTo(written);
    QCOMPARE(written.Name(), saved.Name());
    QCOMPARE(written.PassWord(), AnsiString("pw"));
    // The k is new. Loading joined "+sn" and "pw" into "+snk pw", and saving takes the letters of
    // that text, while the key goes back to PassWord.
    QCOMPARE(written.DefaultMode(), AnsiString("+snk"));
    QCOMPARE(written.DefaultTopic(), saved.DefaultTopic());
    QCOMPARE(written.Codepage(), cpUTF8);
    QVERIFY(written.AutoConnect() && written.Logged() && !written.CheckCall());

    ClickButton(dialog, "CheckBox6"); // unticking "パスワード：" is how a key is removed
    // Writes into the object that still holds "pw", so an empty password afterwards means that
    // SaveTo cleared it.
    dialog.SaveTo(written);
    QCOMPARE(written.PassWord(), AnsiString());
    // The click made the controls write the text, which is why the + is missing here and k is
    // gone.
    QCOMPARE(written.DefaultMode(), AnsiString("sn"));
}

// Supplies main() and the application object that widgets need. The include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(ChannelDialogsTest)
#include "ChannelDialogsTest.moc"
