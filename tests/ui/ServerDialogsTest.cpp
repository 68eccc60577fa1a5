// The server list dialog and the setting dialog: copy names, deleting and moving settings, what editing
// keeps, the channel rows through the channel dialog and the alternative-server rows.
#include "DialogDriver.h"
#include "settings/CConnect.h"
#include "ui/FServerConfirm.h"
#include "ui/FServerOpts.h"
#include "ui/FSetuzoku.h"
#include "ui/FTopicMode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <cstdlib>

using namespace ombrel;
using namespace ombrel::test;

// Registers the enum with Qt's meta-type system, so that QTest::addColumn and QFETCH can carry it
// through a QVariant. It has to stand at global scope and before the first use as a column type.
Q_DECLARE_METATYPE(TSameNameType)

namespace {

// One full set of dialogs for one test. The order of the members matters: Setup takes the address
// of Channel, and List takes those of Wizard and Setup. Members are built from top to bottom and
// destroyed in reverse, so each dialog outlives the ones that point to it. OMBREL_TEST_DATA must
// be set in the environment before a test builds this.
struct TDialogs {
    TTopicModeDialog Channel;
    TServerSetupForm Setup{&Channel};
    TStartConnectForm Wizard{nullptr, std::string(std::getenv("OMBREL_TEST_DATA")) + "/Servers/"};
    TServerOptForm List{&Wizard, &Setup};
};

// Derives the host from the name, so "B" gets "irc.B.example". After rows have been moved or
// edited, the host still tells which setting a row came from. New settings are appended; what the
// list already holds stays.
void Fill(TIRCConnectServerList& list, const std::vector<AnsiString>& names)
{
    for (const AnsiString& name : names) {
        TIRCConnectServer* server = list.Add();
        server->SetName(name);
        server->SetServer("irc." + name + ".example");
    }
}

// The list dialog showing settings of those names.
void Show(TServerOptForm& dialog, const std::vector<AnsiString>& names)
{
    // This list dies when the function returns, so later checks have to read the settings back
    // through the dialog's Setting().
    TIRCConnectServerList list;
    Fill(list, names);
    dialog.SetSetting(list);
}

// Reads the top-level rows in the order shown, so comparing the result checks the order of the
// rows as well as their texts.
QStringList Rows(const QWidget* dialog, const char* name, int column = 0)
{
    const auto* rows = Find<QTreeWidget>(dialog, name);
    QStringList texts;
    for (int i = 0; i < rows->topLevelItemCount(); ++i)
        texts << rows->topLevelItem(i)->text(column);
    return texts;
}

void SelectRow(const QWidget* dialog, const char* name, int row)
{
    auto* rows = Find<QTreeWidget>(dialog, name);
    // Dropping the old selection first leaves the new row as the single selected one, which is
    // what SelectedRow and the button states depend on.
    rows->clearSelection();
    rows->setCurrentItem(rows->topLevelItem(row));
}

// Asks for the selected item and not the current one, since a tree can have a current item that is
// not selected. Gives -1 when nothing is selected.
int SelectedRow(const QWidget* dialog, const char* name)
{
    const auto* rows = Find<QTreeWidget>(dialog, name);
    const QList<QTreeWidgetItem*> selected = rows->selectedItems();
    return selected.isEmpty() ? -1 : rows->indexOfTopLevelItem(selected.front());
}

// The connected state of a row is kept as item data under Qt::UserRole in column 0, not as text. A
// row without that data reads as false.
QList<bool> ConnectedMarks(const QWidget* dialog)
{
    const auto* rows = Find<QTreeWidget>(dialog, "ListView1");
    QList<bool> marks;
    for (int i = 0; i < rows->topLevelItemCount(); ++i)
        marks << rows->topLevelItem(i)->data(0, Qt::UserRole).toBool();
    return marks;
}

// A channel carrying what the rows do not show: a key, masks and a learned code page.
void AddKeyedChannel(TIRCConnectServer& server, const AnsiString& name)
{
    // The three flags are not all alike: Logged is false while AutoConnect and CheckCall are true.
    // A dialog that reset them all to one value would be noticed by the tests that read them back.
    TIRCConnectChannel* channel = server.Add();
    channel->SetName(name);
    channel->SetPassWord("secret");
    channel->SetAutoOP({"*!*@friend.example"});
    channel->SetCodepage(932);
    channel->SetAutoConnect(true);
    channel->SetLogged(false);
    channel->SetCheckCall(true);
    channel->SetDefaultMode("+snt");
    channel->SetDefaultTopic("old");
}

// Runs the setting dialog with User acting on it, then confirms it.
bool RunSetup(TServerSetupForm& setup, const std::function<void()>& user)
{
    // Accept means that a dialog which User leaves open is closed as if confirmed, so the
    // callbacks here need not click OK. They copy widget states into locals and the tests check
    // those afterwards, because a failing QVERIFY returns just from the function it stands in,
    // here the callback.
    return RunModal(setup, TLeftOpen::Accept, user);
}

} // namespace

