// The connection-error dialog: advice by code and reason, the move to the next server address, and the
// reconnect the dialog asks for.
#include "sessions/ErrorAdvice.h"
#include "settings/CConnect.h"
#include "shell/FError.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace ombrel;

namespace {

// The alternates as "host:port" in stored order, without the address in use, so that a comparison
// also catches a wrong order.
QStringList Addresses(const TIRCConnectServer& setting)
{
    QStringList addresses;
    for (const TServerAddress& address : setting.Servers())
        addresses << QString::fromStdString(address.Host) + QLatin1Char(':') + QString::number(address.Port);
    return addresses;
}

// The address the setting connects to now, written like the entries of Addresses so the two can be
// compared by eye.
QString Current(const TIRCConnectServer& setting)
{
    return QString::fromStdString(setting.Server()) + QLatin1Char(':') + QString::number(setting.Port());
}

// Primary a:6667, alternates b:6668 and c:6669.
void SetUpAddresses(TIRCConnectServer& setting)
{
    setting.SetName("irc1");
    setting.SetServer("a");
    setting.SetPort(6667);
    // Each host has a port of its own, so a move that took the host but kept the old port would
    // show.
    setting.SetServers({{"b", 6668}, {"c", 6669}});
}

} // namespace

// The tests go from the inside out: ChooseErrorAdvice for the text, MoveToNextServer and
// PrepareReconnect for the address, then the dialog itself with its buttons and callbacks.
class ErrorDialogTest : public QObject {
    Q_OBJECT
private slots:
    void AdviceByCode_data();
    void AdviceByCode();
    void AdviceLinesJoinWithCRLF();
    void ReconnectsCycleThroughAllAddresses();
    void ReconnectFromAnAlternateTakesTheNextOne();
    void NoAlternatesKeepsTheAddress();
    void ReconnectForAMissingServerDoesNothing();
    void DialogShowsTheErrorAndReconnects();
    void ReasonIsShownAsPlainBoundedText();
    void StopClosesWithoutReconnecting();
    void TwoDialogsReconnectTheirOwnServers();
};

