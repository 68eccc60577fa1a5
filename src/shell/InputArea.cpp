#include "shell/InputArea.h"

#include "ui/FColor.h"
#include "ui/OnFirstUse.h"
#include "ui/UiHelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <algorithm>

namespace ombrel {

namespace {

const QString RichPlaceholder = QStringLiteral("発言はここに入力してEnterを押してください。\n"
                                               "改行はCtrl+Enterでできます。");
const QString EditPlaceholder = QStringLiteral("発言はここに入力してEnterを押してください。");

bool IsEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// -1 for Ctrl without Shift: that Enter is a line break, not a send.
int KindOf(Qt::KeyboardModifiers modifiers)
{
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    if (!shift) {
        return control ? -1 : 0;
    }
    return control ? 2 : 1;
}

} // namespace

TInputArea::TInputArea(QWidget* parent) : QObject(parent)
{
    RichEdit2 = new QPlainTextEdit(RichPlaceholder, parent);
    RichEdit2->setObjectName(QStringLiteral("RichEdit2"));
    RichEdit2->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit2->resize(RichEdit2->width(), 101);
    Edit1 = new QLineEdit(EditPlaceholder, parent);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedHeight(std::max(21, Edit1->sizeHint().height()));
    Edit1->hide();
    RichEdit2->installEventFilter(this);
    Edit1->installEventFilter(this);

    auto* modes = new QActionGroup(this);
    Brisel1 = NewModeAction(modes, QStringLiteral("複数行チャット(&M)"), "Brisel1");
    OneLine = NewModeAction(modes, QStringLiteral("1行チャット(&1)"), "OneLine");
    Pollek1 = NewModeAction(modes, QStringLiteral("Pollek互換(&T)"), "Pollek1");
    Brisel1->setChecked(true);

    AscBold1 = NewStyleAction(QStringLiteral("太字(&B)"), QKeySequence(Qt::CTRL | Qt::Key_B), "AscBold1");
    AscUnderLine = NewStyleAction(QStringLiteral("下線(&U)"), QKeySequence(Qt::CTRL | Qt::Key_U), "AscUnderLine");
    AscItalic = NewStyleAction(QStringLiteral("反転(&S)"), QKeySequence(Qt::CTRL | Qt::Key_S), "AscItalic");
    AscColor = NewStyleAction(QStringLiteral("文字色(&C)"), QKeySequence(Qt::CTRL | Qt::Key_K), "AscColor");
    BuildEditMenu();
}

QAction* TInputArea::NewModeAction(QActionGroup* group, const QString& caption, const char* name)
{
    auto* action = new QAction(caption, group);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    action->setProperty("category", QStringLiteral("メッセージ入力方法"));
    connect(action, &QAction::triggered, this, &TInputArea::chgChatInputter);
    return action;
}

QAction* TInputArea::NewStyleAction(const QString& caption, const QKeySequence& shortcut, const char* name)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setProperty("category", QStringLiteral("文字入力補助"));
    connect(action, &QAction::triggered, this, [this, action] { AscBold1Execute(action); });
    return action;
}

void TInputArea::BuildEditMenu()
{
    PopupMenu2 = new QMenu(RichEdit2);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    auto add = [this](const QString& caption, const QKeySequence& keys, const char* name, auto slot) {
        QAction* item = PopupMenu2->addAction(caption, RichEdit2, slot);
        item->setObjectName(QLatin1String(name));
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WidgetShortcut); // the box's own keys do the work
    };
    add(QStringLiteral("元に戻す(&U)"), QKeySequence::Undo, "U2", &QPlainTextEdit::undo);
    add(QStringLiteral("やり直す(&R)"), QKeySequence(Qt::CTRL | Qt::Key_Y), "R1", &QPlainTextEdit::redo);
    PopupMenu2->addSeparator();
    add(QStringLiteral("切り取り(&T)"), QKeySequence::Cut, "T3", &QPlainTextEdit::cut);
    add(QStringLiteral("コピー(&C)"), QKeySequence::Copy, "C6", &QPlainTextEdit::copy);
    add(QStringLiteral("貼り付け(&P)"), QKeySequence::Paste, "P1", &QPlainTextEdit::paste);
    QAction* clear = PopupMenu2->addAction(QStringLiteral("削除(&D)"), RichEdit2,
                                           [this] { RichEdit2->textCursor().removeSelectedText(); });
    clear->setObjectName(QStringLiteral("D1"));
    PopupMenu2->addSeparator();
    add(QStringLiteral("全て選択(&A)"), QKeySequence::SelectAll, "A1", &QPlainTextEdit::selectAll);
    RichEdit2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RichEdit2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu2->popup(RichEdit2->mapToGlobal(pos)); });
}

