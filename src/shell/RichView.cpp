#include "shell/RichView.h"

#include "ui/UiHelpers.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace ombrel {

namespace {

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsSchemeChar(QChar c)
{
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
}

// The characters a URL may hold; Japanese text right after a URL ends it.
bool IsURLChar(QChar c)
{
    static constexpr std::u16string_view Marks = u"-._~:/?#[]@!$&'()*+,;=%";
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9') || Marks.find(c.unicode()) != std::u16string_view::npos;
}

// Where the scheme ending at Separator starts (it must start with a letter and not before From), or -1.
qsizetype SchemeStart(const QString& text, qsizetype separator, qsizetype from)
{
    qsizetype start = separator;
    while (start > from && IsSchemeChar(text[start - 1]))
        --start;
    while (start < separator && !IsAsciiLetter(text[start]))
        ++start;
    return start < separator ? start : -1;
}

QTextCharFormat RunFormat(const TRunAttributes& attributes)
{
    QTextCharFormat format;
    format.setForeground(ToQColor(attributes.Color));
    format.setFontWeight((attributes.Style & fsBold) ? QFont::Bold : QFont::Normal);
    format.setFontItalic(attributes.Style & fsItalic);
    format.setFontUnderline(attributes.Style & fsUnderline);
    format.setFontStrikeOut(attributes.Style & fsStrikeOut);
    if (attributes.Background)
        format.setBackground(ToQColor(*attributes.Background));
    return format;
}

// Events that look at the layout or the screen: a gathered frame is shown before them.
bool NeedsShownFrame(QEvent::Type type)
{
    switch (type) {
    case QEvent::Paint:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// Colour of Property of Format after the changes; false when it has none that changed.
bool FollowColor(QTextCharFormat& format, int property, const std::vector<TColorChange>& changes)
{
    if (!format.hasProperty(property))
        return false;
    const QColor shown = format.brushProperty(property).color();
    for (const TColorChange& change : changes) {
        if (change.From == shown) {
            format.setProperty(property, QBrush(change.To));
            return true;
        }
    }
    return false;
}

// The layout of a document that grows at its end: lines put after the last one leave its text as it was, so
// it keeps its layout and glyphs (the plain layout would lay it out and shape it again with every frame).
class TAppendLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        const QTextBlock next = document()->findBlock(from).next();
        if (charsRemoved == 0 && charsAdded > 1 && next.isValid() && next.position() == from + 1)
            QPlainTextDocumentLayout::documentChanged(from + 1, 0, charsAdded - 1);
        else
            QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    }
};

} // namespace

// A scheme, "://", then at least one URL character, as far as they go.
std::vector<std::pair<int, int>> FindURLs(const QString& text)
{
    std::vector<std::pair<int, int>> urls;
    const QLatin1String separator("://");
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(separator); at >= 0; at = text.indexOf(separator, at + 1)) {
        const qsizetype start = SchemeStart(text, at, from);
        qsizetype end = at + separator.size();
        if (start < 0 || end >= text.size() || !IsURLChar(text[end]))
            continue;
        while (end < text.size() && IsURLChar(text[end]))
            ++end;
        urls.emplace_back(static_cast<int>(start), static_cast<int>(end - start));
        from = end;
        at = end - 1;
    }
    return urls;
}