// Only the first two lines of each advice are in the table, so some expected second lines stop in
// the middle of a sentence. For code -3 the advice depends on words found in the reason; the other
// codes choose it by number.
void ErrorDialogTest::AdviceByCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("hasAlternates");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("secondLine");
    QTest::addColumn<bool>("wantChangeServer");

    // First line shared by 10054 and most of the -3 rows.
    const QString cut = QStringLiteral("・サーバーによって接続が切られました。");
    // The one code tested both with and without alternates: with them the advice says the server
    // was switched and asks for the change, without them it tells the user to look for another
    // server or wait.
    QTest::newRow("10053 with alternates")
        << 10053 << QString() << true << QStringLiteral("・サーバーがダウンしている可能性があります。")
        << QStringLiteral("　代替サーバーに切り替えました。再接続してください。") << true;
    QTest::newRow("10053 without") << 10053 << QString() << false
                                   << QStringLiteral("・サーバーがダウンしている可能性があります。")
                                   << QStringLiteral("　代替サーバーを探してそこに接続するか、しばらくお待ちください。")
                                   << false;
    // Having alternates is not enough to ask for a change: after 10054 the same server is tried
    // again.
    QTest::newRow("10054") << 10054 << QString() << true << cut
                           << QStringLiteral("　10行以上のメッセージを、一度に送信しようとしませんでしたか？") << false;
    // Asks for a change even with no alternates. That does no harm, since MoveToNextServer leaves
    // the address alone when there is nothing to move to.
    QTest::newRow("10060") << 10060 << QString() << false << QStringLiteral("・接続がタイムアウトしました。")
                           << QStringLiteral("　IRCサーバーがダウンした可能性があります。") << true;
    QTest::newRow("10061") << 10061 << QString() << false
                           << QStringLiteral(
                                  "・サーバーが存在しないか、セキュリティソフトで接続できない可能性があります。")
                           << QStringLiteral("　お使いのセキュリティソフトの設定を確認してください。") << true;
    // Gives the same advice as 10061.
    QTest::newRow("-2") << -2 << QString() << false
                        << QStringLiteral(
                               "・サーバーが存在しないか、セキュリティソフトで接続できない可能性があります。")
                        << QStringLiteral("　お使いのセキュリティソフトの設定を確認してください。") << true;
    // The words are looked for anywhere in the reason, here inside parentheses at the end.
    QTest::newRow("-3 ping timeout in parentheses")
        << -3 << QStringLiteral("Closing Link: taro[host] (Ping timeout)") << false << cut
        << QStringLiteral("　回線が不安定なため、一部メッセージを送受信できていない可能性があります。") << false;
    QTest::newRow("-3 case ignored")
        << -3 << QStringLiteral("closing link (PING TIMEOUT: 180 seconds)") << false << cut
        << QStringLiteral("　回線が不安定なため、一部メッセージを送受信できていない可能性があります。") << false;
    QTest::newRow("-3 unauthorized") << -3 << QStringLiteral("Unauthorized connection") << false << cut
                                     << QStringLiteral(
                                            "　@の後が数字などのIPアドレスの場合は、ホストが逆引きできないために")
                                     << false;
    QTest::newRow("-3 bad password") << -3 << QStringLiteral("Bad Password") << false << cut
                                     << QStringLiteral("　このサーバーに接続するにはパスワードが必要です。") << false;
    QTest::newRow("-3 bad username") << -3 << QStringLiteral("Bad username") << false << cut
                                     << QStringLiteral("　ニックネームが不適です。") << false;
    // The only -3 reason here that asks for another server: a full server is no use on the next
    // try.
    QTest::newRow("-3 too many") << -3 << QStringLiteral("Too many connections from your host") << false << cut
                                 << QStringLiteral("　IRCサーバーの接続ユーザー制限をオーバーしました。") << true;
    QTest::newRow("-3 k-lined") << -3 << QStringLiteral("You are K-lined") << false << cut
                                << QStringLiteral("　過去に同じIPのユーザーがIRCサーバーを荒らしたため") << false;
    // Another wording of the same refusal, so it expects the same advice as the K-lined row.
    QTest::newRow("-3 not welcome") << -3 << QStringLiteral("You are not welcome to this server") << false << cut
                                    << QStringLiteral("　過去に同じIPのユーザーがIRCサーバーを荒らしたため") << false;
    // "Timeout" alone must not select the ping timeout advice.
    QTest::newRow("-3 authentication timeout") << -3 << QStringLiteral("Authentication Timeout") << false << cut
                                               << QStringLiteral("　データをきちんと送信できませんでした。") << false;
    QTest::newRow("-3 denied access") << -3 << QStringLiteral("Denied access") << false << cut
                                      << QStringLiteral("　サーバーのポートのうち、致命的なものが開いています。")
                                      << false;
    // The first line differs from the other -3 rows, while the second is the one 10054 gives.
    QTest::newRow("-3 excess flood") << -3 << QStringLiteral("Closing Link: (Excess Flood)") << false
                                     << QStringLiteral("・接続が切られました。")
                                     << QStringLiteral("　10行以上のメッセージを、一度に送信しようとしませんでしたか？")
                                     << false;
    QTest::newRow("-3 status 0") << -3 << QStringLiteral("Closing Link: status 0") << false
                                 << QStringLiteral("・接続が終了し、切られました。")
                                 << QStringLiteral("　サーバーがこれから再起動を行う可能性があります。") << false;
    // The flood words come first in the text, yet ping timeout wins: the order of the checks
    // decides, not the position in the reason.
    QTest::newRow("-3 order: ping timeout before flood")
        << -3 << QStringLiteral("Excess Flood / Ping timeout") << false << cut
        << QStringLiteral("　回線が不安定なため、一部メッセージを送受信できていない可能性があります。") << false;
    // "Closing Link" by itself matches nothing. This fallback has a single line, so the second is
    // expected to be empty.
    QTest::newRow("-3 anything else") << -3 << QStringLiteral("Closing Link: bye") << false
                                      << QStringLiteral(
                                             "不明なエラーです。上述の項目をGoogleなどで調べてみてください。")
                                      << QString() << false;
    QTest::newRow("-4") << -4 << QString() << false << QStringLiteral("・サーバーの都合により接続を切断しました。。")
                        << QStringLiteral("　この問題は再接続することで解決します。") << false;
    // Alternates exist, but the nickname caused the break, so the server is kept.
    QTest::newRow("-5") << -5 << QString() << true
                        << QStringLiteral("・不正なニックネーム変更処理によって接続が切られました。")
                        << QStringLiteral("　該当のニックネームは使用できない可能性があります。") << false;
    QTest::newRow("-6")
        << -6 << QStringLiteral(":x 999 broken") << false
        << QStringLiteral("上述の理由に書かれているコマンドがエラーを引き起こしました。")
        << QStringLiteral("この画面のスクリーンショットか、上記のコマンドと引き起こした状況をポルネ宛お送りください。")
        << false;
    QTest::newRow("11001 name lookup") << 11001 << QStringLiteral("Name or service not known") << false
                                       << QStringLiteral("・サーバー名からアドレスを調べられませんでした。")
                                       << QStringLiteral("　サーバー名が正しいか確認してください。") << true;
    QTest::newRow("10065 unreachable") << 10065 << QStringLiteral("No route to host") << false
                                       << QStringLiteral("・サーバーまでの経路が見つかりませんでした。")
                                       << QStringLiteral(
                                              "　ネットワークへの接続を確認して、もう一度接続してみてください。")
                                       << true;
    // A positive code with no advice of its own gets the general text and keeps the server.
    QTest::newRow("other socket error") << 10013 << QStringLiteral("Permission denied") << false
                                        << QStringLiteral("・接続中に問題が起きました。")
                                        << QStringLiteral(
                                               "　ネットワークへの接続を確認して、もう一度接続してみてください。")
                                        << false;
}

