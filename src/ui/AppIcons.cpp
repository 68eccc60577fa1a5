#include "ui/AppIcons.h"

#include <QApplication>
#include <QProxyStyle>
#include <QString>
#include <array>

namespace ombrel {

namespace {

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

class TProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap kind, const QStyleOption* option, const QWidget* widget) const override
    {
        for (const TStandardImage& image : MessageImages) {
            if (image.Kind == kind)
                return ThemedIcon(image.Name, image.Name);
        }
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
    return QIcon::fromTheme(QString::fromLatin1(themeName), BundledIcon(bundledName));
}

void UseProgramStyle()
{
    // The proxy makes its own copy of the chosen style: the application deletes the style it replaces.
    QApplication::setStyle(new TProgramStyle(QApplication::style()->name()));
}

} // namespace ombrel
