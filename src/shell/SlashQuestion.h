#pragma once
// The one question about lines that start with "/": commands, as in other clients, or message text.
#include "sessions/SlashCommands.h"

#include <QMessageBox>
#include <optional>

class QPushButton;

namespace ombrel {

class TSlashQuestion : public QMessageBox {
    Q_OBJECT
public:
    explicit TSlashQuestion(QWidget* parent);

    QPushButton* CommandsButton = nullptr;
    QPushButton* TextButton = nullptr;
    // The rule the user chose; none when the box was closed without a choice.
    std::optional<TSlashMode> Chosen() const;
};

} // namespace ombrel
