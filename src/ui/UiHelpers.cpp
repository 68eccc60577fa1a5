/*
 * Converts colours and texts for Qt and builds and reads the widgets that dialogs share. Buttons,
 * labels and combo boxes are handled at once, but NewReportList leaves its column widths to a
 * filter object that waits for the list to be shown. The selection helpers share SelectedRow, each
 * with its own result for no selection. PlainLineText strips control codes in a single pass over
 * the line.
 */
#include "ui/UiHelpers.h"

#include "text/TextHelpers.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

namespace ombrel {

QColor ToQColor(TColor color)
{
    const auto rgb = static_cast<std::uint32_t>(ColorToRGB(color));
    // TColor keeps red in the lowest byte: 0x0000FF becomes red 255, green 0, blue 0.
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

std::vector<WideString> SortedTexts(std::vector<WideString> texts)
{
    // The stable sort leaves texts that compare as equal in the order they came.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const WideString& a, const WideString& b) { return CompareText(a, b) < 0; });
    return texts;
}

void FillChoices(QComboBox* box, const std::vector<WideString>& texts)
{
    // clear and the first addItem both change the text of an editable box, so what the user typed
    // is saved first and put back at the end. A box that is not editable ends on its first item.
    const QString typed = box->currentText();
    box->clear();
    for (const WideString& text : SortedTexts(texts))
        box->addItem(ToQString(text));
    if (box->isEditable())
        box->setEditText(typed);
}

std::vector<WideString> Choices(const QComboBox* box)
{
    std::vector<WideString> texts;
    for (int i = 0; i < box->count(); ++i)
        texts.push_back(ToWide(box->itemText(i)));
    return texts;
}

QLabel* NewPlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // By default a label guesses the format from its text; with this set, text that looks like
    // HTML is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QPushButton* AddButton(QBoxLayout* layout, const QString& caption, const char* objectName)
{
    auto* button = new QPushButton(caption);
    button->setObjectName(QLatin1String(objectName));
    layout->addWidget(button);
    return button;
}

TDialogButtons AddDialogButtons(QBoxLayout* layout, const QString& confirmCaption, const char* confirmName,
                                const QString& cancelCaption, const char* cancelName)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Braces evaluate their elements from left to right, so the confirm button is added first and
    // stands on the left.
    TDialogButtons buttons{AddButton(row, confirmCaption, confirmName), AddButton(row, cancelCaption, cancelName)};
    // Enter then presses the confirm button unless another button has the focus.
    buttons.Confirm->setDefault(true);
    layout->addLayout(row);
    return buttons;
}

namespace {

// Sets a list's column widths when it is first shown. Resizing a column makes the list measure its header,
// and the header measures its captions in bold: done at once, every start would load the bold face of the
// Japanese font (megabytes) for windows most runs never open.
class TColumnWidthsOnShow : public QObject {
public:
    // The list is the parent, so the filter is freed with it even if the list is never shown.
    TColumnWidthsOnShow(QTreeWidget* list, std::vector<int> widths) : QObject(list), FWidths(std::move(widths))
    {
        list->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* list = static_cast<QTreeWidget*>(watched);
            // Removed at the first show, so widths the user changes later survive hiding and
            // showing again.
            list->removeEventFilter(this);
            for (int i = 0; i < static_cast<int>(FWidths.size()); ++i)
                list->setColumnWidth(i, FWidths[static_cast<std::size_t>(i)]);
            // The object is still inside its own event handler here, so deletion has to wait for
            // the event loop.
            deleteLater();
        }
        return false;
    }

private:
    std::vector<int> FWidths;
};

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Skips up to two digits at Index; returns the index after them.
qsizetype SkipDigits(const QString& text, qsizetype index)
{
    for (int n = 0; n < 2 && index < text.size() && IsDigit(text[index]); ++n)
        ++index;
    return index;
}

// After a colour code: "fg" or "fg,bg", up to two digits each.
qsizetype SkipColour(const QString& text, qsizetype index)
{
    const qsizetype afterFore = SkipDigits(text, index);
    // A comma belongs to the code only between digits: "04,12text" is skipped up to "text", but in
    // "3,hello" only the 3 goes and ",hello" stays.
    if (afterFore > index && afterFore + 1 < text.size() && text[afterFore] == u',' && IsDigit(text[afterFore + 1]))
        return SkipDigits(text, afterFore + 1);
    return afterFore;
}

} // namespace

QString PlainLineText(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The loop's own increment follows, so the index is set one short of the next character to
        // keep. A bare code with no digits drops only itself.
        if (c == u'\x03')
            i = SkipColour(text, i + 1) - 1;
        else if (c == u'\t')
            plain += u' ';
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            plain += c;
    }
    return plain;
}

QTreeWidget* NewReportList(const std::vector<TReportColumn>& columns, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QStringLiteral("ListView1"));
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setColumnCount(static_cast<int>(columns.size()));
    QStringList captions;
    for (const TReportColumn& column : columns)
        captions << column.Caption;
    list->setHeaderLabels(captions);
    std::vector<int> widths;
    for (const TReportColumn& column : columns)
        widths.push_back(column.Width);
    // The list owns this object, so no pointer is kept.
    new TColumnWidthsOnShow(list, std::move(widths));
    return list;
}

void KeepRowsWhole(QTreeWidget* tree)
{
    const auto* view = static_cast<const QAbstractItemView*>(tree); // the tree's own override, protected there
    // The stretched column keeps at least the header's default section size, even with the header hidden.
    const int column = std::max(view->sizeHintForColumn(0), tree->header()->defaultSectionSize());
    // The frame takes room on both sides: a column of 120 with a frame of 1 needs 122. The hint
    // measures the rows present now, so fill the tree before calling this.
    tree->setMinimumWidth(column + 2 * tree->frameWidth());
}

QTreeWidgetItem* SelectedRow(const QTreeWidget* list)
{
    // Lists from NewReportList allow a single selection, so the front row is the only one.
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

WideString SelectedText(const QTreeWidget* list, int column)
{
    const QTreeWidgetItem* row = SelectedRow(list);
    // An empty result can mean no selection or an empty cell.
    return row ? ToWide(row->text(column)) : WideString();
}

int SelectedNumber(const QTreeWidget* list)
{
    const QTreeWidgetItem* row = SelectedRow(list);
    // -1 means no selection; a selected row without a stored number gives 0.
    return row ? row->data(0, Qt::UserRole).toInt() : -1;
}

} // namespace ombrel
