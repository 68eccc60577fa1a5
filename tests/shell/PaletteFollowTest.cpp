// A palette switched while the program runs (light, dark, light again): the default colours take their
// readable variants for the new background, the lines already in a view are recoloured with them, new
// lines get them too, and a user's own colour stays as it is.
#include "MainWindowFixture.h"
#include "display/Colors.h"
#include "shell/RichView.h"

#include <QTemporaryDir>
#include <QTextBlock>
#include <vector>

namespace {

QPalette PaletteOf(const QColor& base, const QColor& text)
{
    QPalette palette = QApplication::style()->standardPalette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Window, base);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
    }
    return palette;
}

TColor ToTColor(const QColor& color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

QColor LineColor(TRichView& view, int line)
{
    view.ShowHeldFrame();
    return view.document()->findBlockByNumber(line).begin().fragment().charFormat().foreground().color();
}

// Slots with distinct defaults: blue, the window text, grey, orange; and one the user set.
const std::vector<int> DefaultSlots{0, 1, 2, 9};
constexpr int UserSlot = 4;
const TColor UserColor = RGBColor(0x40, 0x40, 0x40);

} // namespace

class PaletteFollowTest : public QObject {
    Q_OBJECT
private slots:
    void DefaultsAndShownLinesFollowThePalette();
};

void PaletteFollowTest::DefaultsAndShownLinesFollowThePalette()
{
    const QPalette start = QApplication::palette();
    QTemporaryDir data;
    TProgram program(data.path());
    TOmbrelChatFontSetting& settings = program.Fonts.FontData();
    settings.SetColors(UserSlot, {UserColor, 0});
    TRichView& view = *program.Form.OtherChannels();
    view.Clear();
    std::vector<int> lines = DefaultSlots;
    lines.push_back(UserSlot);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TFontColStyle style = settings.Colors(lines[i]);
        view.AppendRun(i == 0 ? u"line" : u"\r\nline", {style.Color, style.Style, {}});
    }

    const std::vector<std::pair<const char*, QPalette>> palettes{
        {"light", PaletteOf(Qt::white, Qt::black)},
        {"dark", PaletteOf(QColor(0x1e, 0x1e, 0x1e), QColor(0xe0, 0xe0, 0xe0))},
        {"light again", PaletteOf(Qt::white, Qt::black)},
    };
    std::vector<QColor> lightColors;
    for (const auto& [name, palette] : palettes) {
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        const TColor base = ToTColor(palette.color(QPalette::Base));
        std::vector<QColor> shown;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const QColor expected = ToQColor(settings.Colors(lines[i]).Color);
            QVERIFY2(LineColor(view, static_cast<int>(i)) == expected, name);
            shown.push_back(expected);
        }
        for (const int slot : DefaultSlots) {
            const TColor color = ColorToRGB(settings.Colors(slot).Color);
            QVERIFY2(ContrastRatio(color, base) >= ReadableContrast, name);
        }
        QCOMPARE(settings.Colors(UserSlot).Color, UserColor);
        // A line added now takes the window text of this palette.
        view.AppendRun(u"\r\nnew", {});
        QCOMPARE(LineColor(view, view.LineCount() - 1), palette.color(QPalette::Text));
        if (lightColors.empty())
            lightColors = shown;
        else if (std::string_view(name) == "light again")
            QVERIFY(shown == lightColors);
    }
    QApplication::setPalette(start);
}

QTEST_MAIN(PaletteFollowTest)
#include "PaletteFollowTest.moc"
