// The automatic-operator dialog on real saved servers: the scope boxes, editing masks, the cache of edited
// scopes across server and channel switches, "OK" storing every edited list and "キャンセル" none.
#include "DialogDriving.h"
#include "settings/CConnect.h"
#include "ui/FAutoOP.h"
#include "ui/ServerReplyCodes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <set>
#include <utility>
#include <vector>

using namespace ombrel;

namespace {

using TMasks = std::vector<AnsiString>;

// Two saved servers: "alpha" with the channels #one and #two, "beta" without channels.
struct TSavedServers {
    // The tests address these by index: alpha is server 0 with #one as channel 0 and #two as
    // channel 1, and beta is server 1. #two has no masks, so its list starts empty.
    TSavedServers()
    {
        TIRCConnectServer* alpha = Servers.Add();
        alpha->SetName("alpha");
        alpha->SetAutoOP({"*!a@x"});
        TIRCConnectChannel* one = alpha->Add();
        one->SetName("#one");
        one->SetAutoOP({"*!c1@y"});
        alpha->Add()->SetName("#two");
        TIRCConnectServer* beta = Servers.Add();
        beta->SetName("beta");
        beta->SetAutoOP({"bob!*@z"});
    }
    // Reads the saved record, not the list on screen, so a test can tell a pending edit from a
    // stored one.
    TMasks ServerMasks(int server) const { return Servers.Items(server)->AutoOP(); }
    TMasks ChannelMasks(int server, int channel) const { return Servers.Items(server)->Items(channel)->AutoOP(); }

