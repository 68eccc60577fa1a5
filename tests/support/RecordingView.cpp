/*
 * Keeps the appended text as a list of runs and works out the lines only when asked, so a test can
 * compare what was shown. Lines() joins the runs and cuts the text at each break, LineCount()
 * counts the result, and DeleteFirstLine() drops text from the front up to the first break.
 */
#include "support/RecordingView.h"

namespace ombrel {

namespace {

// The position just after the first line break in Text, or npos.
std::size_t AfterLineBreak(std::u16string_view text)
{
    const std::size_t at = text.find_first_of(u"\r\n");
    if (at == std::u16string_view::npos)
        return at;
    // CR LF counts as one break: for "ab", CR LF, "cd" the result is 4, with a lone LF it is 3.
    return text.substr(at, 2) == u"\r\n" ? at + 2 : at + 1;
}

} // namespace

void TRecordingView::AppendRun(std::u16string_view text, const TRunAttributes& attributes)
{
    FRuns.push_back({WideString(text), attributes});
}

int TRecordingView::LineCount() const
{
    // Lines() gives one empty line for an empty text, so a view without runs needs its own answer.
    return IsEmpty() ? 0 : static_cast<int>(Lines().size());
}

void TRecordingView::DeleteFirstLine()
{
    while (!FRuns.empty()) {
        WideString& text = FRuns.front().Text;
        const std::size_t after = AfterLineBreak(text);
        if (after == std::u16string_view::npos) {
            FRuns.erase(FRuns.begin());
            continue;
        }
        text.erase(0, after);
        // An emptied run must go, because IsEmpty() looks at the runs and not at their text.
        if (text.empty())
            FRuns.erase(FRuns.begin());
        return;
    }
}

void TRecordingView::BeginUpdate()
{
    ++FBeginUpdateCount;
    ++FUpdateDepth;
}

void TRecordingView::EndUpdate()
{
    --FUpdateDepth;
}

WideString TRecordingView::Text() const
{
    WideString text;
    for (const TRecordedRun& run : FRuns)
        text += run.Text;
    return text;
}

std::vector<WideString> TRecordingView::Lines() const
{
    std::vector<WideString> lines;
    const WideString text = Text();
    std::u16string_view rest = text;
    while (true) {
        const std::size_t after = AfterLineBreak(rest);
        if (after == std::u16string_view::npos) {
            // The rest is a line even when it is empty: "a" and a break give "a" and "".
            lines.emplace_back(rest);
            return lines;
        }
        const std::size_t lineEnd = rest.find_first_of(u"\r\n");
        lines.emplace_back(rest.substr(0, lineEnd));
        rest.remove_prefix(after);
    }
}

void TRecordingView::ClickURL(const WideString& url)
{
    if (OnURLClick)
        OnURLClick(this, url);
}

} // namespace ombrel
