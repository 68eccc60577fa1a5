#pragma once
// Asks which member to kick from the channel on screen, and why.
#include "text/Strings.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace ombrel {

class TKickDialog : public QDialog {
    Q_OBJECT
public:
    explicit TKickDialog(QWidget* parent = nullptr);

    // The members to choose from, kept sorted; only these can be chosen.
    std::vector<WideString> KickableUsers() const;
    void SetKickableUsers(const std::vector<WideString>& value);
    WideString ServerName() const;
    void SetServerName(const WideString& value);
    WideString Channel() const;
    void SetChannel(const WideString& value);
    WideString KickUser() const;
    WideString Reason() const;
    void SetReason(const WideString& value);

    // Chooses the first member, then runs modally; true when closed with "蹴りだす".
    bool Execute();

private:
    QLabel* FServerName;
    QLabel* FChannel;
    QComboBox* FUsers;
    QLineEdit* FReason;
};

} // namespace ombrel