// Each private slot is run by QtTest as a test, and a slot ending in _data fills the table for the
// slot of the same name. Each test builds its own TDialogs, so nothing carries over from one to
// the next and their order is free.
class ServerDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void CopyTakesTheNextFreeNumber();
    void ConnectedSettingIsNotDeleted();
    void MovesWrapAround();
    void ListButtonsNeedARow();
    void EditWithATakenNameChangesNothing();
    void NewSettingThroughTheWizard();
    void RenamingChoiceRoundTrips_data();
    void RenamingChoiceRoundTrips();
    void ConfirmingKeepsEverything();
    void PasswordOnlyWhileTicked();
    void TlsTickSetsItsPortAndLoginFieldsRoundTrip();
    void AlternativeServerButtons();
    void AlternativeServerRows();
    void ChannelEditKeepsKeyMasksAndCodePage();
    void AddingARegisteredChannelAsksFirst();
};

void ServerDialogsTest::CopyTakesTheNextFreeNumber()
{
    TDialogs dialogs;
    TIRCConnectServerList list;
    Fill(list, {"IRCnet", "IRCnet_1"});
    // Gives the source setting a channel with code page 932, so that the check on the copy shows
    // channels being copied along with the server fields.
    AddKeyedChannel(*list.Items(0), "#a");
    dialogs.List.SetSetting(list);
    SelectRow(&dialogs.List, "ListView1", 0);
    Click(&dialogs.List, "Copy");
    // "IRCnet" is the name copied and "IRCnet_1" is taken, so the copy becomes "IRCnet_2". It goes
    // to the end of the list and becomes the selected row, not next to its source.
    QCOMPARE(Rows(&dialogs.List, "ListView1"), (QStringList{"IRCnet", "IRCnet_1", "IRCnet_2"}));
    QCOMPARE(SelectedRow(&dialogs.List, "ListView1"), 2);
    const TIRCConnectServer& copy = *dialogs.List.Setting().Items(2);
    QCOMPARE(copy.Server(), AnsiString("irc.IRCnet.example"));
    QCOMPARE(copy.Items(0)->Codepage(), 932);
    QCOMPARE(list.Count(), 2); // the dialog works on its own copy
}

void ServerDialogsTest::ConnectedSettingIsNotDeleted()
{
    TDialogs dialogs;
    // The connected names are given before the list is filled, and the marks are then looked up by
    // name: of A, B and C just B is marked.
    dialogs.List.SetConnectedSettings({"B"});
    Show(dialogs.List, {"A", "B", "C"});
    QCOMPARE(ConnectedMarks(&dialogs.List), (QList<bool>{false, true, false}));
    SelectRow(&dialogs.List, "ListView1", 1);
    Click(&dialogs.List, "Delete");
    // The click on the connected row B leaves all three rows in place, while the same click on A
    // below removes it.
    QCOMPARE(Rows(&dialogs.List, "ListView1"), (QStringList{"A", "B", "C"}));
    SelectRow(&dialogs.List, "ListView1", 0);
    Click(&dialogs.List, "Delete");
    QCOMPARE(Rows(&dialogs.List, "ListView1"), (QStringList{"B", "C"}));
    QCOMPARE(dialogs.List.Setting().Count(), 2);
    // B has moved from row 1 to row 0 and its mark has moved with it. A mark tied to the row
    // number would now sit on C.
    QCOMPARE(ConnectedMarks(&dialogs.List), (QList<bool>{true, false}));
}

