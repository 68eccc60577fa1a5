// The main window's images come from the icon theme when it has them and from the bundled set otherwise,
// and the bundled vectors render at the device size asked for.
#include "shell/FMain.h"
#include "ui/AppIcons.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace ombrel;

// Makes real main windows under two theme names, one that matches no theme and one whose theme
// holds a single icon, and checks which source each action's image came from. initTestCase must
// run first: it writes the partial theme into FThemes and points Qt's icon search there. The theme
// name is process-wide, so each test that makes a TMainForm sets it beforehand. The last test
// needs no window and checks the bundled icons by their pixels.
constexpr const char* NoTheme = "ombrel-test-no-such-theme";
constexpr const char* PartialTheme = "ombrel-test-partial";

// A theme that has network-connect and nothing else of the tool bar's names.
void WritePartialTheme(const QString& root)
{
    // Qt finds a theme by its folder's name, so the folder has to carry the same name that is
    // later given to setThemeName.
    const QString folder = root + QStringLiteral("/") + QString::fromLatin1(PartialTheme);
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/scalable")));
    QFile index(folder + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    // The sizes 8 to 512 cover the 16 pixel requests of the tests.
    index.write("[Icon Theme]\nName=Partial\nDirectories=scalable\n\n"
                "[scalable]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    QFile icon(folder + QStringLiteral("/scalable/network-connect.svg"));
    QVERIFY(icon.open(QIODevice::WriteOnly));
    icon.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
               "<rect width=\"16\" height=\"16\" fill=\"#0a0\"/></svg>");
}

class IconsTest : public QObject {
    Q_OBJECT

    QTemporaryDir FThemes;

private slots:
    void initTestCase()
    {
        QVERIFY(FThemes.isValid());
        WritePartialTheme(FThemes.path());
        // This replaces the search path, so the result does not hang on the themes installed on
        // the desktop.
        QIcon::setThemeSearchPaths({FThemes.path()});
    }

    void EveryImagedActionHasAnIcon_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("no theme") << QString::fromLatin1(NoTheme);
        QTest::newRow("partial theme") << QString::fromLatin1(PartialTheme);
    }

    void EveryImagedActionHasAnIcon()
    {
        QFETCH(QString, theme);
        QIcon::setThemeName(theme);
        TMainForm form;
        int imaged = 0;
        for (const QAction* action : form.findChildren<QAction*>()) {
            if (!action->property("imageIndex").isValid()) {
                continue;
            }
            ++imaged;
            QVERIFY2(!action->icon().pixmap(16, 16).isNull(), qPrintable(action->objectName()));
        }
        // Without this the loop would also pass if no action carried an imageIndex.
        QVERIFY(imaged > 0);
    }

    void ThemeNamesWinOverTheBundledSet()
    {
        QIcon::setThemeName(QString::fromLatin1(PartialTheme));
        TMainForm form;
        const auto* connect = form.findChild<QAction*>(QStringLiteral("Connect1"));
        const auto* invite = form.findChild<QAction*>(QStringLiteral("Invite2"));
        QVERIFY(connect != nullptr && invite != nullptr);
        // QIcon::name() is filled for an icon taken from a theme; the empty name below shows that
        // Invite2 got its image elsewhere.
        QCOMPARE(connect->icon().name(), QStringLiteral("network-connect"));
        QVERIFY(invite->icon().name().isEmpty());
        QVERIFY(!invite->icon().pixmap(16, 16).isNull());
    }

    void BundledIconsRenderAtTheDeviceSize_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"member-op", "member-voice", "member-op-voice", "member-halfop", "server-off",
                                 "server-on", "channel-off", "channel-on"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void BundledIconsRenderAtTheDeviceSize()
    {
        QFETCH(QString, name);
        const QIcon icon = BundledIcon(name.toLatin1().constData());
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
            QCOMPARE(pixmap.devicePixelRatio(), ratio);
            // The ratios give 16, 24 and 32 pixels; QPixmap::size() counts device pixels, not
            // logical ones.
            const int device = qRound(16 * ratio);
            QCOMPARE(pixmap.size(), QSize(device, device));
            // Drawn, not blank.
            const QImage image = pixmap.toImage();
            // The search ends at the first pixel that is not fully transparent.
            bool painted = false;
            for (int y = 0; y < image.height() && !painted; ++y) {
                for (int x = 0; x < image.width() && !painted; ++x) {
                    painted = qAlpha(image.pixel(x, y)) > 0;
                }
            }
            QVERIFY(painted);
        }
    }
};

} // namespace

QTEST_MAIN(IconsTest)
#include "IconsTest.moc"
