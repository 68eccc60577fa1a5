// The conversation view: runs and their formats, line counting and trimming, URL detection and clicks.
#include "shell/RichView.h"

#include "display/CFontColStyle.h"
#include "ui/UiHelpers.h"

#include <QImage>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace ombrel;

// Lets QTest carry these attributes in a data column and QFETCH take them out again. The macro
// specialises a template of Qt's, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(TRunAttributes)

namespace {

TChatFont TestFont()
{
    return {u"Noto Sans CJK JP", 10};
}

// The document once the held frame is shown: lines reach it with their frame.
QTextDocument& ShownDocument(TRichView& view)
{
    view.ShowHeldFrame();
    return *view.document();
}

// The character format at a position of the document (the format of the character after it).
QTextCharFormat FormatAt(TRichView& view, int position)
{
    QTextCursor cursor(&ShownDocument(view));
    // QTextCursor::charFormat() gives the format of the character before the cursor, hence the
    // step of one: for position 1 the cursor goes to 2 and reads character 1.
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// A QTextDocument always has at least one block, so an empty view gives a list with one empty
// string, not an empty list.
QStringList Blocks(TRichView& view)
{
    QStringList blocks;
    for (QTextBlock block = ShownDocument(view).begin(); block.isValid(); block = block.next())
        blocks << block.text();
    return blocks;
}

// Adds a line the way the display does: a break before every line but the first, then the view follows it.
void AppendLine(TRichView& view, int number, int maxLines = 100000)
{
    if (!view.IsEmpty())
        view.AppendRun(u"\r\n", {});
    view.AppendRun(QStringLiteral("12:00 <nick> line %1 of the flood").arg(number).toStdU16String(), {});
    // A call adds one line and removes at most one, so a view that starts within the limit stays
    // within it, and the trim happens before the view scrolls.
    if (view.LineCount() > maxLines)
        view.DeleteFirstLine();
    view.ScrollToEnd();
}

// A line of the flood whose nick has its own colour and weight, so that each kept line shows where its runs
// came from.
TRunAttributes NickAttributes(int number)
{
    return {IRCColor(number % 16), number % 2 == 1 ? fsBold : TFontStyles(0), {}};
}

void AppendNickLine(TRichView& view, int number, int maxLines)
{
    if (!view.IsEmpty())
        view.AppendRun(u"\r\n", {});
    view.AppendRun(QStringLiteral("<n%1>").arg(number).toStdU16String(), NickAttributes(number));
    view.AppendRun(u" こんにちは", {});
    // With a limit of 0 each line is removed as soon as it is added; the view is then empty again,
    // and the next call adds no break.
    if (view.LineCount() > maxLines)
        view.DeleteFirstLine();
    view.ScrollToEnd();
}

// Gathers the region of every paint event of a widget.
class TPaintRecorder : public QObject {
public:
    explicit TPaintRecorder(QWidget& widget) { widget.installEventFilter(this); }
    QRegion Painted;
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // The regions add up over several paint events until a test resets them, so a frame
            // drawn in parts is still measured as a whole.
            Painted += static_cast<QPaintEvent*>(event)->region();
            ++Paints;
        }
        // The base class returns false, so the event goes on to the widget and the recording does
        // not stop it from painting.
        return QObject::eventFilter(watched, event);
    }
};

// A shown view whose held frames and their paints are all done.
void WaitForShownFrame(TRichView& view, TPaintRecorder& recorder)
{
    // Updates are off while a frame is held, so this waits for the frame to be let go and then for
    // a paint. Set Paints to 0 before adding the lines to be waited for; otherwise an earlier
    // paint satisfies the second check.
    QTRY_VERIFY(view.viewport()->updatesEnabled());
    QTRY_VERIFY(recorder.Paints > 0);
}

// Two views side by side in one window, neither taking the focus: what one draws can be compared with what
// the other draws.
struct TTwoViews {
    // The window has to be declared before the views. Members are destroyed in reverse order, so
    // the views leave their parent first; a window destroyed before them would try to delete
    // children that are not on the heap.
    QWidget Window;
    TRichView Kept{TestFont(), &Window};
    TRichView Fresh{TestFont(), &Window};

