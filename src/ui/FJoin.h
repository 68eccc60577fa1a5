#pragma once
// Asks on which server to join which channel, with which key and which code page. The caller reads the
// properties after "繋ぐ(&C)" and joins.
#include "text/Strings.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace ombrel {

class TIRCConnectServerList;
class TOmbrelChatServerList;

class TJoinDialog : public QDialog {
    Q_OBJECT
public:
    explicit TJoinDialog(QWidget* parent = nullptr);

    // Offers the servers whose session is ready for a join (connected, registered, past the MOTD).
    void Prepare(const TIRCConnectServerList& serverSettings, const TOmbrelChatServerList& sessions);
    void Prepare(const TIRCConnectServerList& serverSettings, const std::function<bool(int serverIndex)>& isReady);

    // The server index carried by the chosen entry, -1 without one.
    int ServerID() const;
    void SetServerID(int value);
    // The prefix label and the name: "abc" comes back as "#abc".
    WideString Channel() const;
    void SetChannel(const WideString& value);
    // Empty unless "パスワード" is ticked.
    WideString Password() const;
    void SetPassword(const WideString& value);
    // True while "文字コード" is not ticked: the caller uses the server's code page.
    bool DefaultCode() const;
    void SetDefaultCode(bool value);
    // 0 (let the engine probe), 50220 or 65001.
    int Code() const;

    // Modal; true when closed with "繋ぐ(&C)".
    bool Execute();

private:
    QComboBox* FServers;
    QLabel* FPrefix;
    QLineEdit* FChannel;
    QCheckBox* FUseKey;
    QLineEdit* FKey;
    QCheckBox* FChooseCode;
    QComboBox* FCodes;
};

} // namespace ombrel