void ServerDialogsTest::MovesWrapAround()
{
    TDialogs dialogs;
    dialogs.List.SetConnectedSettings({"C"});
    Show(dialogs.List, {"A", "B", "C"});
    SelectRow(&dialogs.List, "ListView1", 0);
    Click(&dialogs.List, "Up");
    // Moving up from the first row swaps it with the last one. A, B, C becomes C, B, A; shifting
    // the whole list round would have given B, C, A instead.
    QCOMPARE(Rows(&dialogs.List, "ListView1"), (QStringList{"C", "B", "A"}));
    QCOMPARE(SelectedRow(&dialogs.List, "ListView1"), 2);
    QCOMPARE(ConnectedMarks(&dialogs.List), (QList<bool>{true, false, false}));
    // The selection followed A to row 2, so this click needs no new selection. Moving down from
    // the last row swaps with the first and restores A, B, C.
    Click(&dialogs.List, "Down");
    QCOMPARE(Rows(&dialogs.List, "ListView1"), (QStringList{"A", "B", "C"}));
    QCOMPARE(SelectedRow(&dialogs.List, "ListView1"), 0);
    // Away from the ends a move is a swap with the neighbour: A at row 0 changes places with B at
    // row 1.
    Click(&dialogs.List, "Down");
    QCOMPARE(Rows(&dialogs.List, "ListView1"), (QStringList{"B", "A", "C"}));
    QCOMPARE(SelectedRow(&dialogs.List, "ListView1"), 1);
    // The host shows that the settings behind the rows were swapped too, not just the texts in the
    // tree.
    QCOMPARE(dialogs.List.Setting().Items(0)->Server(), AnsiString("irc.B.example"));
    QCOMPARE(ConnectedMarks(&dialogs.List), (QList<bool>{false, false, true}));
}

void ServerDialogsTest::ListButtonsNeedARow()
{
    TDialogs dialogs;
    // Filling the list selects no row, which is the state the first loop checks. The button name
    // is passed as the failure message, so a failing loop says which button it was.
    Show(dialogs.List, {"A"});
    for (const char* name : {"Edit", "Copy", "Delete", "Up", "Down"})
        QVERIFY2(!Enabled(&dialogs.List, name), name);
    SelectRow(&dialogs.List, "ListView1", 0);
    for (const char* name : {"Edit", "Copy", "Delete"})
        QVERIFY2(Enabled(&dialogs.List, name), name);
    // With a single row there is nothing to swap with, so both move buttons stay disabled even
    // though a row is selected.
    QVERIFY(!Enabled(&dialogs.List, "Up"));
    QVERIFY(!Enabled(&dialogs.List, "Down"));
}

void ServerDialogsTest::EditWithATakenNameChangesNothing()
{
    TDialogs dialogs;
    dialogs.List.SetConnectedSettings({"B"});
    Show(dialogs.List, {"A", "B"});
    // Opens the setting dialog on a row, types a name and a host and confirms. Returns whether the
    // name field could be edited, which is noted before anything is typed.
    const auto edit = [&](int row, const QString& name, const QString& host) {
        bool nameEditable = false;
        SelectRow(&dialogs.List, "ListView1", row);
        // The callback has to be in place before Edit is clicked, because that click does not
        // return until the setting dialog has closed.
        WhenModal<TServerSetupForm>([&](TServerSetupForm* setup) {
            nameEditable = Enabled(setup, "Name");
            Type(setup, "Name", name);
            Find<QComboBox>(setup, "Server")->setEditText(host);
            Click(setup, "OK");
        });
        Click(&dialogs.List, "Edit");
        return nameEditable;
    };
    // "B" belongs to the other row, so the whole edit is dropped: the host stays "irc.A.example"
    // although a new one was typed with the name.
    QVERIFY(edit(0, "B", "irc.changed.example"));
    QCOMPARE(Rows(&dialogs.List, "ListView1"), (QStringList{"A", "B"}));
    QCOMPARE(dialogs.List.Setting().Items(0)->Server(), AnsiString("irc.A.example"));
    QVERIFY(edit(0, "D", "irc.changed.example"));
    QCOMPARE(Rows(&dialogs.List, "ListView1"), (QStringList{"D", "B"}));
    QCOMPARE(dialogs.List.Setting().Items(0)->Server(), AnsiString("irc.changed.example"));
    // B is connected, so its name field is locked, yet its host can still be changed. Keeping its
    // own name does not count as a clash.
    QVERIFY(!edit(1, "B", "irc.b2.example"));
    QCOMPARE(dialogs.List.Setting().Items(1)->Server(), AnsiString("irc.b2.example"));
}