    TIRCConnectServerList Servers;
};

QStringList Items(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QStringList Masks(QWidget& form)
{
    QStringList masks;
    auto* list = Child<QListWidget>(form, "ListBox1");
    for (int i = 0; i < list->count(); ++i)
        masks << list->item(i)->text();
    return masks;
}

void Choose(QWidget& form, const char* box, const QString& text)
{
    auto* combo = Child<QComboBox>(form, box);
    // The text must match an entry: findText gives -1 otherwise, which clears the choice.
    // setCurrentIndex emits currentIndexChanged but not activated, so a form listening only to
    // activated would miss it.
    combo->setCurrentIndex(combo->findText(text));
}

void SelectMask(QWidget& form, int row)
{
    // Rows count from 0. No mouse click is sent, so the form has to react to the change of row or
    // selection.
    Child<QListWidget>(form, "ListBox1")->setCurrentRow(row);
}

// Adds User@Host without the nickname.
void AddMask(QWidget& form, const QString& user, const QString& host)
{
    // Unticked, the nickname part becomes "*": "al" and "pc1" give "*!al@pc1" even while Edit1
    // holds "alice". The box stays unticked afterwards.
    Child<QCheckBox>(form, "CheckBox1")->setChecked(false);
    Child<QLineEdit>(form, "Edit2")->setText(user);
    Child<QLineEdit>(form, "Edit3")->setText(host);
    // This button replaces the selected entry if there is one, so no row may be selected when a
    // mask is to be added.
    ClickButton(form, "Button3");
}

// Joins the dialog to its own set of saved servers and logs each store request before passing it
// on, so a test can check both the order of the stores and the resulting records.
class TAutoOPFixture {
public:
    TAutoOPFixture(std::set<int> connected = {0, 1})
    {
        // Has to come first, because the handler it installs in OnSetMasks is copied and wrapped
        // just below.
        AttachServerSettings(Form, Saved.Servers, [connected](int index) { return connected.count(index) > 0; });
        const auto store = Form.OnSetMasks;
        // Captures this, so the fixture must stay where it was built. Server-wide lists are logged
        // with channel -1.
        Form.OnSetMasks = [this, store](TAutoOPForm* sender, int server, const TMasks& masks, int channel) {
            Stored.emplace_back(server, channel);
            store(sender, server, masks, channel);
        };
    }
    // The dialog opens without waiting; a step list that leaves it open ends with "キャンセル".
    bool Run(int server, int channel, const std::function<void()>& user)
    {
        Form.Execute(server, channel, u"alice", u"al", u"pc1");
        // A failed QCOMPARE in the steps leaves only their lambda, so the code below still closes
        // the form.
        user();
        // After "OK" the form is already hidden and keeps its Accepted result; rejecting it here
        // regardless would turn every run into a cancelled one.
        if (Form.isVisible())
            Form.reject();
        return Form.result() == QDialog::Accepted;
    }

    // Declared before Form and so destroyed after it, since the form's handlers work on these
    // servers.
    TSavedServers Saved;
    TAutoOPForm Form;
    std::vector<std::pair<int, int>> Stored; // (server, channel) in the order OnSetMasks was raised
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Tests that need the dialog build their own fixture, so no edits carry over between
// them.
class AutoOPFormTest : public QObject {
    Q_OBJECT
private slots:
    void ExecuteShowsTheScope();
    void ExecuteOnASavedChannel();
    void OnlyConnectedServersAreOffered();
    void AddWithoutNickname();
    void ClickedEntrySplitsAndReplaces_data();
    void ClickedEntrySplitsAndReplaces();
    void DeleteRemovesTheEntry();
    void CacheSurvivesAChannelSwitch();
    void ServerSwitchShowsItsServerList();
    void CancelLeavesRecordsUntouched();
    void OpenDialogTakesANewAddressAndKeepsTheEdits();
    void ProbeReply_data();
    void ProbeReply();
};

void AutoOPFormTest::ExecuteShowsTheScope()
{
    TAutoOPFixture fixture;
    TAutoOPForm& form = fixture.Form;
    QVERIFY(fixture.Run(0, -1, [&] {
        QCOMPARE(form.windowTitle(), QStringLiteral("自動オペレータ権限の設定"));
        QCOMPARE(Items(Child<QComboBox>(form, "ComboBox1")), (QStringList{"alpha", "beta"}));
        QCOMPARE(Child<QComboBox>(form, "ComboBox1")->currentText(), QStringLiteral("alpha"));
        // The first entry stands for the server-wide list, so channel index 0 is shown at position
        // 1 of the box.
        QCOMPARE(Items(Child<QComboBox>(form, "ComboBox2")), (QStringList{"全部", "#one", "#two"}));
        QCOMPARE(Child<QComboBox>(form, "ComboBox2")->currentIndex(), 0);
        QCOMPARE(Masks(form), QStringList{"*!a@x"});
        QCOMPARE(Child<QLineEdit>(form, "Edit1")->text(), QStringLiteral("alice"));
        QCOMPARE(Child<QLineEdit>(form, "Edit2")->text(), QStringLiteral("al"));
        QCOMPARE(Child<QLineEdit>(form, "Edit3")->text(), QStringLiteral("pc1"));
        QCOMPARE(Child<QPushButton>(form, "Button3")->text(), QStringLiteral("追加"));
        ClickButton(form, "Button1");
    }));
    QVERIFY(fixture.Stored.empty()); // nothing edited, nothing stored
}

void AutoOPFormTest::ExecuteOnASavedChannel()
{
    TAutoOPFixture fixture;
    TAutoOPForm& form = fixture.Form;
    // The steps do not press "OK", so Run rejects the dialog and its result is not checked. The
    // same form is then opened again with another scope.
    fixture.Run(0, 0, [&] {
        QCOMPARE(Child<QComboBox>(form, "ComboBox2")->currentText(), QStringLiteral("#one"));
        QCOMPARE(Masks(form), QStringList{"*!c1@y"});
    });
    fixture.Run(0, 7, [&] { // an unknown channel index falls back to the server-wide list
        QCOMPARE(Child<QComboBox>(form, "ComboBox2")->currentIndex(), 0);
        QCOMPARE(Masks(form), QStringList{"*!a@x"});
    });
}

void AutoOPFormTest::OnlyConnectedServersAreOffered()
{
    // Only server 1 counts as connected, so beta is the sole entry and sits at position 0 of the
    // box. Positions in the box and server indexes are different numbers here.
    TAutoOPFixture fixture({1});
    TAutoOPForm& form = fixture.Form;
    fixture.Run(1, -1, [&] {
        QCOMPARE(Items(Child<QComboBox>(form, "ComboBox1")), QStringList{"beta"});
        QCOMPARE(Items(Child<QComboBox>(form, "ComboBox2")), QStringList{"全部"});
        QCOMPARE(Masks(form), QStringList{"bob!*@z"});
    });
    fixture.Run(0, -1, [&] { // a server that is not connected cannot be edited
        QCOMPARE(Child<QComboBox>(form, "ComboBox1")->currentIndex(), -1);
        QCOMPARE(Masks(form), QStringList());
        // With no server chosen there is no scope to file the edit under, so "OK" must not store
        // anything.
        AddMask(form, "al", "pc1");
        ClickButton(form, "Button1");
    });
    QVERIFY(fixture.Stored.empty());
}

void AutoOPFormTest::AddWithoutNickname()
{
    TAutoOPFixture fixture;
    TAutoOPForm& form = fixture.Form;
    QVERIFY(fixture.Run(0, 1, [&] {
        AddMask(form, "al", "pc1");
        QCOMPARE(Masks(form), QStringList{"*!al@pc1"});
        // AddMask has unticked the box. Ticking it brings back the nickname still in Edit1, so the
        // same user and host now give "alice!al@pc1".
        Child<QCheckBox>(form, "CheckBox1")->setChecked(true);
        ClickButton(form, "Button3"); // duplicates and odd masks are taken as typed
        AddMask(form, "al", "pc1");
        QCOMPARE(Masks(form), (QStringList{"*!al@pc1", "alice!al@pc1", "*!al@pc1"}));
        ClickButton(form, "Button1");
    }));
    QCOMPARE(fixture.Saved.ChannelMasks(0, 1), (TMasks{"*!al@pc1", "alice!al@pc1", "*!al@pc1"}));
    // Editing a channel leaves the list of its server alone.
    QCOMPARE(fixture.Saved.ServerMasks(0), TMasks{"*!a@x"});
}

void AutoOPFormTest::ClickedEntrySplitsAndReplaces_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("useNick");
    // A nickname of "*" unticks the nickname box when the entry is selected.
    QTest::newRow("any nick") << "*!~u@pc.example"
                              << "*"
                              << "~u"
                              << "pc.example" << false;
    QTest::newRow("with nick") << "bob!b@h"
                               << "bob"
                               << "b"
                               << "h" << true;
    // The cut is made at "!" first and the "@" is looked for after it, giving "a@b", "c" and "d".
    // Cutting at the first "@" would break the nickname apart.
    QTest::newRow("@ before !") << "a@b!c@d"
                                << "a@b"
                                << "c"
                                << "d" << true;
    // Without "@" all the text after "!" is the user and the host stays empty.
    QTest::newRow("no @") << "n!u"
                          << "n"
                          << "u"
                          << "" << true;
}

void AutoOPFormTest::ClickedEntrySplitsAndReplaces()
{
    QFETCH(QString, mask);
    QFETCH(QString, nick);
    QFETCH(QString, user);
    QFETCH(QString, host);
    QFETCH(bool, useNick);
    TAutoOPFixture fixture;
    // Set before the dialog opens, so that it is loaded with the server's list. The mask under
    // test becomes row 1.
    fixture.Saved.Servers.Items(0)->SetAutoOP({"*!a@x", mask.toStdString()});
    TAutoOPForm& form = fixture.Form;
    QVERIFY(fixture.Run(0, -1, [&] {
        // Selecting a row fills the three edit boxes from its mask and switches Button3 from
        // adding to replacing.
        SelectMask(form, 1);
        QCOMPARE(Child<QLineEdit>(form, "Edit1")->text(), nick);
        QCOMPARE(Child<QLineEdit>(form, "Edit2")->text(), user);
        QCOMPARE(Child<QLineEdit>(form, "Edit3")->text(), host);
        QCOMPARE(Child<QCheckBox>(form, "CheckBox1")->isChecked(), useNick);
        QCOMPARE(Child<QPushButton>(form, "Button3")->text(), QStringLiteral("置き換え"));
        Child<QLineEdit>(form, "Edit3")->setText("new.host");
        ClickButton(form, "Button3");
        QCOMPARE(Masks(form), (QStringList{"*!a@x", (useNick ? nick : "*") + "!" + user + "@new.host"}));
        Child<QListWidget>(form, "ListBox1")->clearSelection();
        QCOMPARE(Child<QPushButton>(form, "Button3")->text(), QStringLiteral("追加"));
        ClickButton(form, "Button1");
    }));
    // Checked before the element at index 1 is read below.
    QCOMPARE(fixture.Saved.ServerMasks(0).size(), 2u);
    QCOMPARE(QString::fromStdString(fixture.Saved.ServerMasks(0)[1]),
             (useNick ? nick : "*") + "!" + user + "@new.host");
}

void AutoOPFormTest::DeleteRemovesTheEntry()
{
    TAutoOPFixture fixture;
    TAutoOPForm& form = fixture.Form;
    QVERIFY(fixture.Run(0, 0, [&] {
        auto* list = Child<QListWidget>(form, "ListBox1");
        QTest::keyClick(list, Qt::Key_Delete); // nothing selected: nothing removed
        QCOMPARE(Masks(form), QStringList{"*!c1@y"});
        SelectMask(form, 0);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(Masks(form), QStringList());
        // No row is selected after a deletion, so the button adds again. Otherwise the AddMask
        // calls below would replace an entry.
        QCOMPARE(Child<QPushButton>(form, "Button3")->text(), QStringLiteral("追加"));
        AddMask(form, "a", "1");
        AddMask(form, "b", "2");
        SelectMask(form, 0);
        // Takes the first action of the list, so the test depends on the delete action staying in
        // that place.
        QAction* remove = list->actions().front();
        QCOMPARE(remove->text(), QStringLiteral("削除(&D)"));
        // Acts on the selected row like the Delete key: of "*!a@1" and "*!b@2" only the second
        // remains.
        remove->trigger();
        QCOMPARE(Masks(form), QStringList{"*!b@2"});
        ClickButton(form, "Button1");
    }));
    QCOMPARE(fixture.Saved.ChannelMasks(0, 0), TMasks{"*!b@2"});
}

void AutoOPFormTest::CacheSurvivesAChannelSwitch()
{
    TAutoOPFixture fixture;
    TAutoOPForm& form = fixture.Form;
    QVERIFY(fixture.Run(0, -1, [&] {
        AddMask(form, "s", "server");
        // Leaving the scope must keep its unsaved list, which is looked at again further down.
        Choose(form, "ComboBox2", "#one");
        QCOMPARE(Masks(form), QStringList{"*!c1@y"});
        AddMask(form, "c", "channel");
        Choose(form, "ComboBox2", "全部");
        QCOMPARE(Masks(form), (QStringList{"*!a@x", "*!s@server"})); // from the cache
        AddMask(form, "s2", "server"); // the same scope edited again keeps its first place
        Choose(form, "ComboBox2", "#one");
        QCOMPARE(Masks(form), (QStringList{"*!c1@y", "*!c@channel"}));
        QCOMPARE(fixture.Saved.ServerMasks(0), TMasks{"*!a@x"}); // nothing stored before "OK"
        ClickButton(form, "Button1");
    }));
    QCOMPARE(fixture.Saved.ServerMasks(0), (TMasks{"*!a@x", "*!s@server", "*!s2@server"}));
    QCOMPARE(fixture.Saved.ChannelMasks(0, 0), (TMasks{"*!c1@y", "*!c@channel"}));
    // One store per edited scope, ordered by first edit: the server-wide list comes before #one
    // although it was also the last one edited.
    QCOMPARE(fixture.Stored, (std::vector<std::pair<int, int>>{{0, -1}, {0, 0}}));

    // Empties the log so that the final check speaks of the second run only.
    fixture.Stored.clear();
    QVERIFY(fixture.Run(0, -1, [&] { // the cache went with the last use
        QCOMPARE(Masks(form), (QStringList{"*!a@x", "*!s@server", "*!s2@server"}));
        ClickButton(form, "Button1");
    }));
    QVERIFY(fixture.Stored.empty());
}

void AutoOPFormTest::ServerSwitchShowsItsServerList()
{
    TAutoOPFixture fixture;
    TAutoOPForm& form = fixture.Form;
    QVERIFY(fixture.Run(0, 0, [&] {
        AddMask(form, "c", "channel"); // on #one of alpha
        Choose(form, "ComboBox1", "beta");
        QCOMPARE(Items(Child<QComboBox>(form, "ComboBox2")), QStringList{"全部"});
        QCOMPARE(Masks(form), QStringList{"bob!*@z"});
        AddMask(form, "b", "beta");
        Choose(form, "ComboBox1", "alpha");
        // Coming back to alpha shows the server-wide list, not the channel that was open before
        // the switch.
        QCOMPARE(Child<QComboBox>(form, "ComboBox2")->currentIndex(), 0);
        QCOMPARE(Masks(form), QStringList{"*!a@x"});
        ClickButton(form, "Button1");
    }));
    QCOMPARE(fixture.Saved.ChannelMasks(0, 0), (TMasks{"*!c1@y", "*!c@channel"}));
    QCOMPARE(fixture.Saved.ServerMasks(1), (TMasks{"bob!*@z", "*!b@beta"}));
    QCOMPARE(fixture.Saved.ServerMasks(0), TMasks{"*!a@x"}); // shown, never edited
    // The edit on #one survives although its channel was never shown again. Alpha's own list has
    // no entry because looking at a scope does not mark it as edited.
    QCOMPARE(fixture.Stored, (std::vector<std::pair<int, int>>{{0, 0}, {1, -1}}));
}

void AutoOPFormTest::CancelLeavesRecordsUntouched()
{
    TAutoOPFixture fixture;
    TAutoOPForm& form = fixture.Form;
    QVERIFY(!fixture.Run(0, -1, [&] {
        AddMask(form, "s", "server");
        Choose(form, "ComboBox2", "#one");
        SelectMask(form, 0);
        // A deletion is held back like an addition, so at "キャンセル" three scopes have pending edits:
        // alpha, its channel #one, and beta.
        QTest::keyClick(Child<QListWidget>(form, "ListBox1"), Qt::Key_Delete);
        Choose(form, "ComboBox1", "beta");
        AddMask(form, "b", "beta");
        ClickButton(form, "Button2");
    }));
    QVERIFY(fixture.Stored.empty());
    QCOMPARE(fixture.Saved.ServerMasks(0), TMasks{"*!a@x"});
    QCOMPARE(fixture.Saved.ChannelMasks(0, 0), TMasks{"*!c1@y"});
    QCOMPARE(fixture.Saved.ServerMasks(1), TMasks{"bob!*@z"});
    QVERIFY(fixture.Run(0, -1, [&] { // and the cancelled edits are gone
        QCOMPARE(Masks(form), QStringList{"*!a@x"});
        ClickButton(form, "Button1");
    }));
    QVERIFY(fixture.Stored.empty());
}

// The dialog does not wait for the user: a second member chosen while it is open only fills the address
// boxes, and the edits made so far are stored on "OK".
void AutoOPFormTest::OpenDialogTakesANewAddressAndKeepsTheEdits()
{
    TAutoOPFixture fixture;
    QWidget& form = fixture.Form;
    // Calls Execute directly because Run would close the dialog before the second call.
    fixture.Form.Execute(0, -1, u"alice", u"al", u"pc1");
    QVERIFY(form.isVisible());
    AddMask(form, "s", "server");
    // Names another server and channel on purpose. While the dialog is open these are ignored and
    // alpha stays chosen; only the nickname, user and host are taken over.
    fixture.Form.Execute(1, 0, u"carol", u"ca", u"pc3");
    QCOMPARE(Child<QComboBox>(form, "ComboBox1")->currentText(), QStringLiteral("alpha"));
    QCOMPARE(Child<QLineEdit>(form, "Edit1")->text(), QStringLiteral("carol"));
    QCOMPARE(Child<QLineEdit>(form, "Edit2")->text(), QStringLiteral("ca"));
    QCOMPARE(Child<QLineEdit>(form, "Edit3")->text(), QStringLiteral("pc3"));
    ClickButton(form, "Button1");
    QVERIFY(!form.isVisible());
    // The mask was added under alpha before the second call, and "OK" still stores it there.
    QCOMPARE(fixture.Saved.ServerMasks(0), (TMasks{"*!a@x", "*!s@server"}));
}

void AutoOPFormTest::ProbeReply_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("probe");
    // A probe reply needs both the ping code and the text "0", with blanks around it ignored. A
    // lag ping has the same code and differs only in its text.
    QTest::newRow("ping 0") << PingReplyCode << "0" << true;
    QTest::newRow("ping 0 with blanks") << PingReplyCode << " 0 " << true;
    QTest::newRow("lag ping") << PingReplyCode << "46000.5" << false;
    QTest::newRow("version 0") << VersionReplyCode << "0" << false;
}

void AutoOPFormTest::ProbeReply()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, probe);
    QCOMPARE(IsAutoOPProbeReply(code, text.toStdU16String()), probe);
    QCOMPARE(WideString(AutoOPProbeCommand), WideString(u"PING"));
    // The parameter sent is the same "0" that marks a reply as a probe above, so the two have to
    // change together.
    QCOMPARE(WideString(AutoOPProbeParam), WideString(u"0"));
}

// Supplies main and the application object the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(AutoOPFormTest)
#include "AutoOPFormTest.moc"
