/*
 * Makes icons from painting functions instead of stored images. CircleIcon and SwatchIcon each
 * capture a colour in such a function, PaintedIcon wraps it in an icon engine, and QIcon calls the
 * engine for each size it needs. The colour is fixed when the icon is made, so a changed colour
 * needs a new icon.
 */
#include "ui/PaintedIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <functional>

namespace ombrel {

namespace {

using TPaint = std::function<void(QPainter&, const QRectF&)>;

// Paints into the pixmap of the size asked for, which QIcon asks in device pixels.
class TPaintedIconEngine : public QIconEngine {
public:
    explicit TPaintedIconEngine(TPaint paint) : FPaint(std::move(paint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        FPaint(*painter, QRectF(rect));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is returned or handed to the
            // style.
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), size), mode, state);
        }
        // Painting ignores the mode; for others, such as disabled, the style derives its look from
        // the normal picture.
        if (mode == QIcon::Normal)
            return pixmap;
        QStyleOption option;
        option.palette = QApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
    }

    QIconEngine* clone() const override { return new TPaintedIconEngine(FPaint); }

private:
    TPaint FPaint;
};

QIcon PaintedIcon(TPaint paint)
{
    // QIcon takes ownership of the engine.
    return QIcon(new TPaintedIconEngine(std::move(paint)));
}

} // namespace

QIcon CircleIcon(const QColor& color)
{
    return PaintedIcon([color](QPainter& painter, const QRectF& rect) {
        // Drawn for a 16-pixel row: a circle of 12 with a one-pixel outline, round and centred at any size.
        const qreal side = std::min(rect.width(), rect.height());
        // In a rectangle of 32 by 20 side is 20 and unit 1.25, so the circle measures 15.
        const qreal unit = side / 16;
        QRectF circle(0, 0, 12 * unit, 12 * unit);
        circle.moveCenter(rect.center());
        painter.setPen(QPen(Qt::darkGray, unit));
        painter.setBrush(color);
        painter.drawEllipse(circle);
    });
}

QIcon SwatchIcon(const QColor& color)
{
    return PaintedIcon([color](QPainter& painter, const QRectF& rect) { painter.fillRect(rect, color); });
}

} // namespace ombrel
