/*
 * Joins the collected start notices into one warning box, a blank line between them, and shows
 * nothing when there are none.
 */
#include "shell/StartNotices.h"

#include "settings/BrokenFile.h"

#include <QMessageBox>
#include <QStringList>

namespace ombrel {

void ShowStartNotices(QWidget* parent)
{
    QStringList lines;
    for (const WideString& notice : TakeStartNotices())
        lines << QString::fromStdU16String(notice);
    if (lines.isEmpty())
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("メッセージ"), lines.join(QStringLiteral("\n\n")),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("StartNotices"));
    // show() returns at once, so the box has to free itself when it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace ombrel