void ErrorDialogTest::AdviceByCode()
{
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(bool, hasAlternates);
    QFETCH(QString, firstLine);
    QFETCH(QString, secondLine);
    QFETCH(bool, wantChangeServer);
    const TErrorAdvice advice = ChooseErrorAdvice(code, reason.toStdU16String(), hasAlternates);
    const QStringList lines = QString::fromStdU16String(advice.Text).split(QStringLiteral("\r\n"));
    // value() returns an empty string past the end of the list, so advice of one line, or none,
    // fails a comparison instead of running out of range.
    QCOMPARE(lines.value(0), firstLine);
    QCOMPARE(lines.value(1), secondLine);
    QCOMPARE(advice.WantChangeServer, wantChangeServer);
}

void ErrorDialogTest::AdviceLinesJoinWithCRLF()
{
    // Compares the whole text, which also shows that no line break follows the last line.
    QCOMPARE(ChooseErrorAdvice(-4, u"", false).Text,
             WideString(u"・サーバーの都合により接続を切断しました。。\r\n　この問題は再接続することで解決します。\r\n"
                        u"　再接続してください。"));
    // A code without any error gives empty text, not the fallback for unknown errors.
    QVERIFY(ChooseErrorAdvice(0, u"", false).Text.empty());
}

// The address taken leaves the alternates and the old one goes to their end: a with [b, c] becomes
// b with [c, a], then c with [a, b]. With three addresses the third move restores the start, so
// none is lost or tried twice in a round.
void ErrorDialogTest::ReconnectsCycleThroughAllAddresses()
{
    TIRCConnectServer setting;
    SetUpAddresses(setting);
    MoveToNextServer(setting);
    QCOMPARE(Current(setting), QStringLiteral("b:6668"));
    QCOMPARE(Addresses(setting), (QStringList{"c:6669", "a:6667"}));
    MoveToNextServer(setting);
    QCOMPARE(Current(setting), QStringLiteral("c:6669"));
    QCOMPARE(Addresses(setting), (QStringList{"a:6667", "b:6668"}));
    MoveToNextServer(setting);
    QCOMPARE(Current(setting), QStringLiteral("a:6667"));
    QCOMPARE(Addresses(setting), (QStringList{"b:6668", "c:6669"}));
}

