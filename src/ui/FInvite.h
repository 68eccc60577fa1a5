#pragma once
// Asks whom to invite to which channel; both boxes offer sorted choices and take any text.
#include "text/Strings.h"

#include <QDialog>
#include <vector>

class QComboBox;

namespace ombrel {

class TInviteForm : public QDialog {
    Q_OBJECT
public:
    explicit TInviteForm(QWidget* parent = nullptr);

    std::vector<WideString> Names() const;
    void SetNames(const std::vector<WideString>& value);
    std::vector<WideString> Channels() const;
    void SetChannels(const std::vector<WideString>& value);
    WideString InviteName() const;
    void SetInviteName(const WideString& value);
    WideString InviteChannel() const;
    void SetInviteChannel(const WideString& value);

    // Modal; true when closed with "呼び出す！".
    bool Execute();

private:
    QComboBox* FName;
    QComboBox* FChannel;
};

} // namespace ombrel
