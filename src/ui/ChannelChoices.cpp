/*
 * Derives the label shown before a typed channel name and converts between code pages and
 * combo-box rows. Each row carries its code page as item data, so FillCodePageChoices has to run
 * before the other two code-page functions.
 */
#include "ui/ChannelChoices.h"

#include "text/CodePages.h"
#include "text/TextHelpers.h"
#include "ui/UiHelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace ombrel {

WideString ChannelPrefixFor(const WideString& typed)
{
    return IsChannelName(typed) ? WideString() : WideString(u"#");
}

void FollowChannelPrefix(QLineEdit* name, QLabel* prefix)
{
    QObject::connect(name, &QLineEdit::textChanged, prefix,
                     [prefix](const QString& text) { prefix->setText(ToQString(ChannelPrefixFor(ToWide(text)))); });
}

void FillCodePageChoices(QComboBox* box, const QString& autoCaption)
{
    box->addItem(autoCaption, cpHostDefault);
    box->addItem(QStringLiteral("JIS(ISO-2022-JP)"), cpJIS);
    box->addItem(QStringLiteral("UTF-8"), cpUTF8);
    box->setCurrentIndex(0);
}

int ChosenCodePage(const QComboBox* box)
{
    return box->currentIndex() < 0 ? cpHostDefault : box->currentData().toInt();
}

void ChooseCodePage(QComboBox* box, int codePage)
{
    // Narrowing to the three listed values lets findData hit a row: -1 becomes 0, and 932 becomes
    // UTF-8.
    const int chosen = codePage <= cpHostDefault ? cpHostDefault : codePage == cpJIS ? cpJIS : cpUTF8;
    box->setCurrentIndex(box->findData(chosen));
}

} // namespace ombrel
