#pragma once
// Small pieces the dialogs share: string conversion at the Qt boundary, sorted choice lists, buttons
// and read-only report lists.
#include "display/Colors.h"
#include "text/Strings.h"

#include <QColor>
#include <QString>
#include <vector>

class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace ombrel {

inline QString ToQString(const WideString& text)
{
    return QString::fromStdU16String(text);
}

inline WideString ToWide(const QString& text)
{
    return text.toStdU16String();
}

// A name from outside (channel, nick, server) as the caption of a tab, menu item or button, where a
// lone "&" would mark a shortcut and vanish; FromCaption reads such a caption back as the name.
inline QString ToCaption(const WideString& text)
{
    return ToQString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

inline WideString FromCaption(const QString& caption)
{
    return ToWide(QString(caption).replace(QLatin1String("&&"), QLatin1String("&")));
}

// A message line as plain text: IRC formatting codes and other control characters removed.
QString PlainLineText(const QString& text);

// The present colour of a stored one (system colours looked up).
QColor ToQColor(TColor color);

// Sorted ignoring letter case, the order of the system's sorted lists.
std::vector<WideString> SortedTexts(std::vector<WideString> texts);
void FillChoices(QComboBox* box, const std::vector<WideString>& texts);
std::vector<WideString> Choices(const QComboBox* box);

// A label for text from outside (server, channel and nick names, server messages): always shown as
// plain text, never taken as markup.
QLabel* NewPlainLabel(const QString& text = QString(), QWidget* parent = nullptr);

QPushButton* AddButton(QBoxLayout* layout, const QString& caption, const char* objectName);

struct TDialogButtons {
    QPushButton* Confirm;
    QPushButton* Cancel;
};

// The right-aligned row of a dialog's two buttons, added below its controls; Confirm is the default.
TDialogButtons AddDialogButtons(QBoxLayout* layout, const QString& confirmCaption, const char* confirmName,
                                const QString& cancelCaption, const char* cancelName);

struct TReportColumn {
    QString Caption;
    int Width;
};

// Whole-row, single selection, read-only.
QTreeWidget* NewReportList(const std::vector<TReportColumn>& columns, QWidget* parent);
// The selected row, or null.
QTreeWidgetItem* SelectedRow(const QTreeWidget* list);
// Keeps Tree at least as wide as its expanded rows need, indentation included: a window squeezed by a
// small or scaled screen must not cut off their captions.
void KeepRowsWhole(QTreeWidget* tree);
// Text of a column of the selected row (empty without one), and the number kept with it (-1 without one).
WideString SelectedText(const QTreeWidget* list, int column);
int SelectedNumber(const QTreeWidget* list);

} // namespace ombrel
