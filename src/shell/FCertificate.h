#pragma once
// The question after a server's certificate failed the checks: what the certificate says, why it was
// refused, and whether to trust exactly this certificate (its SHA-256 fingerprint) for this server from
// now on. It does not block the main window.
#include "platform/Socket.h"
#include "text/Strings.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;

namespace ombrel {

class TCertificateDialog : public QDialog {
    Q_OBJECT
public:
    // Called with the server and the fingerprint the user chose to trust.
    using TOnTrust = std::function<void(int serverIndex, const std::string& fingerprint)>;

    explicit TCertificateDialog(QWidget* owner = nullptr);

    TOnTrust OnTrust;
    // Fills the dialog and shows it without waiting.
    void ShowCertificate(int serverIndex, const WideString& serverName, const TCertificateInfo& certificate);
    int ServerIndex() const { return FServerIndex; }

private:
    void Trust();

    QLabel* FHeading;
    QPlainTextEdit* FDetails;
    int FServerIndex = -1;
    std::string FFingerprint;
};

} // namespace ombrel
