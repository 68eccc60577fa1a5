#pragma once
// Japanese for what Qt itself writes (context menus, standard buttons, the command line's help) under a
// Japanese locale, from Qt's own translation catalogues.
#include <QString>

class QCoreApplication;

namespace ombrel {

// The system locale (LC_ALL, LC_MESSAGES, LANG) is Japanese.
bool IsJapaneseLocale();
// Installs Qt's Japanese catalogues in App under a Japanese locale; false when none could be loaded
// (another locale, or the catalogues are not installed).
bool InstallQtTranslations(QCoreApplication& app);
// Text for the command line in the user's language: Japanese under a Japanese locale, else English.
QString CommandLineText(const char* japanese, const char* english);

} // namespace ombrel