TTalkMode TInputArea::Mode() const
{
    if (OneLine->isChecked()) {
        return TTalkMode::tmOneLine;
    }
    return Pollek1->isChecked() ? TTalkMode::tmPollek : TTalkMode::tmMultiLine;
}

void TInputArea::SetMode(TTalkMode mode)
{
    QAction* chosen = mode == TTalkMode::tmOneLine ? OneLine : mode == TTalkMode::tmPollek ? Pollek1 : Brisel1;
    chosen->setChecked(true);
    chgChatInputter();
}

TTalkMode TInputArea::ModeFromSetting(int value)
{
    if (value == static_cast<int>(TTalkMode::tmOneLine) || value == static_cast<int>(TTalkMode::tmPollek)) {
        return static_cast<TTalkMode>(value);
    }
    return TTalkMode::tmMultiLine;
}

void TInputArea::chgChatInputter()
{
    const bool oneLine = Mode() == TTalkMode::tmOneLine;
    Edit1->setVisible(oneLine);
    RichEdit2->setVisible(!oneLine);
    if (OnModeChange) {
        OnModeChange();
    }
}

bool TInputArea::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::FocusIn: {
        // The placeholder goes once; later text is never cleared on focus.
        bool& cleared = box == RichEdit2 ? FRichCleared : FEditCleared;
        if (!cleared) {
            cleared = true;
            ReplaceText(box, WideString());
        }
        break;
    }
    case QEvent::InputMethod:
        FComposing = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
        break;
    case QEvent::ShortcutOverride: {
        // Ctrl+B, U, S and K are the text-style actions, not the boxes' own editing keys.
        const auto* key = static_cast<QKeyEvent*>(event);
        for (QAction* action : {AscBold1, AscUnderLine, AscItalic, AscColor}) {
            if (QKeySequence(key->keyCombination()) == action->shortcut()) {
                event->ignore();
                return true;
            }
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (FComposing) {
            break;
        }
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            CompleteNick(box);
            return true;
        }
        FCompletion.Active = false;
        if (IsEnter(key)) {
            return RichEdit2KeyPress(box, key);
        }
        if (HistoryKey(box, key)) {
            return true;
        }
        if (box == RichEdit2) {
            return RichEdit2KeyDown(key);
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool TInputArea::RichEdit2KeyPress(QWidget* box, QKeyEvent* event)
{
    const int kind = KindOf(event->modifiers());
    if (kind < 0) {
        if (box == RichEdit2) {
            RichEdit2->textCursor().insertBlock();
        }
        return true;
    }
    auto say = [this](int sayKind, const WideString& text) {
        if (SayToActive) {
            SayToActive(sayKind, text);
        }
    };
    switch (Mode()) {
    case TTalkMode::tmMultiLine: {
        const WideString text = BoxText(RichEdit2);
        FHistory.Add(text);
        say(kind, text);
        RichEdit2->clear();
        return true;
    }
    case TTalkMode::tmOneLine: {
        const WideString text = BoxText(Edit1);
        say(kind, text);
        FHistory.Add(text);
        Edit1->clear();
        return true;
    }
    case TTalkMode::tmPollek:
        PollekEnter(kind);
        return true;
    }
    return true;
}

void TInputArea::PollekEnter(int kind)
{
    QTextCursor cursor = RichEdit2->textCursor();
    const QTextBlock line = cursor.block();
    if (line.text().isEmpty()) {
        return;
    }
    if (SayToActive) {
        SayToActive(kind, ToWide(line.text()));
    }
    if (line.next().isValid()) {
        cursor.setPosition(line.next().position());
        RichEdit2->setTextCursor(cursor);
    } else {
        // The last line: the box gets a new empty last line, as the key itself would give.
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        RichEdit2->setTextCursor(cursor);
    }
}

bool TInputArea::HistoryKey(QWidget* box, QKeyEvent* event)
{
    const bool up = event->key() == Qt::Key_Up;
    if (!up && event->key() != Qt::Key_Down) {
        return false;
    }
    const TTalkMode mode = Mode();
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    const bool browses = (mode == TTalkMode::tmMultiLine && box == RichEdit2 && control) ||
                         (mode == TTalkMode::tmOneLine && box == Edit1);
    if (!browses) {
        return false;
    }
    const std::optional<WideString> shown = up ? FHistory.Older(BoxText(box)) : FHistory.Newer();
    if (shown) {
        ReplaceText(box, *shown);
    }
    return true;
}

bool TInputArea::RichEdit2KeyDown(QKeyEvent* event)
{
    // Lines cannot be joined with Backspace in the Pollek-compatible mode.
    return Mode() == TTalkMode::tmPollek && event->key() == Qt::Key_Backspace &&
           RichEdit2->textCursor().positionInBlock() == 0 && !RichEdit2->textCursor().hasSelection();
}

void TInputArea::ReplaceText(QWidget* box, const WideString& text)
{
    if (box == Edit1) {
        Edit1->setText(ToQString(text));
        return;
    }
    QTextCursor cursor = RichEdit2->textCursor();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.insertText(ToQString(text));
    RichEdit2->setTextCursor(cursor);
}

WideString TInputArea::BoxText(QWidget* box) const
{
    return box == Edit1 ? ToWide(Edit1->text()) : ToWide(RichEdit2->toPlainText());
}

void TInputArea::AscBold1Execute(QAction* action)
{
    // The box with the focus now: the colour picker takes the focus while it is open.
    QWidget* focused = QApplication::focusWidget();
    QString code;
    if (action == AscBold1) {
        code = QChar(0x0002);
    } else if (action == AscUnderLine) {
        code = QChar(0x001F);
    } else if (action == AscItalic) {
        code = QChar(0x0016);
    } else {
        if (ColorForm == nullptr || !ColorForm->Get().Execute()) {
            return;
        }
        code = ToQString(ColorForm->Get().ColorCodeText());
    }
    InsertText(code, focused);
}

void TInputArea::InsertText(const QString& text, QWidget* focused)
{
    if (focused == RichEdit2) {
        RichEdit2->textCursor().insertText(text);
    } else if (focused == Edit1) {
        Edit1->insert(text);
    }
}

std::pair<QString, int> TInputArea::CaretLine(QWidget* box) const
{
    if (box == Edit1) {
        return {Edit1->text(), Edit1->cursorPosition()};
    }
    const QTextCursor cursor = RichEdit2->textCursor();
    return {cursor.block().text(), cursor.positionInBlock()};
}

void TInputArea::ReplaceInCaretLine(QWidget* box, int start, int length, const QString& text)
{
    if (box == Edit1) {
        Edit1->setText(Edit1->text().replace(start, length, text));
        Edit1->setCursorPosition(start + static_cast<int>(text.size()));
        return;
    }
    QTextCursor cursor = RichEdit2->textCursor();
    const int lineStart = cursor.block().position();
    cursor.setPosition(lineStart + start);
    cursor.setPosition(lineStart + start + length, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    RichEdit2->setTextCursor(cursor);
}

void TInputArea::CompleteNick(QWidget* box)
{
    const auto [line, caret] = CaretLine(box);
    if (FCompletion.Active && caret != FCompletion.Start + FCompletion.Length) {
        FCompletion.Active = false; // the caret was moved by other means than a key
    }
    if (!FCompletion.Active) {
        int start = caret;
        while (start > 0 && !line.at(start - 1).isSpace()) {
            --start;
        }
        FCompletion = {true, line.mid(start, caret - start), start, caret - start, -1};
    }
    std::vector<QString> matches;
    for (const QString& nick : CompletionNicks ? CompletionNicks() : std::vector<QString>()) {
        if (nick.startsWith(FCompletion.Prefix, Qt::CaseInsensitive)) {
            matches.push_back(nick);
        }
    }
    if (matches.empty() || FCompletion.Prefix.isEmpty()) {
        FCompletion.Active = false;
        return;
    }
    std::sort(matches.begin(), matches.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    FCompletion.Index = (FCompletion.Index + 1) % static_cast<int>(matches.size());
    // At the start of the line the nick addresses someone, as other clients write it.
    const QString text = matches[static_cast<std::size_t>(FCompletion.Index)] +
                         (FCompletion.Start == 0 ? QStringLiteral(": ") : QStringLiteral(" "));
    ReplaceInCaretLine(box, FCompletion.Start, FCompletion.Length, text);
    FCompletion.Length = static_cast<int>(text.size());
}

} // namespace ombrel
