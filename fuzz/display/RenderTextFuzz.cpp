// Renders arbitrary text from an arbitrary base style. Besides not crashing: every tag the HTML opens it
// also closes, no run is empty or carries a control code, and the HTML with its tags taken out and its
// escapes undone is exactly the text the view received.
#include "FuzzInput.h"
#include "display/CFontColStyle.h"

#include <cstdlib>

namespace {

using namespace ombrel;

// Takes the place of a real view: joins the runs in order into Text, so that the HTML can be
// compared with it, and aborts on an empty run or one holding a control code.
class TCollectingView : public IRichView {
public:
    bool IsEmpty() const override { return Text.empty(); }
    void AppendRun(std::u16string_view text, const TRunAttributes&) override
    {
        if (text.empty())
            std::abort();
        for (char16_t c : text)
            if (c == ctBold || c == ctColor || c == ctPlain || c == ctReverse || c == ctUnderline)
                std::abort();
        Text += text;
    }
    int LineCount() const override { return 1; }
    void DeleteFirstLine() override {}
    void ScrollToEnd() override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void Clear() override { Text.clear(); }
    void Show() override {}
    void Hide() override {}

    WideString Text;
};

// Tags are matched as plain text. "<span " is counted without its closing bracket because
// attributes follow it.
std::size_t Count(std::u16string_view html, std::u16string_view tag)
{
    std::size_t count = 0;
    for (std::size_t at = html.find(tag); at != std::u16string_view::npos; at = html.find(tag, at + 1))
        ++count;
    return count;
}

// Reads the HTML back strictly: "<b>a&amp;b</b>" gives "a&b". An unclosed tag, a bare '>' or an
// entity other than the three below aborts.
WideString TextOf(std::u16string_view html)
{
    WideString text;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == u'<') {
            i = html.find(u'>', i);
            if (i == std::u16string_view::npos)
                std::abort();
        } else if (html[i] == u'&') {
            // Without a ';' the end is npos and the length wraps round, so the entity is either
            // empty or the rest of the HTML. Neither equals a known escape, so it aborts before i
            // is set from end.
            const std::size_t end = html.find(u';', i);
            const std::u16string_view entity = html.substr(i, end - i + 1);
            if (entity == u"&amp;")
                text += u'&';
            else if (entity == u"&lt;")
                text += u'<';
            else if (entity == u"&gt;")
                text += u'>';
            else
                std::abort();
            // The loop's own increment then steps past the ';'.
            i = end;
        } else if (html[i] == u'>') {
            std::abort();
        } else {
            text += html[i];
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    // Four bytes give the colour, low byte first. The mask keeps bits outside fsAllStyles out of
    // the base style.
    const TFontColStyle base{static_cast<TColor>(data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24)),
                             static_cast<TFontStyles>(data[4] & fsAllStyles)};
    const std::u16string text = UnitsOf(data + 5, size - 5);
    TCollectingView view;
    const WideString html = RenderText(&view, text, base);
    for (const auto& [open, close] :
         {std::pair{u"<b>", u"</b>"}, {u"<i>", u"</i>"}, {u"<u>", u"</u>"}, {u"<s>", u"</s>"}, {u"<span ", u"</span>"}})
        if (Count(html, open) != Count(html, close))
            std::abort();
    // Rendering may drop control codes and their arguments but never add text, so the view cannot
    // hold more units than the input.
    if (TextOf(html) != view.Text || view.Text.size() > text.size())
        std::abort();
    return 0;
}
