#include "ui/AppIcons.h"

#include <QString>

namespace ombrel {

QIcon BundledIcon(const char* name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(name)));
}

QIcon ThemedIcon(const char* themeName, const char* bundledName)
{
    return QIcon::fromTheme(QString::fromLatin1(themeName), BundledIcon(bundledName));
}

} // namespace ombrel