void ErrorDialogTest::ReconnectFromAnAlternateTakesTheNextOne()
{
    TIRCConnectServer setting;
    SetUpAddresses(setting);
    // The current host now equals an alternate, while the port is still 6667 and the list has
    // 6668. The next address is c, not b, so the entry is found by host alone.
    setting.SetServer("B"); // compared ignoring case
    MoveToNextServer(setting);
    QCOMPARE(Current(setting), QStringLiteral("c:6669"));
    MoveToNextServer(setting);
    QCOMPARE(Current(setting), QStringLiteral("b:6668")); // after the last comes the first
    // When the current address is already among the alternates the list is left as it is; adding
    // it again would make duplicates.
    QCOMPARE(Addresses(setting), (QStringList{"b:6668", "c:6669"}));
}

void ErrorDialogTest::NoAlternatesKeepsTheAddress()
{
    TIRCConnectServer setting;
    setting.SetServer("a");
    setting.SetPort(6667);
    MoveToNextServer(setting);
    QCOMPARE(Current(setting), QStringLiteral("a:6667"));
    // The current address must not be put into the empty list, or it would become its own
    // alternate.
    QVERIFY(setting.Servers().empty());
}

void ErrorDialogTest::ReconnectForAMissingServerDoesNothing()
{
    TIRCConnectServerList settings;
    // One entry, so index 1 is just past the end and -1 just before the start. Both must return
    // null and change nothing, as the server may have been removed while its error was on screen.
    SetUpAddresses(*settings.Add());
    QCOMPARE(PrepareReconnect(settings, 1, true), nullptr);
    QCOMPARE(PrepareReconnect(settings, -1, true), nullptr);
    QCOMPARE(Current(*settings.Items(0)), QStringLiteral("a:6667"));
    // Compares pointers: the result is the entry in the list, not a copy, so a change of address
    // reaches the stored setting. With false the entry is returned unmoved; only true goes on to
    // b.
    QCOMPARE(PrepareReconnect(settings, 0, false), settings.Items(0));
    QCOMPARE(Current(*settings.Items(0)), QStringLiteral("a:6667"));
    QCOMPARE(PrepareReconnect(settings, 0, true), settings.Items(0));
    QCOMPARE(Current(*settings.Items(0)), QStringLiteral("b:6668"));
}

void ErrorDialogTest::DialogShowsTheErrorAndReconnects()
{
    TIRCConnectServer setting;
    SetUpAddresses(setting);
    // The dialog deletes itself after a button is pressed, so it is made on the heap; the QPointer
    // turns null when that happens.
    QPointer<TErrorDialog> dialog = new TErrorDialog;
    // Gives the dialog the alternates. Without them 10053 would produce the other advice and the
    // flag checked below would be false.
    dialog->SetTerminalData(&setting);
    std::vector<std::pair<int, bool>> reconnects;
    dialog->OnReConnect = [&](int serverIndex, bool wantChangeServer) {
        reconnects.emplace_back(serverIndex, wantChangeServer);
    };
    // Index 2 refers to no list here; the dialog just keeps it and hands it back through the
    // callback.
    dialog->ShowError(2, u"irc1", 10053, u"Software caused connection abort");
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("接続エラー"));
    QCOMPARE(dialog->findChild<QLabel*>("Label2")->text(), QStringLiteral("irc1"));
    QCOMPARE(dialog->findChild<QLabel*>("Label4")->text(), QStringLiteral("Software caused connection abort"));
    QVERIFY(dialog->findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains(
        QStringLiteral("代替サーバーに切り替えました")));

    // The callback has run by the time mouseClick returns, so its record is compared at once. The
    // deletion comes later from the event loop and has to be waited for.
    QTest::mouseClick(dialog->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(reconnects, (std::vector<std::pair<int, bool>>{{2, true}}));
    QTRY_VERIFY(dialog.isNull()); // released
}

