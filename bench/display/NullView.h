#pragma once
// A view that keeps nothing but its line count, so that the formatter's own cost is what gets measured.
#include "display/IRichView.h"

namespace ombrel {

class TNullView : public IRichView {
public:
    bool IsEmpty() const override { return FEmpty; }
    void AppendRun(std::u16string_view text, const TRunAttributes&) override
    {
        FEmpty = false;
        for (char16_t c : text)
            FLines += c == u'\n' ? 1 : 0;
    }
    int LineCount() const override { return FEmpty ? 0 : FLines; }
    void DeleteFirstLine() override { FLines = FLines > 1 ? FLines - 1 : 1; }
    void ScrollToEnd() override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void Clear() override
    {
        FEmpty = true;
        FLines = 1;
    }
    void Show() override {}
    void Hide() override {}

private:
    bool FEmpty = true;
    int FLines = 1;
};

} // namespace ombrel
