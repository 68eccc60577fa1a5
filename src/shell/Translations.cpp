/*
 * Picks Japanese or English by the system locale, for Qt's own texts and for the command line's.
 */
#include "shell/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ombrel {

bool IsJapaneseLocale()
{
    return QLocale::system().language() == QLocale::Japanese;
}

bool InstallQtTranslations(QCoreApplication& app)
{
    if (!IsJapaneseLocale()) {
        return false;
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    // Tries names built from the locale, such as qtbase_ja. A translator that loaded nothing is
    // deleted here instead of staying with the application.
    if (!translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString CommandLineText(const char* japanese, const char* english)
{
    return QString::fromUtf8(IsJapaneseLocale() ? japanese : english);
}

} // namespace ombrel
