#include "ui/ChannelChoices.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <QComboBox>

namespace ombrel {

WideString ChannelPrefixFor(const WideString& typed)
{
    return IsChannelName(typed) ? WideString() : WideString(u"#");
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
    const int chosen = codePage <= cpHostDefault ? cpHostDefault : codePage == cpJIS ? cpJIS : cpUTF8;
    box->setCurrentIndex(box->findData(chosen));
}

} // namespace ombrel