void ServerDialogsTest::NewSettingThroughTheWizard()
{
    TDialogs dialogs;
    TIRCConnectServerList live;
    // The wizard starts out pointing at the live list. The checks at the end show that the new
    // setting went to the list dialog's own settings, that live stayed empty and that the wizard
    // points at live again.
    dialogs.Wizard.SetSource(&live);
    Show(dialogs.List, {"A"});
    WhenModal<TStartConnectForm>([&](TStartConnectForm* wizard) {
        // Button1 is the next button. The six clicks lead from the first page to the handle, the
        // server, the channels, the setting name and the end page, and the last one finishes.
        // "taro" is a valid nickname, so no nickname page comes between.
        Click(wizard, "Button1");
        Type(wizard, "HandleName", "taro");
        Click(wizard, "Button1");
        Click(wizard, "Button1");
        Click(wizard, "Button1");
        Type(wizard, "SettingName", "Mine");
        Click(wizard, "Button1");
        Click(wizard, "Button1");
    });
    Click(&dialogs.List, "New");
    QCOMPARE(Rows(&dialogs.List, "ListView1"), (QStringList{"A", "Mine"}));
    QCOMPARE(SelectedRow(&dialogs.List, "ListView1"), 1);
    QCOMPARE(live.Count(), 0);
    QCOMPARE(dialogs.Wizard.Source(), &live);
}

void ServerDialogsTest::RenamingChoiceRoundTrips_data()
{
    QTest::addColumn<TSameNameType>("type");
    // This choice has no radio button of its own. It shows as no button ticked, and confirming in
    // that state must give the same value back.
    QTest::newRow("first confirm ticks none") << TSameNameType::sntFirstConfirm;
    QTest::newRow("dialog") << TSameNameType::sntHandleDialog;
    QTest::newRow("underbar") << TSameNameType::sntUnderBar;
    QTest::newRow("number") << TSameNameType::sntNumber;
}

void ServerDialogsTest::RenamingChoiceRoundTrips()
{
    QFETCH(TSameNameType, type);
    TDialogs dialogs;
    TIRCConnectServer server;
    server.SetSameNameType(type);
    dialogs.Setup.SetResult(&server);
    // Counts over all radio buttons inside the dialog, at any depth. A radio button added
    // elsewhere in the dialog and ticked at the start would therefore change the expected 0 or 1.
    int ticked = 0;
    QVERIFY(RunSetup(dialogs.Setup, [&] {
        for (const QRadioButton* choice : dialogs.Setup.findChildren<QRadioButton*>())
            ticked += choice->isChecked() ? 1 : 0;
    }));
    QCOMPARE(ticked, type == TSameNameType::sntFirstConfirm ? 0 : 1);
    QVERIFY(dialogs.Setup.Result().SameNameType() == type);
}

