/*
 * Builds a message box with two answers and a way out, and turns the clicked button into a mode.
 */
#include "shell/SlashQuestion.h"

#include <QPushButton>

namespace ombrel {

TSlashQuestion::TSlashQuestion(QWidget* parent) : QMessageBox(parent)
{
    setObjectName(QStringLiteral("SlashQuestion"));
    setIcon(QMessageBox::Question);
    setWindowTitle(QStringLiteral("「/」で始まる行"));
    setText(QStringLiteral("「/msg」などの「/」で始まる行を、IRCコマンドとして実行しますか？"
                           "それとも、そのまま発言として送りますか？"));
    setInformativeText(QStringLiteral("まだ何も送っていません。選んだ扱いは設定に保存され、次からは尋ねません。\n"
                                      "コマンドとして実行するときは、「//」で始めると「/」で始まる発言になります。"));
    // Both answers carry AcceptRole, so the role cannot tell them apart; Chosen compares the
    // button pointers instead.
    CommandsButton = addButton(QStringLiteral("コマンドとして実行する(&C)"), QMessageBox::AcceptRole);
    TextButton = addButton(QStringLiteral("発言として送る(&T)"), QMessageBox::AcceptRole);
    // Esc and the window's close button count as this button, which Chosen reports as no choice.
    setEscapeButton(addButton(QStringLiteral("送らない"), QMessageBox::RejectRole));
    setDefaultButton(CommandsButton);
    setWindowModality(Qt::WindowModal);
}

std::optional<TSlashMode> TSlashQuestion::Chosen() const
{
    if (clickedButton() == CommandsButton) {
        return TSlashMode::smCommands;
    }
    if (clickedButton() == TextButton) {
        return TSlashMode::smText;
    }
    return std::nullopt;
}

} // namespace ombrel