void ErrorDialogTest::ReasonIsShownAsPlainBoundedText()
{
    // No button is pressed in this test, so the dialog does not delete itself and can live on the
    // stack.
    TErrorDialog dialog;
    auto* reason = dialog.findChild<QLabel*>("Label4");
    // Server name and reason come from outside. A QLabel left to detect the format would treat
    // these tags as rich text and try to load the image.
    dialog.ShowError(0, u"<i>irc</i>", -3, u"<img src=\"file:///etc/passwd\"> Excess Flood");
    QCOMPARE(reason->textFormat(), Qt::PlainText);
    QCOMPARE(dialog.findChild<QLabel*>("Label2")->textFormat(), Qt::PlainText);
    QCOMPARE(reason->text(), QStringLiteral("<img src=\"file:///etc/passwd\"> Excess Flood"));

    // Of 70000 characters the first 500 are kept and an ellipsis is added, 501 in all; an
    // unbounded line would stretch the dialog. The second ShowError also replaces the text of the
    // first.
    const WideString rawLine(70000, u'x');
    dialog.ShowError(0, u"irc1", -6, rawLine);
    QCOMPARE(reason->text(), QString(500, QLatin1Char('x')) + QStringLiteral("…"));
}

// "やめる" also gives up the automatic retry of the server; "再接続" does not.
void ErrorDialogTest::StopClosesWithoutReconnecting()
{
    QPointer<TErrorDialog> dialog = new TErrorDialog;
    int reconnects = 0;
    std::vector<int> givenUp;
    dialog->OnReConnect = [&](int, bool) { ++reconnects; };
    dialog->OnGiveUp = [&](int serverIndex) { givenUp.push_back(serverIndex); };
    dialog->ShowError(3, u"irc1", -5, u"");
    QTest::mouseClick(dialog->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    // Hidden as soon as the button is pressed, deleted afterwards by the event loop.
    QVERIFY(!dialog->isVisible());
    QTRY_VERIFY(dialog.isNull());
    QCOMPARE(reconnects, 0);
    // The index from ShowError arrives exactly once.
    QCOMPARE(givenUp, std::vector<int>{3});

    // The counterpart with Button1. OnReConnect is left unset, so the press must also cope with no
    // handler. The list still holds only 3, so 4 was not given up.
    QPointer<TErrorDialog> retried = new TErrorDialog;
    retried->OnGiveUp = [&](int serverIndex) { givenUp.push_back(serverIndex); };
    retried->ShowError(4, u"irc1", 10054, u"");
    QTest::mouseClick(retried->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTRY_VERIFY(retried.isNull());
    QCOMPARE(givenUp, std::vector<int>{3});
}

// The dialogs are answered in the reverse of the order they were opened, so the result {1, 0}
// shows that each one reports its own index and not the one shown first or last.
void ErrorDialogTest::TwoDialogsReconnectTheirOwnServers()
{
    std::vector<int> reconnected;
    TErrorDialog* first = new TErrorDialog;
    TErrorDialog* second = new TErrorDialog;
    for (TErrorDialog* dialog : {first, second})
        dialog->OnReConnect = [&](int serverIndex, bool) { reconnected.push_back(serverIndex); };
    // These two codes differ in whether they ask for a change, so a flag shared between the
    // dialogs would fail one of the checks below.
    first->ShowError(0, u"irc1", 10060, u"Connection timed out");
    second->ShowError(1, u"irc2", -5, u"");
    QVERIFY(first->isVisible() && second->isVisible());
    QCOMPARE(first->WantChangeServer(), true);
    QCOMPARE(second->WantChangeServer(), false);
    // After its click each dialog is on its way to being deleted, so neither pointer is used
    // again.
    QTest::mouseClick(second->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QTest::mouseClick(first->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(reconnected, (std::vector<int>{1, 0}));
}

QTEST_MAIN(ErrorDialogTest)
#include "ErrorDialogTest.moc"
