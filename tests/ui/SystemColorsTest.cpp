// The default colour slots and event colours read well on light and dark palettes, a user's own colours
// stay, and Styles.ini keeps the plain defaults whatever the palette.
#include "ui/SystemColors.h"

#include "display/Colors.h"
#include "display/ZIVOFontSetting.h"
#include "settings/IniFile.h"

#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

using namespace ombrel;

// Sets the Active and Inactive groups only; Disabled keeps what a default QPalette has. Base and
// Window get the same colour, and so do Text and WindowText, so it makes no difference which role
// of a pair the code under test reads.
QPalette PaletteOf(const QColor& base, const QColor& text)
{
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Window, base);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
    }
    return palette;
}

QColor Background(const QPalette& palette)
{
    // Reads the Active group, which PaletteOf sets, so contrast is measured against the colour the
    // row asked for.
    return palette.color(QPalette::Active, QPalette::Base);
}

TColor ToTColor(const QColor& color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

// A dark red that is hard to read on the dark grey palette below. If FollowPalette adjusted users'
// colours as well as defaults, this one would have reason to change and the test would notice.
constexpr TColor UserRed = RGBColor(0x80, 0x10, 0x10);

class SystemColorsTest : public QObject {
    Q_OBJECT

private slots:
    void DefaultsReadOnThePalette_data()
    {
        QTest::addColumn<QPalette>("palette");
        // create() hands ownership to the caller. The palette is returned by value, so the style
        // may be destroyed when this function ends.
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QTest::newRow("Fusion light") << fusion->standardPalette();
        QTest::newRow("white") << PaletteOf(Qt::white, Qt::black);
        QTest::newRow("dark grey") << PaletteOf(QColor(0x23, 0x26, 0x29), QColor(0xef, 0xf0, 0xf1));
        QTest::newRow("navy") << PaletteOf(QColor(0x10, 0x18, 0x40), QColor(0xe0, 0xe0, 0xe0));
        QTest::newRow("black") << PaletteOf(Qt::black, Qt::white);
        // The tightest row: by the usual WCAG formula black on this grey reaches about 4.7 to 1
        // and white about 4.5 to 1, so there is little room on either side.
        QTest::newRow("mid grey") << PaletteOf(QColor(0x77, 0x77, 0x77), Qt::black);
    }

    void DefaultsReadOnThePalette()
    {
        QFETCH(QPalette, palette);
        // No colour is set by hand, so both loops below see defaults as FollowPalette left them.
        TOmbrelChatFontSetting settings;
        FollowPalette(palette, settings);
        const TColor background = ToTColor(Background(palette));
        for (int slot = 0; slot < ColorSlotCount; ++slot) {
            // QVERIFY2 leaves the function on the first failure, so the message names the slot
            // that failed.
            QVERIFY2(ContrastRatio(settings.Colors(slot).Color, background) >= ReadableContrast,
                     qPrintable(QStringLiteral("slot %1").arg(slot)));
        }
        for (int index = 0; index < EventStyleCount; ++index) {
            QVERIFY2(ContrastRatio(settings.EventStyles(index).Color, background) >= ReadableContrast,
                     qPrintable(QStringLiteral("event %1").arg(index)));
        }
    }

    void UserColoursStayAndTheFileKeepsPlainDefaults()
    {
        TOmbrelChatFontSetting settings;
        // Taken before FollowPalette, because afterwards Colors() returns the adapted colour and
        // the plain one can no longer be read from this object.
        const TColor plainNotice = settings.Colors(csNotice).Color;
        settings.SetColors(csNick, {UserRed, 0});
        FollowPalette(PaletteOf(QColor(0x23, 0x26, 0x29), QColor(0xef, 0xf0, 0xf1)), settings);
        QCOMPARE(settings.Colors(csNick).Color, UserRed);
        // Shows that the dark palette really moved the notice colour. Without this the file check
        // below would pass even if adapted colours were saved.
        QVERIFY(settings.Colors(csNotice).Color != plainNotice);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::string file = folder.filePath(QStringLiteral("Styles.ini")).toStdString();
        QVERIFY(settings.SaveToFile(file));
        const TIniFile ini(file); // slot 6 is csNotice, 4 csNick
        // The file gets the plain colour although the object now shows the adapted one, so the
        // dark variant isn't stored as if the user had chosen it.
        QCOMPARE(ini.ReadInteger(u"Colors_6", u"Color", 0), plainNotice);
        QCOMPARE(ini.ReadInteger(u"Colors_4", u"Color", 0), UserRed);

        // Read back under a light palette, the plain default takes the light variant again.
        TOmbrelChatFontSetting light;
        // The palette is set before loading, so LoadFromFile itself has to fit the plain defaults
        // it reads to the palette already in force.
        FollowPalette(PaletteOf(Qt::white, Qt::black), light);
        light.LoadFromFile(file);
        QCOMPARE(light.Colors(csNick).Color, UserRed);
        QVERIFY(ContrastRatio(light.Colors(csNotice).Color, RGBColor(0xFF, 0xFF, 0xFF)) >= ReadableContrast);
        // The two objects share one file but not one palette, so equal colours would mean that the
        // dark variant had travelled through it.
        QVERIFY(light.Colors(csNotice).Color != settings.Colors(csNotice).Color);
    }

    void WindowTextFollowsThePalette()
    {
        // The three channels differ by one each, so a swapped red and blue would fail the
        // comparison, which plain white would hide.
        SetSystemColorsFrom(PaletteOf(Qt::black, QColor(0xfe, 0xfd, 0xfc)));
        QCOMPARE(ColorToRGB(clWindowText), RGBColor(0xfe, 0xfd, 0xfc));
    }
};

} // namespace

QTEST_MAIN(SystemColorsTest)
#include "SystemColorsTest.moc"