void ServerDialogsTest::ConfirmingKeepsEverything()
{
    TDialogs dialogs;
    TIRCConnectServerList list;
    Fill(list, {"IRCnet"});
    // Refers to the test's own list, not to the dialog's copy, so the comparisons with server
    // further down are made against the values from before the edit.
    TIRCConnectServer& server = *list.Items(0);
    server.SetPort(6668);
    server.SetPassword("serverpass");
    // Fifteen characters. The dialog previews the first nine in Handle9, "taro_1234", but the
    // stored handle has to stay whole.
    server.SetHandle("taro_1234567890");
    server.SetUserName("taro");
    server.SetRealName("Taro");
    server.SetUseUTF8(true);
    server.SetAutoConnect(true);
    server.SetOutMessage("bye");
    server.SetHiddenMode(true);
    // The line break is CR LF and must come back as such; passing the text through an edit field
    // could easily reduce it to a bare LF.
    server.SetLoginCommand("MODE taro +i\r\nJOIN #x");
    server.SetServers({{"irc.a.example", 6667}, {"irc.b.example", 6669}});
    server.SetAutoOP({"*!*@server.example"});
    // Two channels, so that the loop at the end also checks that their order survives.
    AddKeyedChannel(server, "#a");
    AddKeyedChannel(server, "#b");
    dialogs.List.SetSetting(list);
    SelectRow(&dialogs.List, "ListView1", 0);
    QString nine;
    WhenModal<TServerSetupForm>([&](TServerSetupForm* setup) {
        nine = Find<QLineEdit>(setup, "Handle9")->text();
        Click(setup, "OK");
    });
    Click(&dialogs.List, "Edit");
    QCOMPARE(nine, QStringLiteral("taro_1234"));
    const TIRCConnectServer& kept = *dialogs.List.Setting().Items(0);
    QCOMPARE(kept.Name(), AnsiString("IRCnet"));
    // The cast gives both sides of QCOMPARE the same type, which the macro requires.
    QCOMPARE(int(kept.Port()), 6668);
    QCOMPARE(kept.Password(), AnsiString("serverpass"));
    QCOMPARE(kept.Handle(), AnsiString("taro_1234567890"));
    QCOMPARE(kept.UserName(), AnsiString("taro"));
    QCOMPARE(kept.RealName(), AnsiString("Taro"));
    QVERIFY(kept.UseUTF8() && kept.AutoConnect() && kept.HiddenMode());
    QCOMPARE(kept.OutMessage(), AnsiString("bye"));
    QCOMPARE(kept.LoginCommand(), AnsiString("MODE taro +i\r\nJOIN #x"));
    QVERIFY(kept.Servers() == server.Servers());
    QVERIFY(kept.AutoOP() == server.AutoOP());
    QCOMPARE(kept.Count(), 2);
    for (int c = 0; c < 2; ++c) {
        const TIRCConnectChannel& channel = *kept.Items(c);
        QCOMPARE(channel.Name(), server.Items(c)->Name());
        QCOMPARE(channel.PassWord(), AnsiString("secret"));
        QVERIFY(channel.AutoOP() == std::vector<AnsiString>{"*!*@friend.example"});
        QCOMPARE(channel.Codepage(), 932);
        QVERIFY(channel.AutoConnect() && !channel.Logged() && channel.CheckCall());
        QCOMPARE(channel.DefaultMode(), AnsiString("+snt"));
        QCOMPARE(channel.DefaultTopic(), AnsiString("old"));
    }
}

void ServerDialogsTest::PasswordOnlyWhileTicked()
{
    TDialogs dialogs;
    TIRCConnectServer server;
    server.SetPassword("serverpass");
    dialogs.Setup.SetResult(&server);
    // Each flag starts as the opposite of what is expected, so the test fails if the callback does
    // not run.
    bool ticked = false, enabledTicked = false, enabledUnticked = true;
    QVERIFY(RunSetup(dialogs.Setup, [&] {
        auto* use = Find<QCheckBox>(&dialogs.Setup, "UsePassword");
        // The setting has no separate flag for the tick here: the box is ticked because a password
        // is stored.
        ticked = use->isChecked();
        enabledTicked = Enabled(&dialogs.Setup, "Password");
        use->setChecked(false);
        enabledUnticked = Enabled(&dialogs.Setup, "Password");
    }));
    QVERIFY(ticked);
    QVERIFY(enabledTicked);
    QVERIFY(!enabledUnticked);
    // The tick decides what is stored. Confirming with the box cleared gives an empty password,
    // although the setting came in with one.
    QVERIFY(dialogs.Setup.Result().Password().empty());
}