    explicit TTwoViews(QSize size)
    {
        // Room for both views with a gap of 10 pixels: for a width of 560 the window is 1130 wide
        // and the second view starts at 570.
        Window.resize(2 * size.width() + 10, size.height());
        for (TRichView* view : {&Kept, &Fresh}) {
            // Only one widget can have the focus, and a caret or focus frame in one view alone
            // would make the two images differ.
            view->setFocusPolicy(Qt::NoFocus);
            view->resize(size);
            view->show();
        }
        Fresh.move(size.width() + 10, 0);
        Window.show();
    }
};

// The breaks carry default attributes and only the text gets the given ones. The view scrolls
// once, after the last line.
void AppendLines(TRichView& view, const QStringList& lines, const TRunAttributes& attributes)
{
    for (const QString& line : lines) {
        if (!view.IsEmpty())
            view.AppendRun(u"\r\n", {});
        view.AppendRun(line.toStdU16String(), attributes);
    }
    view.ScrollToEnd();
}

QImage Drawn(TRichView& view)
{
    // Lines still held are not in the document yet, and the image would lack them.
    view.ShowHeldFrame();
    return view.grab().toImage();
}

} // namespace

class RichViewTest : public QObject {
    Q_OBJECT
private slots:
    void RunsArriveAsFormats_data();
    void RunsArriveAsFormats();
    void RunsFollowEachOther();
    void LinesEndAtEveryBreak_data();
    void LinesEndAtEveryBreak();
    void DeleteFirstLineTrimsFromTheTop();
    void ClearEmpties();
    void UpdatesNest();
    void ANewLinePaintsLittleMoreThanItself();
    void ScrollBarFollowsTheNewestLine();
    void HeldLinesReachTheDocumentWithTheirFrame_data();
    void HeldLinesReachTheDocumentWithTheirFrame();
    void KeptLayoutsDrawAsFreshOnes_data();
    void KeptLayoutsDrawAsFreshOnes();
    void FindsURLs_data();
    void FindsURLs();
    void WebAddresses_data();
    void WebAddresses();
    void ClickOnURLRaisesTheEvent();
};

void RichViewTest::RunsArriveAsFormats_data()
{
    QTest::addColumn<TRunAttributes>("attributes");
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strikeOut");
    QTest::addColumn<QColor>("background"); // invalid: none

    QTest::newRow("default text") << TRunAttributes{} << QColor(0, 0, 0) << false << false << false << false
                                  << QColor();
    QTest::newRow("red, low byte first") << TRunAttributes{RGBColor(0xFF, 0, 0), 0, {}} << QColor(0xFF, 0, 0) << false
                                         << false << false << false << QColor();
    QTest::newRow("blue, high byte") << TRunAttributes{RGBColor(0, 0, 0xFF), 0, {}} << QColor(0, 0, 0xFF) << false
                                     << false << false << false << QColor();
    // Read as plain colour bytes with red lowest, this value would be a nearly black red of (5, 0,
    // 0); the view has to resolve it to white.
    QTest::newRow("system window colour") << TRunAttributes{static_cast<TColor>(0xFF000005u), 0, {}}
                                          << QColor(0xFF, 0xFF, 0xFF) << false << false << false << false << QColor();
    QTest::newRow("bold") << TRunAttributes{clWindowText, fsBold, {}} << QColor(0, 0, 0) << true << false << false
                          << false << QColor();
    QTest::newRow("italic") << TRunAttributes{clWindowText, fsItalic, {}} << QColor(0, 0, 0) << false << true << false
                            << false << QColor();
    QTest::newRow("underline") << TRunAttributes{clWindowText, fsUnderline, {}} << QColor(0, 0, 0) << false << false
                               << true << false << QColor();
    QTest::newRow("strike-out") << TRunAttributes{clWindowText, fsStrikeOut, {}} << QColor(0, 0, 0) << false << false
                                << false << true << QColor();
    // The only row with a background, and a black one, which is also the colour an unset brush
    // reports. The test therefore has to ask whether a background is set at all.
    QTest::newRow("all styles on a background")
        << TRunAttributes{IRCColor(4), fsAllStyles, IRCColor(1)} << QColor(0xFF, 0, 0) << true << true << true << true
        << QColor(0, 0, 0);
}