bool IsWebAddress(const QString& url)
{
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

bool OpenWebURL(const QString& url)
{
    return IsWebAddress(url) && QDesktopServices::openUrl(QUrl(url));
}

TRichView::TRichView(const TChatFont& font, QWidget* parent)
    : QPlainTextEdit(parent),
      FFrame(
          *viewport(), [this] { FrameHeld(); }, [this] { FrameShown(); }, [this] { RepaintFrame(); })
{
    auto* lines = new QTextDocument(this);
    lines->setDocumentLayout(new TAppendLayout(lines));
    setDocument(lines);
    FEnd = QTextCursor(document());
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont face(QString::fromStdU16String(font.Name));
    if (font.Size > 0)
        face.setPointSize(font.Size);
    setFont(face);
    viewport()->setMouseTracking(true);
    hide();
}

bool TRichView::IsEmpty() const
{
    if (HeldLines() > 1)
        return false;
    const bool heldText = HeldLines() == 1 && LineEnd(FHeldFirst) > FHeldLines[FHeldFirst].FirstRun;
    return !heldText && (FClearDocument || document()->isEmpty());
}

// Runs wait for the frame. CR LF, a lone CR and LF each end a line.
void TRichView::AppendRun(std::u16string_view text, const TRunAttributes& attributes)
{
    if (text.empty())
        return;
    FFrame.Hold();
    if (HeldLines() == 0)
        FHeldLines.push_back({FHeldRuns.size(), attributes});
    std::size_t from = 0;
    for (std::size_t at = text.find_first_of(u"\r\n"); at != std::u16string_view::npos;
         at = text.find_first_of(u"\r\n", from)) {
        HoldRun(text.substr(from, at - from), attributes);
        if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
            ++at;
        FHeldLines.push_back({FHeldRuns.size(), attributes});
        from = at + 1;
    }
    HoldRun(text.substr(from), attributes);
    SettleFrame();
}

void TRichView::HoldRun(std::u16string_view text, const TRunAttributes& attributes)
{
    if (text.empty())
        return;
    FHeldText.append(text);
    FHeldRuns.push_back({FHeldText.size(), attributes});
}

// A line takes a few formats, the same ones line after line.
const QTextCharFormat& TRichView::CachedFormat(const TRunAttributes& attributes)
{
    constexpr std::size_t MaxFormats = 32;
    for (const auto& [known, format] : FFormats)
        if (known == attributes)
            return format;
    if (FFormats.size() == MaxFormats)
        FFormats.clear();
    return FFormats.emplace_back(attributes, RunFormat(attributes)).second;
}

// The held lines kept go into the document as one change. Each new line keeps the glyphs its layout shapes,
// so that painting it does not shape it again; a change of its text or a new width lays it out anew.
void TRichView::PutHeldLines()
{
    if (!FClearDocument && HeldLines() == 0)
        return;
    static const QString LineBreak(QLatin1Char('\n'));
    if (FClearDocument) {
        // Cleared, the document starts a new text buffer; text removed by a selection would stay in the old
        // one until Qt compresses it into a copy of the whole buffer.
        FTrimmed += document()->blockCount();
        document()->clear();
    }
    FEnd.beginEditBlock();
    FEnd.setPosition(EndPosition());
    FLastLineChanged = FClearDocument || LineEnd(FHeldFirst) > FHeldLines[FHeldFirst].FirstRun;
    QTextBlock block = FEnd.block();
    for (std::size_t line = FHeldFirst; line < FHeldLines.size(); ++line) {
        if (line > FHeldFirst)
            FEnd.insertText(LineBreak, CachedFormat(FHeldLines[line].Break));
        for (std::size_t run = FHeldLines[line].FirstRun; run < LineEnd(line); ++run) {
            const std::size_t start = run == 0 ? 0 : FHeldRuns[run - 1].End;
            PutRun(QString::fromUtf16(FHeldText.data() + start, static_cast<qsizetype>(FHeldRuns[run].End - start)),
                   FHeldRuns[run].Attributes);
        }
    }
    for (; block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);
    FEnd.endEditBlock();
    DropHeldLines();
}

// Where the runs of a held line end.
std::size_t TRichView::LineEnd(std::size_t line) const
{
    return line + 1 < FHeldLines.size() ? FHeldLines[line + 1].FirstRun : FHeldRuns.size();
}

void TRichView::PutRun(const QString& text, const TRunAttributes& attributes)
{
    const QTextCharFormat& format = CachedFormat(attributes);
    int done = 0;
    for (const auto& [start, length] : FindURLs(text)) {
        InsertSegment(text.mid(done, start - done), format);
        QTextCharFormat link = format;
        link.setFontUnderline(true);
        InsertSegment(text.mid(start, length), link);
        done = start + length;
    }
    InsertSegment(text.mid(done), format);
}

// A frame's buffers are kept for the next one: a flood's frame, compacted as it trims, stays within them.
// Only a frame that kept more lines than that (a view of a large line limit) gives its buffers back.
void TRichView::DropHeldLines()
{
    constexpr std::size_t KeptRuns = 1024;
    if (FHeldRuns.capacity() > KeptRuns) {
        FHeldText = {};
        FHeldRuns = {};
        FHeldLines = {};
    } else {
        FHeldText.clear();
        FHeldRuns.clear();
        FHeldLines.clear();
    }
    FHeldFirst = 0;
    FClearDocument = false;
}

void TRichView::InsertSegment(const QString& segment, const QTextCharFormat& format)
{
    if (!segment.isEmpty())
        FEnd.insertText(segment, format);
}

// Held lines go in with the colours they were given, as the lines shown, then follow with them.
void TRichView::FollowColors(const std::vector<TColorChange>& changes)
{
    FFrame.Show();
    FFormats.clear();
    if (changes.empty())
        return;
    struct TRecolor {
        int Position;
        int Length;
        QTextCharFormat Format;
    };
    std::vector<TRecolor> recolors;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            const bool text = FollowColor(format, QTextFormat::ForegroundBrush, changes);
            const bool background = FollowColor(format, QTextFormat::BackgroundBrush, changes);
            if (text || background)
                recolors.push_back({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const TRecolor& recolor : recolors) {
        cursor.setPosition(recolor.Position);
        cursor.setPosition(recolor.Position + recolor.Length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(recolor.Format);
    }
    cursor.endEditBlock();
}

// Positions are set, not moved to: a cursor move lays out the block it leaves.
int TRichView::EndPosition() const
{
    return document()->characterCount() - 1;
}

// The lines the document has, or one once it is emptied by the frame.
int TRichView::DocumentLines() const
{
    return FClearDocument ? 1 : document()->blockCount();
}

// The first held line kept continues the document's last line: it counts once.
int TRichView::LineCount() const
{
    if (IsEmpty())
        return 0;
    const int held = static_cast<int>(std::max<std::size_t>(HeldLines(), 1)) - 1;
    return DocumentLines() + held - FPendingTrims;
}

// Trims of the document's lines wait for the frame and are made after its lines are put in, as a change of
// their own: one change from the first line to the last would drop every line's layout. Once the trims reach
// the document's last line, the whole document goes, and each further trim drops a held line.
void TRichView::DeleteFirstLine()
{
    if (IsEmpty())
        return;
    FFrame.Hold();
    if (++FPendingTrims >= DocumentLines()) {
        FClearDocument = true;
        FPendingTrims = 0;
        if (HeldLines() > 0)
            ++FHeldFirst;
    }
    CompactHeldLines();
    SettleFrame();
}

// A flood's frame trims its held lines as fast as they come: once the trimmed ones outnumber the kept ones,
// their text and runs go, so that the frame holds about a view's worth of lines however many arrive.
void TRichView::CompactHeldLines()
{
    constexpr std::size_t MinTrimmed = 64;
    if (FHeldFirst < MinTrimmed || FHeldFirst < HeldLines())
        return;
    const std::size_t firstRun = HeldLines() == 0 ? FHeldRuns.size() : FHeldLines[FHeldFirst].FirstRun;
    const std::size_t textStart = firstRun == 0 ? 0 : FHeldRuns[firstRun - 1].End;
    FHeldText.erase(0, textStart);
    FHeldRuns.erase(FHeldRuns.begin(), FHeldRuns.begin() + static_cast<std::ptrdiff_t>(firstRun));
    for (THeldRun& run : FHeldRuns)
        run.End -= textStart;
    FHeldLines.erase(FHeldLines.begin(), FHeldLines.begin() + static_cast<std::ptrdiff_t>(FHeldFirst));
    for (THeldLine& line : FHeldLines)
        line.FirstRun -= firstRun;
    FHeldFirst = 0;
}

// In an edit block a cursor set to a position does not look for its place in the line's layout: the lines
// trimmed are neither laid out nor shaped for it.
void TRichView::ApplyTrims()
{
    if (FPendingTrims == 0)
        return;
    const QTextBlock kept = document()->findBlockByNumber(FPendingTrims);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(kept.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    FTrimmed += FPendingTrims;
    FPendingTrims = 0;
}

void TRichView::ScrollToEnd()
{
    // The scroll range of a gathered frame is known once its layout is done.
    if (FFrame.Held())
        FScrollPending = true;
    else
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TRichView::BeginUpdate()
{
    if (FUpdateDepth++ == 0)
        FFrame.Hold();
}

void TRichView::EndUpdate()
{
    if (FUpdateDepth == 0)
        return;
    if (--FUpdateDepth == 0)
        SettleFrame();
}

void TRichView::Clear()
{
    DropHeldLines();
    FPendingTrims = 0;
    FFrame.Show();
    clear();
}

void TRichView::SettleFrame()
{
    if (FUpdateDepth == 0)
        FFrame.Settle();
}

void TRichView::FrameHeld()
{
    FHeldLastLine = document()->blockCount() - 1;
    FHeldLastTop = isVisible() ? BlockTop(document()->lastBlock()) : std::nullopt;
    FTrimmed = 0;
    FLastLineChanged = false;
}

// A frame's appends and trims move the scroll range there and back: the bar is repainted once, and only
// when it ends up changed.
void TRichView::FrameShown()
{
    QScrollBar& bar = *verticalScrollBar();
    FHeldBar = {bar.minimum(), bar.maximum(), bar.value(), bar.pageStep()};
    bar.setAttribute(Qt::WA_UpdatesDisabled, true);
    PutHeldLines();
    ApplyTrims();
    if (FScrollPending) {
        FScrollPending = false;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

// The lines above the frame's last line moved together, by the same distance as it did: they are blitted
// and what lies from that line down is painted, from the line after it when the frame only added lines
// after it. Anything else repaints the viewport.
void TRichView::RepaintFrame()
{
    QScrollBar& bar = *verticalScrollBar();
    bar.setAttribute(Qt::WA_UpdatesDisabled, false);
    if (FHeldBar != std::array<int, 4>{bar.minimum(), bar.maximum(), bar.value(), bar.pageStep()})
        bar.update();
    const int line = FHeldLastLine - FTrimmed;
    const std::optional<qreal> top =
        FHeldLastTop && line >= 0 ? BlockTop(document()->findBlockByNumber(line)) : std::nullopt;
    const int height = viewport()->height();
    if (!top || !isVisible()) {
        viewport()->update();
        return;
    }
    const int dy = static_cast<int>(*top) - static_cast<int>(*FHeldLastTop);
    if (std::abs(dy) >= height) {
        viewport()->update();
        return;
    }
    if (dy != 0)
        viewport()->scroll(0, dy);
    const QTextBlock last = document()->findBlockByNumber(line);
    const qreal changed = FLastLineChanged || !last.next().isValid() ? *top : *top + blockBoundingRect(last).height();
    const int from = std::max(0, static_cast<int>(changed));
    viewport()->update(QRect(0, from, viewport()->width(), height - from));
}

// Where a line starts on the viewport, when it starts on it.
std::optional<qreal> TRichView::BlockTop(const QTextBlock& block) const
{
    if (!block.isValid())
        return std::nullopt;
    const qreal height = viewport()->height();
    qreal y = contentOffset().y();
    for (QTextBlock shown = firstVisibleBlock(); shown.isValid() && y < height; shown = shown.next()) {
        if (shown == block)
            return y;
        y += blockBoundingRect(shown).height();
    }
    return std::nullopt;
}

QString TRichView::URLAt(const QPoint& viewportPos) const
{
    const QTextCursor cursor = cursorForPosition(viewportPos);
    const QTextBlock block = cursor.block();
    const int column = cursor.positionInBlock();
    // The cursor lands between characters: the URL counts when the point is over one of its characters.
    const QRect left = cursorRect(cursor);
    const int character = viewportPos.x() < left.x() ? column - 1 : column;
    for (const auto& [start, length] : FindURLs(block.text())) {
        if (character >= start && character < start + length)
            return block.text().mid(start, length);
    }
    return {};
}

bool TRichView::event(QEvent* event)
{
    if (NeedsShownFrame(event->type()))
        FFrame.Show();
    return QPlainTextEdit::event(event);
}

bool TRichView::viewportEvent(QEvent* event)
{
    if (NeedsShownFrame(event->type()))
        FFrame.Show();
    return QPlainTextEdit::viewportEvent(event);
}

void TRichView::mousePressEvent(QMouseEvent* event)
{
    FPressedURL = event->button() == Qt::LeftButton ? URLAt(event->position().toPoint()) : QString();
    QPlainTextEdit::mousePressEvent(event);
}

void TRichView::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    const QString url = FPressedURL;
    FPressedURL.clear();
    // A drag that selects text is no click.
    if (url.isEmpty() || textCursor().hasSelection() || URLAt(event->position().toPoint()) != url)
        return;
    if (OnURLClick)
        OnURLClick(this, url.toStdU16String());
}

void TRichView::mouseMoveEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    viewport()->setCursor(URLAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

} // namespace ombrel
