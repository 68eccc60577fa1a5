#pragma once
// A conversation view as the formatter and the sessions see it: read-only rich text that is only ever
// appended to, trimmed from the top, shown and hidden. The desktop front end implements it with a text
// widget that detects URLs; tests use a recording view.
#include "display/Colors.h"
#include "text/Strings.h"

#include <functional>
#include <optional>

namespace ombrel {

struct TRunAttributes {
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    std::optional<TColor> Background; // none: the view's own background

    bool operator==(const TRunAttributes&) const = default;
};

class IRichView {
public:
    virtual ~IRichView() = default;

    virtual bool IsEmpty() const = 0;
    // Adds Text at the end. A CR LF, CR or LF in Text ends a line.
    virtual void AppendRun(std::u16string_view text, const TRunAttributes& attributes) = 0;
    // Lines as the view counts them; a view that wraps long lines counts each displayed line.
    virtual int LineCount() const = 0;
    virtual void DeleteFirstLine() = 0;
    virtual void ScrollToEnd() = 0;
    // Redrawing is suspended between the two; calls pair up and may nest.
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void Clear() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;

    // Raised when the user clicks a URL in the view.
    std::function<void(IRichView* Sender, const WideString& URL)> OnURLClick;
};

} // namespace ombrel