void RichViewTest::RunsArriveAsFormats()
{
    QFETCH(TRunAttributes, attributes);
    QFETCH(QColor, foreground);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(bool, strikeOut);
    QFETCH(QColor, background);

    TRichView view(TestFont());
    view.AppendRun(u"日本語の行", attributes);
    QCOMPARE(ShownDocument(view).toPlainText(), QStringLiteral("日本語の行"));
    // Position 2 lies in the middle of the five characters, away from both edges of the run.
    const QTextCharFormat format = FormatAt(view, 2);
    QCOMPARE(format.foreground().color(), foreground);
    QCOMPARE(format.fontWeight() == QFont::Bold, bold);
    QCOMPARE(format.fontItalic(), italic);
    QCOMPARE(format.fontUnderline(), underline);
    QCOMPARE(format.fontStrikeOut(), strikeOut);
    // Whether the property exists is checked apart from its colour: a format without a background
    // still returns a default brush, whose colour is black.
    QCOMPARE(format.hasProperty(QTextFormat::BackgroundBrush), background.isValid());
    if (background.isValid())
        QCOMPARE(format.background().color(), background);
}

void RichViewTest::RunsFollowEachOther()
{
    TRichView view(TestFont());
    view.AppendRun(u"<nick> ", {RGBColor(0, 0, 0xFF), fsBold, {}});
    view.AppendRun(u"plain", {});
    QCOMPARE(ShownDocument(view).toPlainText(), QStringLiteral("<nick> plain"));
    // "<nick> " takes positions 0 to 6, so 1 is inside the bold run and 8 is the "l" of "plain".
    QCOMPARE(FormatAt(view, 1).fontWeight(), QFont::Bold);
    QCOMPARE(FormatAt(view, 8).fontWeight(), QFont::Normal);
    QCOMPARE(FormatAt(view, 8).foreground().color(), QColor(0, 0, 0));
}

void RichViewTest::LinesEndAtEveryBreak_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("lone CR and LF") << QStringLiteral("a\rb\nc") << QStringList{"a", "b", "c"};
    // A break opens the next line at once, so a text that ends in one has an empty last line. In
    // the row below, two CR LF pairs make three empty lines; counting CR and LF apart would make
    // five.
    QTest::newRow("trailing break") << QStringLiteral("a\r\n") << QStringList{"a", ""};
    QTest::newRow("empty lines") << QStringLiteral("\r\n\r\n") << QStringList{"", "", ""};
}

void RichViewTest::LinesEndAtEveryBreak()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    TRichView view(TestFont());
    // A view without text counts no lines, although its document has one empty block.
    QCOMPARE(view.LineCount(), 0);
    QVERIFY(view.IsEmpty());
    view.AppendRun(text.toStdU16String(), {});
    QCOMPARE(Blocks(view), lines);
    QCOMPARE(view.LineCount(), lines.size());
}

