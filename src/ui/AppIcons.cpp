#include "ui/AppIcons.h"

#include <QByteArray>
#include <QIconEngine>
#include <QString>
#include <functional>
#include <utility>

namespace ombrel {

namespace {

// Makes its icon when it is first drawn or measured. Looking a name up in the theme's folders is most of
// what an icon costs at start, and most icons sit in menus nobody has opened yet.
class TFirstUseIconEngine : public QIconEngine {
public:
    explicit TFirstUseIconEngine(std::function<QIcon()> make) : FMake(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("TFirstUseIconEngine"); }
    QIconEngine* clone() const override { return new TFirstUseIconEngine(*this); }

private:
    const QIcon& Icon()
    {
        if (!FMade) {
            FIcon = FMake();
            FMade = true;
        }
        return FIcon;
    }

    std::function<QIcon()> FMake;
    QIcon FIcon;
    bool FMade = false;
};

} // namespace

QIcon BundledIcon(const char* name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(name)));
}

QIcon ThemedIcon(const char* themeName, const char* bundledName)
{
    return QIcon(new TFirstUseIconEngine([theme = QString::fromLatin1(themeName), bundled = QByteArray(bundledName)] {
        return QIcon::fromTheme(theme, BundledIcon(bundled.constData()));
    }));
}

} // namespace ombrel
