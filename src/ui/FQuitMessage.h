#pragma once
// Asks for the message sent when leaving a channel, disconnecting a server or closing the program.
#include "text/Strings.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace ombrel {

class TQuitMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TQuitMessageForm(QWidget* parent = nullptr);

    // What is left, shown in the heading followed by "から退出します。".
    WideString QuitDest() const;
    void SetQuitDest(const WideString& value);
    WideString QuitMessage() const;
    void SetQuitMessage(const WideString& value);

    // Modal; true when closed with "抜ける".
    bool Execute();

private:
    QLabel* FHeading;
    QLineEdit* FMessage;
};

} // namespace ombrel