void RichViewTest::DeleteFirstLineTrimsFromTheTop()
{
    TRichView view(TestFont());
    // The second break has already opened a third, empty line; "three" goes onto that line, so the
    // count is 3 and not 4.
    view.AppendRun(u"one\r\ntwo\r\n", {IRCColor(4), fsBold, {}});
    view.AppendRun(u"three", {});
    QCOMPARE(view.LineCount(), 3);
    view.DeleteFirstLine();
    QCOMPARE(view.LineCount(), 2);
    // Trims reach the document with the frame.
    QTRY_COMPARE(Blocks(view), (QStringList{"two", "three"}));
    // The first character is now the "t" of "two", which must keep the bold of its run after the
    // line above it is gone.
    QCOMPARE(FormatAt(view, 0).fontWeight(), QFont::Bold);
    view.DeleteFirstLine();
    QCOMPARE(view.LineCount(), 1);
    QTRY_COMPARE(Blocks(view), QStringList{"three"});
    view.DeleteFirstLine();
    QVERIFY(view.IsEmpty());
    QCOMPARE(view.LineCount(), 0);
    // Trimming an empty view has to be harmless and must not take the count below zero.
    view.DeleteFirstLine();
    QVERIFY(view.IsEmpty());
}

void RichViewTest::ClearEmpties()
{
    TRichView view(TestFont());
    view.AppendRun(u"x\r\ny", {});
    // No frame was shown since the append, so clearing has to drop lines that are still held as
    // well. If a line or a break were left behind, it would show up next to the "z" below.
    view.Clear();
    QVERIFY(view.IsEmpty());
    view.AppendRun(u"z", {});
    QCOMPARE(ShownDocument(view).toPlainText(), QStringLiteral("z"));
}

void RichViewTest::UpdatesNest()
{
    TRichView view(TestFont());
    view.BeginUpdate();
    view.BeginUpdate();
    view.AppendRun(u"burst", {});
    view.EndUpdate();
    // One of the two updates is still open, so painting stays off. After the outer end the frame
    // is let go through the event loop, which is why the next check retries.
    QVERIFY(!view.viewport()->updatesEnabled());
    view.EndUpdate();
    QTRY_VERIFY(view.viewport()->updatesEnabled());
    view.EndUpdate(); // an unmatched end changes nothing
    QVERIFY(view.viewport()->updatesEnabled());
}

