#pragma once
// The conversation view: a read-only plain-text widget that takes styled runs at its end, trims lines
// from its top and reports clicks on URLs. Lines are the document's paragraphs (a wrapped paragraph
// counts once), so counting and trimming stay cheap however wide the window is.
//
// A flood must not lay out and repaint the view once per line: the lines of a held frame wait outside the
// document, trims from the top are counted at once, and the frame puts into the document only the lines
// still kept, in one change, then takes the trimmed lines off the top as a change of its own, so the lines
// kept keep their layout. A line is shaped once, when it is laid out: its layout keeps the glyphs for the
// paints. A shown frame repaints what changed: new lines at the bottom scroll the viewport by a blit and
// paint their own rectangle.
#include "display/IRichView.h"
#include "display/ZIVOFontSetting.h"
#include "shell/FrameThrottle.h"
#include "ui/SystemColors.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrel {

// Start and length of each URL in Text (scheme "://" and the URL characters that follow).
std::vector<std::pair<int, int>> FindURLs(const QString& text);
// http, https and ftp, ignoring case: the addresses a click may open.
bool IsWebAddress(const QString& url);
// Opens a web address in the desktop's browser; anything else is ignored. True when it was handed on.
bool OpenWebURL(const QString& url);

class TRichView : public QPlainTextEdit, public IRichView {
    Q_OBJECT
public:
    explicit TRichView(const TChatFont& font, QWidget* parent = nullptr);

    bool IsEmpty() const override;
    void AppendRun(std::u16string_view text, const TRunAttributes& attributes) override;
    int LineCount() const override;
    void DeleteFirstLine() override;
    void ScrollToEnd() override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void Clear() override;
    void Show() override { show(); }
    void Hide() override { hide(); }

    // Puts the lines held for the next frame into the document and shows them now: for whatever reads the
    // document or sets cursors and selections from outside.
    void ShowHeldFrame() { FFrame.Show(); }

    // The lines shown take the colours that changed with the palette; later runs get theirs anew.
    void FollowColors(const std::vector<TColorChange>& changes);
    // The URL under a point of the viewport, empty when there is none.
    QString URLAt(const QPoint& viewportPos) const;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // A run of a held line: its text ends at End in FHeldText.
    struct THeldRun {
        std::size_t End;
        TRunAttributes Attributes;
    };
    // A held line: its runs start at FirstRun; Break is the format of the line break before it.
    struct THeldLine {
        std::size_t FirstRun;
        TRunAttributes Break;
    };

    const QTextCharFormat& CachedFormat(const TRunAttributes& attributes);
    void HoldRun(std::u16string_view text, const TRunAttributes& attributes);
    std::size_t HeldLines() const { return FHeldLines.size() - FHeldFirst; }
    int DocumentLines() const;
    std::size_t LineEnd(std::size_t line) const;
    void CompactHeldLines();
    void PutHeldLines();
    void PutRun(const QString& text, const TRunAttributes& attributes);
    void InsertSegment(const QString& segment, const QTextCharFormat& format);
    void DropHeldLines();
    int EndPosition() const;
    void SettleFrame();
    void ApplyTrims();
    void FrameHeld();
    void FrameShown();
    void RepaintFrame();
    std::optional<qreal> BlockTop(const QTextBlock& block) const;

    QTextCursor FEnd; // appends go here, whatever the user has selected
    int FUpdateDepth = 0;
    bool FScrollPending = false; // scrolled to the end once the frame's layout is done
    // The last line when the frame was held and its top on the viewport then (none: not on the viewport),
    // and the lines trimmed since: what the frame's repaint is measured by.
    int FHeldLastLine = 0;
    std::optional<qreal> FHeldLastTop;
    int FTrimmed = 0;
    bool FLastLineChanged = false; // the frame added runs to that line, or emptied the document
    std::array<int, 4> FHeldBar{}; // the scroll bar's range, value and page step before the frame was shown
    // The held frame's lines, not in the document yet. The first one kept continues the document's last
    // line; lines before FHeldFirst were trimmed. When the trims reached the document's last line, the whole
    // document goes with the frame (FClearDocument) and the first line kept starts it anew.
    std::u16string FHeldText;
    std::vector<THeldRun> FHeldRuns;
    std::vector<THeldLine> FHeldLines;
    std::size_t FHeldFirst = 0;
    bool FClearDocument = false;
    int FPendingTrims = 0; // lines of the document counted out already, taken off when the frame is shown
    TFrameThrottle FFrame;
    std::vector<std::pair<TRunAttributes, QTextCharFormat>> FFormats;
    QString FPressedURL;
};

} // namespace ombrel
