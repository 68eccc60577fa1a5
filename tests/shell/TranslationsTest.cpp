// Japanese from Qt's own catalogues under a Japanese locale, and the command line's help in the user's
// language.
#include "shell/Translations.h"

#include "support/RequiredProgram.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace ombrel;

// Checks that Qt's own strings and the program's command line help come out in Japanese under a
// Japanese locale. Button and menu texts are tested inside this process, whose locale is fixed
// before the application object exists. The help is tested from outside, by running the program as
// a child with a locale of its own for each call. Without Qt's Japanese catalogue on the machine
// neither can be judged, so its presence is looked at first.
class TranslationsTest : public QObject {
    Q_OBJECT

private:
    static QString Help(const QString& locale)
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL outranks LANG and the other LC_ variables, so the child's locale does not depend
        // on the machine running the test.
        environment.insert(QStringLiteral("LC_ALL"), locale);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(OMBRELIRC_PATH), {QStringLiteral("--help")});
        // Also false when the program could not be started. The text returned holds none of the
        // expected phrases, so the caller's check fails and prints it.
        if (!program.waitForFinished(10000)) {
            return QStringLiteral("(did not finish)");
        }
        return QString::fromUtf8(program.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + QStringLiteral("/qtbase_ja.qm"))) {
            OMBREL_QTEST_MISSING("qtbase_ja.qm (Debian package qt6-translations-l10n)");
        }
    }

    void standardButtonsAndMenusAreJapanese()
    {
        QVERIFY(IsJapaneseLocale());
        QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("t"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
        // translate() hands back the source text when no catalogue has an entry, so a different
        // text proves that one was found.
        QVERIFY(QCoreApplication::translate("QLineEdit", "&Undo") != QStringLiteral("&Undo"));
    }

    void helpFollowsTheLocale()
    {
        const QString japanese = Help(QStringLiteral("ja_JP.UTF-8"));
        QVERIFY2(japanese.contains(QStringLiteral("設定とログ")), qPrintable(japanese));
        QVERIFY2(!japanese.contains(QStringLiteral("Displays")), qPrintable(japanese)); // Qt's own line too
        const QString english = Help(QStringLiteral("C.UTF-8"));
        QVERIFY2(english.contains(QStringLiteral("Keep settings and logs")), qPrintable(english));
    }
};

// The locale is read when the application starts: Japanese from the start, as a user's desktop has it.
int main(int argc, char** argv)
{
    qputenv("LC_ALL", "ja_JP.UTF-8");
    QApplication app(argc, argv);
    TranslationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TranslationsTest.moc"