void RichViewTest::ANewLinePaintsLittleMoreThanItself()
{
    TRichView view(TestFont());
    view.resize(480, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TPaintRecorder recorder(*view.viewport());
    // 200 lines against a limit of 150 fill the view and start the trimming, so every line
    // measured below also removes one from the top.
    for (int i = 0; i < 200; ++i)
        AppendLine(view, i, 150);
    WaitForShownFrame(view, recorder);
    QVERIFY(view.verticalScrollBar()->maximum() > 0);

    for (int i = 200; i < 205; ++i) {
        // Both are reset before the line is added, so that only its own frame is measured and
        // waited for.
        recorder.Painted = {};
        recorder.Paints = 0;
        AppendLine(view, i, 150);
        WaitForShownFrame(view, recorder);
        // The height of the bounding rectangle also counts the space between separate painted
        // parts: a strip at the top and one at the bottom would measure as nearly the full view.
        const int painted = recorder.Painted.boundingRect().height();
        QVERIFY2(painted <= 3 * view.fontMetrics().lineSpacing(), qPrintable(QString::number(painted)));
        // A second bound that does not depend on the font, so a large line spacing cannot make the
        // first one meaningless.
        QVERIFY(painted < view.viewport()->height() / 4);
    }
}

void RichViewTest::ScrollBarFollowsTheNewestLine()
{
    TRichView view(TestFont());
    view.resize(480, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TPaintRecorder recorder(*view.viewport());
    // Bursts of five lines with the event loop between them, past the trimming limit.
    for (int burst = 0; burst < 200; ++burst) {
        for (int i = 0; i < 5; ++i)
            AppendLine(view, burst * 5 + i, 600);
        QCoreApplication::processEvents();
    }
    WaitForShownFrame(view, recorder);
    QCoreApplication::processEvents();
    const QScrollBar& bar = *view.verticalScrollBar();
    QCOMPARE(view.LineCount(), 600);
    QVERIFY(bar.maximum() > 500);
    QCOMPARE(bar.value(), bar.maximum());
    // Four pixels in from the lower left corner, which falls within the last visible line when the
    // view is scrolled to its end.
    const QPoint bottom(4, view.viewport()->height() - 4);
    QCOMPARE(view.cursorForPosition(bottom).block().text(), QStringLiteral("12:00 <nick> line 999 of the flood"));
}

void RichViewTest::HeldLinesReachTheDocumentWithTheirFrame_data()
{
    QTest::addColumn<int>("shown"); // lines shown before the frame
    QTest::addColumn<int>("held");  // lines added within one frame
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("first"); // the first line kept; none when the view ends empty
    // The first kept line is shown + held - maxLines, but not below 0: 50 + 10 - 50 gives 10, and
    // 0 + 300 - 50 gives 250. With a limit of 0 nothing is kept, which -1 stands for.
    QTest::newRow("within the limit") << 10 << 5 << 50 << 0;
    QTest::newRow("trims among the shown lines") << 50 << 10 << 50 << 10;
    QTest::newRow("trims up to the shown last line") << 50 << 50 << 50 << 50;
    QTest::newRow("a flood past every shown line") << 50 << 1000 << 50 << 1000;
    QTest::newRow("into an empty view") << 0 << 300 << 50 << 250;
    QTest::newRow("every line trimmed") << 3 << 5 << 0 << -1;
    QTest::newRow("a flood with every line trimmed") << 3 << 300 << 0 << -1;
}

// Lines added and trimmed while a frame is held: the view counts them at once, and the frame leaves in the
// document exactly the lines kept, with their runs' formats, the newest line at the bottom.
void RichViewTest::HeldLinesReachTheDocumentWithTheirFrame()
{
    QFETCH(int, shown);
    QFETCH(int, held);
    QFETCH(int, maxLines);
    QFETCH(int, first);
    TRichView view(TestFont());
    view.resize(480, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    TPaintRecorder recorder(*view.viewport());
    for (int i = 0; i < shown; ++i)
        AppendNickLine(view, i, maxLines);
    // Without lines there is no frame to wait for, and waiting for a paint could run into the
    // timeout.
    if (shown > 0)
        WaitForShownFrame(view, recorder);
    recorder.Paints = 0;

    // The event loop does not run between these appends and the counts below, so the counts have
    // to be right before the frame is shown.
    for (int i = shown; i < shown + held; ++i)
        AppendNickLine(view, i, maxLines);
    const int last = shown + held - 1;
    // For the empty view with 300 held lines, last is 299 and first is 250, so 299 - 250 + 1 = 50
    // lines are kept.
    const int kept = first < 0 ? 0 : last - first + 1;
    QCOMPARE(view.LineCount(), kept);
    QCOMPARE(view.IsEmpty(), kept == 0);
    WaitForShownFrame(view, recorder);

    if (kept == 0) {
        QCOMPARE(Blocks(view), QStringList{QString()});
        return;
    }
    QStringList expected;
    for (int i = first; i <= last; ++i)
        expected << QStringLiteral("<n%1> こんにちは").arg(i);
    QCOMPARE(Blocks(view), expected);
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        const int number = first + block.blockNumber();
        const QTextCharFormat nick = FormatAt(view, block.position());
        QCOMPARE(nick.foreground().color(), ToQColor(NickAttributes(number).Color));
        QCOMPARE(nick.fontWeight() == QFont::Bold, number % 2 == 1);
        // A block's length includes its separator, so length - 2 is its last character and length
        // - 3 the one before, well inside the plain run after the nick.
        QCOMPARE(FormatAt(view, block.position() + block.length() - 3).fontWeight(), QFont::Normal);
    }
    const QScrollBar& bar = *view.verticalScrollBar();
    QCOMPARE(bar.value(), bar.maximum());
    const QPoint bottom(4, view.viewport()->height() - 4);
    QCOMPARE(view.cursorForPosition(bottom).block().text(), expected.last());
}

void RichViewTest::KeptLayoutsDrawAsFreshOnes_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("re-wrapped on resize") << QStringLiteral("resize");
    QTest::newRow("recoloured") << QStringLiteral("recolour");
    QTest::newRow("selected across lines") << QStringLiteral("select");
    QTest::newRow("added in frames of their own") << QStringLiteral("frames");
}

// A line is shaped once and keeps its glyphs: after a change the view draws it as a view that was given the
// changed lines from the start.
void RichViewTest::KeptLayoutsDrawAsFreshOnes()
{
    QFETCH(QString, change);
    // The 15 characters four times over make a line of 60, which needs more rows at a width of 240
    // than at 560. The first line has an address in it, so drawing a link is compared too.
    const QString longLine = QStringLiteral("長い行は狭い窓で折り返します。").repeated(4);
    const QStringList lines{QStringLiteral("一行目 http://a.example/ です"), longLine, QStringLiteral("三行目")};
    const TRunAttributes red{IRCColor(4), fsBold, {}};
    const TRunAttributes blue{IRCColor(2), fsBold, {}};
    const QSize wide(560, 200);
    const QSize narrow(240, 200);

    // Only the resize case starts wide, because it has to make the lines wrap anew; the others
    // keep one width throughout.
    TTwoViews views(change == QLatin1String("resize") ? wide : narrow);
    QVERIFY(QTest::qWaitForWindowExposed(&views.Window));
    const bool frames = change == QLatin1String("frames");
    // In the "frames" case the kept view starts with the first line only, and the other two follow
    // one frame at a time. There is then no second block yet, which the validity check below
    // allows for.
    AppendLines(views.Kept, frames ? lines.mid(0, 1) : lines, red);
    const QImage before = Drawn(views.Kept);
    const QTextBlock second = views.Kept.document()->findBlockByNumber(1);
    const int wrapsBefore = second.isValid() ? second.layout()->lineCount() : 0;

    // Selects from the third character of the first line to just after the first character of the
    // third, so the wrapped line between them is selected whole. All three blocks must already be
    // in the document.
    const auto select = [](TRichView& view) {
        QTextCursor cursor(view.document()->findBlockByNumber(0));
        cursor.setPosition(cursor.position() + 2);
        cursor.setPosition(view.document()->findBlockByNumber(2).position() + 1, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
    };
    if (change == QLatin1String("resize")) {
        views.Kept.resize(narrow);
        views.Fresh.resize(narrow);
        AppendLines(views.Fresh, lines, red);
    } else if (change == QLatin1String("recolour")) {
        // The kept view changes the colour of lines it already has, while the fresh one gets the
        // same lines in the new colour from the start.
        views.Kept.FollowColors({{ToQColor(red.Color), ToQColor(blue.Color)}});
        AppendLines(views.Fresh, lines, blue);
    } else if (frames) {
        for (const QString& line : lines.mid(1)) {
            AppendLines(views.Kept, {line}, red);
            views.Kept.ShowHeldFrame();
        }
        AppendLines(views.Fresh, lines, red);
    } else {
        select(views.Kept);
        AppendLines(views.Fresh, lines, red);
        // The selection looks up blocks of the document, and held lines are not there yet. The
        // kept view had its frame shown when the first image was taken.
        views.Fresh.ShowHeldFrame();
        select(views.Fresh);
    }
    QCoreApplication::processEvents();
    const QImage kept = Drawn(views.Kept);
    // Shows that the change had a visible effect; without this, a change that did nothing could go
    // unnoticed.
    QVERIFY(kept != before);
    QCOMPARE(kept, Drawn(views.Fresh));
    // Equal images alone would not show that the resize tested wrapping; the long line must now
    // take more rows than before.
    if (change == QLatin1String("resize"))
        QVERIFY(views.Kept.document()->findBlockByNumber(1).layout()->lineCount() > wrapsBefore);
}

void RichViewTest::FindsURLs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("none") << QStringLiteral("こんにちは") << QStringList{};
    QTest::newRow("between blanks") << QStringLiteral("see http://a.example/x?y=1 now")
                                    << QStringList{"http://a.example/x?y=1"};
    // A Japanese character right after "://" means there is no address, so the first one is not
    // found; the second ends where the Japanese text goes on.
    QTest::newRow("Japanese right after")
        << QStringLiteral("https://例.jp/ではなくhttps://b.example/pathです") << QStringList{"https://b.example/path"};
    QTest::newRow("two, other schemes too") << QStringLiteral("ftp://f.example/a file:///etc/passwd")
                                            << QStringList{"ftp://f.example/a", "file:///etc/passwd"};
    // A scheme starts at a letter, so the "1" and the "-" before it are left out, while "+",
    // digits and "." may follow the letter. The closing bracket stays part of the address.
    QTest::newRow("scheme after a digit or a mark")
        << QStringLiteral("1http://a (-x+1.y://b)") << QStringList{"http://a", "x+1.y://b)"};
    // Each of the three lacks a part: the first has no scheme, the second nothing after the
    // slashes, and the third only a digit where a letter is needed.
    QTest::newRow("no scheme, nothing after") << QStringLiteral("://a http:// 7://b") << QStringList{};
    QTest::newRow("separators inside one") << QStringLiteral("a://b://c") << QStringList{"a://b://c"};
    // A comma does not end an address, so the two are found as one.
    QTest::newRow("back to back") << QStringLiteral("http://a,https://b") << QStringList{"http://a,https://b"};
    QTest::newRow("at the very end") << QStringLiteral("見てhttp://z") << QStringList{"http://z"};
}

void RichViewTest::FindsURLs()
{
    QFETCH(QString, text);
    QFETCH(QStringList, urls);
    QStringList found;
    for (const auto& [start, length] : FindURLs(text))
        found << text.mid(start, length);
    QCOMPARE(found, urls);
}

void RichViewTest::WebAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("web");
    QTest::newRow("http") << QStringLiteral("http://a.example/") << true;
    // The scheme counts regardless of case.
    QTest::newRow("HTTPS") << QStringLiteral("HTTPS://a.example/") << true;
    QTest::newRow("ftp") << QStringLiteral("ftp://a.example/") << true;
    // FindURLs does find file addresses, as its own rows show; it is IsWebAddress that tells them
    // apart from web ones.
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript://x") << false;
    QTest::newRow("plain text") << QStringLiteral("hello") << false;
}

