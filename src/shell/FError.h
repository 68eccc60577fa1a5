#pragma once
// The connection-error dialog: which server, why its connection ended, advice for the error code, and a
// button that reconnects. Each error gets its own dialog; none of them blocks the main window.
#include "text/Strings.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace ombrel {

class TIRCConnectServer;

class TErrorDialog : public QDialog {
    Q_OBJECT
public:
    using TOnReConnectEvent = std::function<void(int serverIndex, bool wantChangeServer)>;

    explicit TErrorDialog(QWidget* owner = nullptr);

    // The server setting concerned: whether it has alternate addresses decides part of the advice.
    TIRCConnectServer* TerminalData() const { return FTerminalData; }
    void SetTerminalData(TIRCConnectServer* value) { FTerminalData = value; }
    TOnReConnectEvent OnReConnect;
    // "やめる" or closing: the automatic retry of the server is given up too.
    std::function<void(int serverIndex)> OnGiveUp;

    // Fills the dialog and shows it without waiting.
    void ShowError(int serverIndex, const WideString& serverName, int code, const WideString& reason);

    int ServerIndex() const { return FServerIndex; }
    // The server's new place and setting after the server list was edited.
    void SetServer(int serverIndex, TIRCConnectServer* setting);
    int Code() const { return FCode; }
    bool WantChangeServer() const { return FWantChangeServer; }

public slots:
    void reject() override;

private:
    void Button1Click();
    void Button2Click();
    void Close();

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;
    QPushButton* Button2;

    TIRCConnectServer* FTerminalData = nullptr;
    int FServerIndex = -1;
    int FCode = 0;
    bool FWantChangeServer = false;
};

} // namespace ombrel
