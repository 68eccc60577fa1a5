#include "ui/AppIcons.h"

#include <QApplication>
#include <QByteArray>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QString>
#include <algorithm>
#include <array>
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

struct TStandardImage {
    QStyle::StandardPixmap Kind;
    const char* Name; // the freedesktop name, also the bundled file's
};

constexpr std::array<TStandardImage, 4> MessageImages{{
    {QStyle::SP_MessageBoxInformation, "dialog-information"},
    {QStyle::SP_MessageBoxQuestion, "dialog-question"},
    {QStyle::SP_MessageBoxWarning, "dialog-warning"},
    {QStyle::SP_MessageBoxCritical, "dialog-error"},
}};

// The images of the buttons a menu bar or tool bar shows when its items do not fit. Every menu bar makes its
// button at once, and most never show it; Qt's images are files in its resources, and reading the first one
// loads every image-format plug-in, so they are read when first drawn.
constexpr std::array<QStyle::StandardPixmap, 2> OverflowKinds{QStyle::SP_ToolBarHorizontalExtensionButton,
                                                              QStyle::SP_ToolBarVerticalExtensionButton};

class TProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap kind, const QStyleOption* option, const QWidget* widget) const override
    {
        for (const TStandardImage& image : MessageImages) {
            if (image.Kind == kind)
                return ThemedIcon(image.Name, image.Name);
        }
        if (std::find(OverflowKinds.begin(), OverflowKinds.end(), kind) != OverflowKinds.end())
            return QIcon(new TFirstUseIconEngine(
                [base = QPointer<QStyle>(baseStyle()), kind] { return base ? base->standardIcon(kind) : QIcon(); }));
        return QProxyStyle::standardIcon(kind, option, widget);
    }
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

void UseProgramStyle()
{
    // The proxy makes its own copy of the chosen style: the application deletes the style it replaces.
    QApplication::setStyle(new TProgramStyle(QApplication::style()->name()));
}

} // namespace ombrel