void RichViewTest::WebAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, web);
    QCOMPARE(IsWebAddress(url), web);
}

void RichViewTest::ClickOnURLRaisesTheEvent()
{
    TRichView view(TestFont());
    view.resize(600, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The address takes columns 4 to 24 of the first line. The break at the end of this run puts
    // the next one into block 1.
    view.AppendRun(u"リンク http://a.example/page です\r\n", {});
    view.AppendRun(u"no link here", {});
    QTRY_VERIFY(view.viewport()->updatesEnabled()); // the lines are on screen
    QStringList clicked;
    view.OnURLClick = [&](IRichView* sender, const WideString& url) {
        QCOMPARE(sender, static_cast<IRichView*>(&view));
        clicked << QString::fromStdU16String(url);
    };

    const auto pointAt = [&](int block, int column) {
        QTextCursor cursor(view.document()->findBlockByNumber(block));
        cursor.setPosition(cursor.position() + column);
        // The cursor stands on the edge between two characters; 3 pixels to the right is inside
        // the one that follows. The point is in viewport coordinates, as the clicks and URLAt need
        // it.
        return view.cursorRect(cursor).center() + QPoint(3, 0);
    };
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointAt(0, 10));
    QCOMPARE(clicked, QStringList{"http://a.example/page"});
    QCOMPARE(view.URLAt(pointAt(0, 10)), QStringLiteral("http://a.example/page"));

    // One click on the Japanese word before the address and one on the line without any; the count
    // must stay at the 1 of the first click.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointAt(0, 1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointAt(1, 3));
    QCOMPARE(clicked.size(), 1);
}

// The views are widgets and need a QApplication, which the guiless variant of this macro does not
// create.
QTEST_MAIN(RichViewTest)
#include "RichViewTest.moc"
