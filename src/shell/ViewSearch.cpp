/*
 * Searches the text of one view and marks the matches in it. Typing, opening the bar or switching
 * the view runs Highlight, which rebuilds all the marks from the top of the document. The buttons
 * and Enter run Find, which moves the view's own text cursor to the next match and so carries the
 * search position from one call to the next. The marks are extra selections, a layer apart from
 * the document's text and that cursor. Both paths call ShowLines before they touch the document.
 */
#include "shell/ViewSearch.h"

#include "shell/RichView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

namespace ombrel {

namespace {

// Highlighting every match of a short text in a long view would cost more than it shows.
constexpr int MaxHighlights = 500;

const QColor HighlightColor(255, 236, 120);

} // namespace

TViewSearch::TViewSearch(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ViewSearch"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("検索:"), this));
    Text = new QLineEdit(this);
    Text->setObjectName(QStringLiteral("SearchText"));
    // Enter and Esc typed in the field reach eventFilter before the field handles them.
    Text->installEventFilter(this);
    layout->addWidget(Text, 1);
    PreviousButton = new QPushButton(QStringLiteral("前へ(&P)"), this);
    NextButton = new QPushButton(QStringLiteral("次へ(&N)"), this);
    auto* closeButton = new QPushButton(QStringLiteral("閉じる"), this);
    Result = new QLabel(this);
    for (QWidget* widget : std::initializer_list<QWidget*>{PreviousButton, NextButton, Result, closeButton}) {
        layout->addWidget(widget);
    }
    connect(NextButton, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(PreviousButton, &QPushButton::clicked, this, [this] { FindPrevious(); });
    connect(closeButton, &QPushButton::clicked, this, &TViewSearch::Close);
    connect(Text, &QLineEdit::textChanged, this, [this] { Highlight(); });
    // Hidden explicitly, so showing the parent does not bring the bar up; Open does.
    hide();
}

void TViewSearch::SetView(QPlainTextEdit* view)
{
    if (view == FView) {
        return;
    }
    // Has to run while FView still points to the old view, or its marks would stay there.
    ClearHighlights();
    FView = view;
    // A hidden bar leaves the new view unmarked; Open marks it later.
    if (isVisible()) {
        Highlight();
    }
}

void TViewSearch::Open()
{
    show();
    Text->setFocus();
    Text->selectAll();
    Highlight();
}

void TViewSearch::Close()
{
    ClearHighlights();
    hide();
}

bool TViewSearch::FindNext()
{
    return Find(false);
}

bool TViewSearch::FindPrevious()
{
    return Find(true);
}

bool TViewSearch::Find(bool backward)
{
    if (FView == nullptr || Text->text().isEmpty()) {
        return false;
    }
    ShowLines();
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextDocument* document = FView->document();
    // A cursor with a selection is searched from the selection's end, or from its start when going
    // backwards, so the current match is not found again. In "ab ab" with 0 to 2 selected, "ab" is
    // next found at 3 to 5.
    QTextCursor found = document->find(Text->text(), FView->textCursor(), flags);
    if (found.isNull()) {
        // Nothing further that way: one more try from the opposite end of the document. A sole
        // match is thus found again and counts as a success.
        QTextCursor wrapped(document);
        wrapped.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = document->find(Text->text(), wrapped, flags);
    }
    if (found.isNull()) {
        Result->setText(QStringLiteral("見つかりません"));
        return false;
    }
    FView->setTextCursor(found);
    FView->ensureCursorVisible();
    Result->clear();
    return true;
}

// Lines a conversation view still holds for its next frame are not laid out: cursors and selections
// need them shown.
void TViewSearch::ShowLines()
{
    // The cast gives null for another kind of text widget, or when there is no view.
    if (auto* view = qobject_cast<TRichView*>(FView.data()))
        view->ShowHeldFrame();
}

void TViewSearch::Highlight()
{
    if (FView == nullptr) {
        return;
    }
    ShowLines();
    QList<QTextEdit::ExtraSelection> selections;
    const QString wanted = Text->text();
    QTextCursor at(FView->document());
    while (!wanted.isEmpty() && selections.size() < MaxHighlights) {
        // Each search continues from the end of the previous match, so matches do not overlap:
        // "aa" in "aaaa" gives 0 to 2 and 2 to 4.
        at = FView->document()->find(wanted, at);
        if (at.isNull()) {
            break;
        }
        QTextEdit::ExtraSelection selection;
        selection.cursor = at;
        selection.format.setBackground(HighlightColor);
        selections.append(selection);
    }
    // Replaces the earlier marks as a whole; an empty search text therefore clears them.
    FView->setExtraSelections(selections);
    Result->setText(wanted.isEmpty() || !selections.isEmpty() ? QString() : QStringLiteral("見つかりません"));
}

void TViewSearch::ClearHighlights()
{
    if (FView != nullptr) {
        FView->setExtraSelections({});
    }
}

// Enter finds the next match, Shift+Enter the previous one, Esc closes the bar.
bool TViewSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Text && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            key->modifiers().testFlag(Qt::ShiftModifier) ? FindPrevious() : FindNext();
            // True keeps the key from the field and from the window around it.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ombrel