void ServerDialogsTest::TlsTickSetsItsPortAndLoginFieldsRoundTrip()
{
    TDialogs dialogs;
    TIRCConnectServer server;
    server.SetPort(6667);
    // Nothing below touches the fingerprint, so finding it in the result shows that the dialog
    // carries it through.
    server.SetTrustedFingerprint("AA:BB");
    dialogs.Setup.SetResult(&server);
    int portTicked = 0;
    QVERIFY(RunSetup(dialogs.Setup, [&] {
        // Ticking the box moves the port from 6667 to 6697 at once. The value is read straight
        // afterwards and again from the result, so it is both shown and stored.
        Find<QCheckBox>(&dialogs.Setup, "UseTLS")->setChecked(true);
        portTicked = Find<QSpinBox>(&dialogs.Setup, "Port")->value();
        // Entry 1 of the box stands for smPlain, as the result shows. Reordering the entries would
        // break this step.
        Find<QComboBox>(&dialogs.Setup, "SaslMechanism")->setCurrentIndex(1);
        Find<QLineEdit>(&dialogs.Setup, "SaslAccount")->setText(QStringLiteral("taro"));
        Find<QLineEdit>(&dialogs.Setup, "SaslPassword")->setText(QStringLiteral("pw"));
        Find<QCheckBox>(&dialogs.Setup, "SaslFailDisconnect")->setChecked(true);
        Find<QLineEdit>(&dialogs.Setup, "ClientCertificate")->setText(QStringLiteral("/tmp/me.pem"));
    }));
    QCOMPARE(portTicked, 6697);
    const TIRCConnectServer& result = dialogs.Setup.Result();
    QVERIFY(result.UseTLS());
    QCOMPARE(int(result.Port()), 6697);
    QCOMPARE(result.TrustedFingerprint(), AnsiString("AA:BB"));
    QCOMPARE(result.ClientCertificate(), AnsiString("/tmp/me.pem"));
    QVERIFY(result.SaslMechanism() == TSaslMechanism::smPlain);
    QCOMPARE(result.SaslAccount(), AnsiString("taro"));
    QCOMPARE(result.SaslPassword(), AnsiString("pw"));
    QVERIFY(result.SaslFailDisconnect());

    // A saved TLS server on another port keeps its port when the dialog opens.
    TIRCConnectServer saved;
    // Filling the dialog from this setting ticks the box as well, but that must not act like a
    // tick by the user, which would turn 7000 into 6697.
    saved.SetUseTLS(true);
    saved.SetPort(7000);
    dialogs.Setup.SetResult(&saved);
    QVERIFY(RunSetup(dialogs.Setup, [] {}));
    QCOMPARE(int(dialogs.Setup.Result().Port()), 7000);
    QVERIFY(dialogs.Setup.Result().UseTLS());
}

void ServerDialogsTest::AlternativeServerButtons()
{
    TDialogs dialogs;
    TIRCConnectServer server;
    server.SetServers({{"irc.a.example", 6667}, {"irc.b.example", 6668}});
    dialogs.Setup.SetResult(&server);
    // One step of the table: what is typed, which row is chosen first and which of the two buttons
    // should then be enabled. Row -1 leaves the selection as it is, so the cases without a
    // selected row have to come before the first one that selects.
    struct TCase {
        const char* Host;
        int Port;
        int Row;
        bool Replace;
        bool Add;
    };
    // An entry counts as present when host and port both match: irc.a.example with 6668 can be
    // added though the same host with 6667 is listed. An empty host or a listed pair enables
    // neither button, and replacing also needs a selected row.
    const TCase cases[] = {
        {"", 6667, -1, false, false},
        {"irc.a.example", 6667, -1, false, false},
        {"irc.a.example", 6668, -1, false, true},
        {"irc.c.example", 6667, -1, false, true},
        {"irc.b.example", 6668, 0, false, false},
        {"irc.c.example", 6667, 0, true, true},
    };
    for (const TCase& c : cases) {
        // The row is selected before typing because selecting one fills the host and port fields
        // and would overwrite what was typed.
        if (c.Row >= 0)
            SelectRow(&dialogs.Setup, "ServerRows", c.Row);
        Type(&dialogs.Setup, "AltHost", QString::fromLatin1(c.Host));
        Find<QSpinBox>(&dialogs.Setup, "AltPort")->setValue(c.Port);
        // Names the failing case by its address, for example "irc.a.example:6668".
        const QByteArray what = QByteArray(c.Host) + ":" + QByteArray::number(c.Port);
        QVERIFY2(Enabled(&dialogs.Setup, "ReplaceServer") == c.Replace, what);
        QVERIFY2(Enabled(&dialogs.Setup, "AddServer") == c.Add, what);
    }
}

