/*
 * Puts a refused certificate before the user and reports the fingerprint if it is accepted. The
 * constructor builds the widgets once; ShowCertificate fills them and keeps the server index and
 * fingerprint, and Trust later passes on that stored pair. A second ShowCertificate before the
 * answer therefore replaces the question, and the answer then concerns the newer certificate.
 */
#include "shell/FCertificate.h"

#include "ui/UiHelpers.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrel {

namespace {

QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TCertificateDialog::TCertificateDialog(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("CertificateDialog"));
    setWindowTitle(QStringLiteral("サーバーの証明書を確認できません"));
    auto* layout = new QVBoxLayout(this);
    FHeading = new QLabel;
    FHeading->setWordWrap(true);
    layout->addWidget(FHeading);
    FDetails = new QPlainTextEdit;
    FDetails->setObjectName(QStringLiteral("Details"));
    FDetails->setReadOnly(true);
    layout->addWidget(FDetails, 1);
    auto* note =
        new QLabel(QStringLiteral("この証明書が本当にこのサーバーのものだと確かめられたときだけ信頼してください。"
                                  "信頼すると、このサーバーでは同じ証明書だけを受け入れます。"
                                  "証明書が変わったときは、もう一度確認します。"));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox;
    QPushButton* trust =
        buttons->addButton(QStringLiteral("この証明書を信頼して接続する"), QDialogButtonBox::AcceptRole);
    trust->setObjectName(QStringLiteral("Trust"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("接続しない"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // Enter picks the refusal; trusting takes a deliberate choice of the other button.
    cancel->setDefault(true);
    connect(trust, &QPushButton::clicked, this, &TCertificateDialog::Trust);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 360);
}

void TCertificateDialog::ShowCertificate(int serverIndex, const WideString& serverName,
                                         const TCertificateInfo& certificate)
{
    FServerIndex = serverIndex;
    FFingerprint = certificate.Fingerprint;
    FHeading->setText(QStringLiteral("%1 の証明書を確認できなかったので、接続を中止しました。\n理由: %2")
                          .arg(ToQString(serverName), Utf8(certificate.Problem)));
    // The five texts go in through one arg call, so a "%1" inside a certificate's subject is shown
    // as it is and not taken for a placeholder.
    FDetails->setPlainText(QStringLiteral("発行先: %1\n発行者: %2\n有効期間: %3 から %4 まで\n"
                                          "SHA-256 フィンガープリント:\n%5")
                               .arg(Utf8(certificate.Subject), Utf8(certificate.Issuer), Utf8(certificate.NotBefore),
                                    Utf8(certificate.NotAfter), Utf8(certificate.Fingerprint)));
    show();
    raise();
}

void TCertificateDialog::Trust()
{
    // The dialog is closed before the callback runs, so a handler that shows it again for another
    // certificate is not undone by a late accept.
    accept();
    if (OnTrust) {
        OnTrust(FServerIndex, FFingerprint);
    }
}

} // namespace ombrel
