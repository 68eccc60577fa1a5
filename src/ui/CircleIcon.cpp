/*
 * Paints a filled, grey-edged circle on a transparent 14-pixel square, inset one pixel to leave
 * room for the smoothed outline.
 */
#include "ui/CircleIcon.h"

#include <QPainter>
#include <QPixmap>

namespace ombrel {

QIcon CircleIcon(const QColor& color)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::darkGray);
    painter.setBrush(color);
    painter.drawEllipse(1, 1, 12, 12);
    return QIcon(pixmap);
}

} // namespace ombrel