void ServerDialogsTest::AlternativeServerRows()
{
    TDialogs dialogs;
    TIRCConnectServer server;
    server.SetServers({{"irc.a.example", 6667}, {"irc.b.example", 6668}});
    dialogs.Setup.SetResult(&server);
    QString chosenHost;
    int chosenPort = 0;
    QVERIFY(RunSetup(dialogs.Setup, [&] {
        QWidget* setup = &dialogs.Setup;
        // Selecting row 1 copies irc.b.example and 6668 into the edit fields. The port is not
        // touched again, so the rows made below get 6668 too.
        SelectRow(setup, "ServerRows", 1);
        chosenHost = Find<QLineEdit>(setup, "AltHost")->text();
        chosenPort = Find<QSpinBox>(setup, "AltPort")->value();
        Type(setup, "AltHost", "irc.c.example");
        // Adding appends irc.c.example as row 2 and selects it, so the replacing below turns that
        // row into irc.d.example and leaves b alone.
        Click(setup, "AddServer");
        Type(setup, "AltHost", "irc.d.example");
        Click(setup, "ReplaceServer");
        // From the last row the move wraps round and swaps with the first: a, b, d becomes d, b,
        // a. Deleting row 0 then leaves b, a, which is the order expected at the end.
        Click(setup, "ServerDown");
        SelectRow(setup, "ServerRows", 0);
        Click(setup, "DeleteServer");
    }));
    QCOMPARE(chosenHost, QStringLiteral("irc.b.example"));
    QCOMPARE(chosenPort, 6668);
    QVERIFY(dialogs.Setup.Result().Servers() ==
            (std::vector<TServerAddress>{{"irc.b.example", 6668}, {"irc.a.example", 6667}}));
}

void ServerDialogsTest::ChannelEditKeepsKeyMasksAndCodePage()
{
    TDialogs dialogs;
    TIRCConnectServer server;
    server.SetName("IRCnet");
    AddKeyedChannel(server, "#a");
    AddKeyedChannel(server, "#b");
    dialogs.Setup.SetResult(&server);
    // Again the opposite of the expected values, so that a channel dialog which did not open
    // cannot pass.
    bool autoJoin = false, saveLog = true, nameEditable = false;
    QString serverName, key;
    QStringList cells;
    QVERIFY(RunSetup(dialogs.Setup, [&] {
        QWidget* setup = &dialogs.Setup;
        SelectRow(setup, "ChannelRows", 1);
        WhenModal<TTopicModeDialog>([&](TTopicModeDialog* channel) {
            autoJoin = channel->AutoConnect();
            saveLog = channel->SaveLog();
            nameEditable = channel->ChannelNameEditable();
            serverName = QString::fromStdU16String(channel->ServerName());
            key = QString::fromStdU16String(channel->PassWord());
            // The topic is the one thing changed. Key, masks and code page have to come from the
            // channel being edited and not from a fresh one.
            channel->SetTopic(u"new topic");
            Click(channel, "Button1");
        });
        Click(setup, "EditChannel");
        // Read before the move below, while "#b" is still in row 1.
        const auto* row = Find<QTreeWidget>(setup, "ChannelRows")->topLevelItem(1);
        for (int column = 0; column < 6; ++column)
            cells << row->text(column);
        // Works on the row selected before the edit, so it also depends on the selection surviving
        // the edit. "#b" goes above "#a" and becomes item 0 of the result.
        Click(setup, "ChannelUp");
    }));
    QVERIFY(autoJoin);
    QVERIFY(!saveLog);
    QVERIFY(nameEditable);
    QCOMPARE(serverName, QStringLiteral("IRCnet"));
    QCOMPARE(key, QStringLiteral("secret"));
    // The stored mode is "+snt"; the row adds a "k" because the channel has a key, without showing
    // the key itself.
    QCOMPARE(cells, (QStringList{"#b", "○", "+sntk", "new topic", "", "○"}));
    const TIRCConnectServer& result = dialogs.Setup.Result();
    QCOMPARE(result.Items(0)->Name(), AnsiString("#b"));
    const TIRCConnectChannel& edited = *result.Items(0);
    QCOMPARE(edited.DefaultTopic(), AnsiString("new topic"));
    QCOMPARE(edited.PassWord(), AnsiString("secret"));
    QVERIFY(edited.AutoOP() == std::vector<AnsiString>{"*!*@friend.example"});
    QCOMPARE(edited.Codepage(), 932);
}

