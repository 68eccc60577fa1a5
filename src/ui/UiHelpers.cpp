#include "ui/UiHelpers.h"
#include "text/TextHelpers.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace ombrel {

QColor ToQColor(TColor color)
{
    const auto rgb = static_cast<std::uint32_t>(ColorToRGB(color));
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

std::vector<WideString> SortedTexts(std::vector<WideString> texts)
{
    std::stable_sort(texts.begin(), texts.end(),
                     [](const WideString& a, const WideString& b) { return CompareText(a, b) < 0; });
    return texts;
}

void FillChoices(QComboBox* box, const std::vector<WideString>& texts)
{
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
    TDialogButtons buttons {AddButton(row, confirmCaption, confirmName), AddButton(row, cancelCaption, cancelName)};
    buttons.Confirm->setDefault(true);
    layout->addLayout(row);
    return buttons;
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
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        list->setColumnWidth(i, columns[i].Width);
    return list;
}

QTreeWidgetItem* SelectedRow(const QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

WideString SelectedText(const QTreeWidget* list, int column)
{
    const QTreeWidgetItem* row = SelectedRow(list);
    return row ? ToWide(row->text(column)) : WideString();
}

int SelectedNumber(const QTreeWidget* list)
{
    const QTreeWidgetItem* row = SelectedRow(list);
    return row ? row->data(0, Qt::UserRole).toInt() : -1;
}

} // namespace ombrel
