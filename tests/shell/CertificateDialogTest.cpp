// The question after a refused server certificate: what it shows, and that only the trust button hands
// the fingerprint on.
#include "shell/FCertificate.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace ombrel;

class CertificateDialogTest : public QObject {
    Q_OBJECT
private slots:
    void ShowsTheCertificateAndTrustsOnlyOnTheButton();
};

// Runs a new dialog for each button but keeps one list for both. The single entry at the end
// therefore proves two things: Cancel handed nothing on, and Trust passed the server number given
// to ShowCertificate along with the fingerprint.
void CertificateDialogTest::ShowsTheCertificateAndTrustsOnlyOnTheButton()
{
    const TCertificateInfo info{"/O=Test/CN=irc.example",  "/CN=Some Authority", "2026-01-01 00:00:00 UTC",
                                "2027-01-01 00:00:00 UTC", "AB:CD:EF",           "self-signed certificate"};
    std::vector<std::string> trusted;
    for (const char* button : {"Cancel", "Trust"}) {
        TCertificateDialog dialog;
        dialog.OnTrust = [&](int server, const std::string& fingerprint) {
            trusted.push_back(std::to_string(server) + " " + fingerprint);
        };
        dialog.ShowCertificate(2, u"IRCnet", info);
        QVERIFY(dialog.isVisible());
        // The widgets are found by object name, so Details, Cancel and Trust must stay the names
        // set in the dialog; otherwise findChild returns null and the test crashes.
        const QString details = dialog.findChild<QPlainTextEdit*>(QStringLiteral("Details"))->toPlainText();
        for (const char* part : {"/O=Test/CN=irc.example", "/CN=Some Authority", "2026-01-01 00:00:00 UTC",
                                 "2027-01-01 00:00:00 UTC", "AB:CD:EF"}) {
            QVERIFY2(details.contains(QLatin1String(part)), part);
        }
        dialog.findChild<QPushButton*>(QLatin1String(button))->click();
        // Either button has to close the dialog.
        QVERIFY(!dialog.isVisible());
    }
    QCOMPARE(trusted, std::vector<std::string>{"2 AB:CD:EF"});
}

QTEST_MAIN(CertificateDialogTest)
#include "CertificateDialogTest.moc"