void ServerDialogsTest::AddingARegisteredChannelAsksFirst()
{
    TDialogs dialogs;
    TIRCConnectServer server;
    AddKeyedChannel(server, "#a");
    dialogs.Setup.SetResult(&server);
    QString asked;
    // Answer is the reply to the question, NoButton when none is expected.
    const auto add = [&](const char16_t* name, QMessageBox::StandardButton answer) {
        WhenModal<TTopicModeDialog>([&, name, answer](TTopicModeDialog* channel) {
            channel->SetChannel(name);
            channel->SetTopic(u"added");
            // The question comes up during the click on Button1 below, so its answer has to be
            // prepared before that click.
            if (answer != QMessageBox::NoButton)
                WhenModal<QMessageBox>([answer, &asked](QMessageBox* question) {
                    asked = question->text();
                    question->button(answer)->click();
                });
            Click(channel, "Button1");
        });
        Click(&dialogs.Setup, "AddChannel");
    };
    QVERIFY(RunSetup(dialogs.Setup, [&] {
        add(u"#new", QMessageBox::NoButton);
        // "#A" meets the registered "#a", as channel names are compared without regard to case.
        // Both answers are gone through in turn, and the text in asked is that of the last
        // question.
        add(u"#A", QMessageBox::No);
        add(u"#A", QMessageBox::Yes);
    }));
    QCOMPARE(asked, QStringLiteral("既にそのチャンネルは登録されています。\r\n登録済みのチャンネルを置き換えますか？"));
    const TIRCConnectServer& result = dialogs.Setup.Result();
    // "#a" and "#new" make two channels; the replacement took the place of the old one and was not
    // appended.
    QCOMPARE(result.Count(), 2);
    QCOMPARE(result.Items(1)->Name(), AnsiString("#new"));
    QCOMPARE(result.Items(1)->DefaultMode(), AnsiString("+sn"));
    QVERIFY(result.Items(1)->Logged() && result.Items(1)->AutoConnect() && result.Items(1)->CheckCall());
    const TIRCConnectChannel& replaced = *result.Items(0);
    QCOMPARE(replaced.Name(), AnsiString("#A"));
    QCOMPARE(replaced.DefaultTopic(), AnsiString("added"));
    // Replacing takes over the new spelling and topic, yet the masks of the registered channel
    // stay with it.
    QVERIFY(replaced.AutoOP() == std::vector<AnsiString>{"*!*@friend.example"});
}

// Supplies main with a Qt application object, which has to exist before any widget is made. The
// include after it brings in the meta-object code that Q_OBJECT needs for a class defined in a
// source file.
QTEST_MAIN(ServerDialogsTest)
#include "ServerDialogsTest.moc"
