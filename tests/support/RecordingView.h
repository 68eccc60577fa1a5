#pragma once
// A view for tests: keeps every appended run with its attributes and counts the view calls. A CR LF, a
// lone CR or a lone LF inside a run ends a line.
#include "display/IRichView.h"

#include <vector>

namespace ombrel {

struct TRecordedRun {
    WideString Text;
    TRunAttributes Attributes;

    bool operator==(const TRecordedRun&) const = default;
};

class TRecordingView : public IRichView {
public:
    bool IsEmpty() const override { return FRuns.empty(); }
    void AppendRun(std::u16string_view text, const TRunAttributes& attributes) override;
    int LineCount() const override;
    void DeleteFirstLine() override;
    void ScrollToEnd() override { ++FScrollCount; }
    void BeginUpdate() override;
    void EndUpdate() override;
    void Clear() override { FRuns.clear(); }
    void Show() override { FVisible = true; }
    void Hide() override { FVisible = false; }

    const std::vector<TRecordedRun>& Runs() const { return FRuns; }
    // The whole text, and the text split into its lines.
    WideString Text() const;
    std::vector<WideString> Lines() const;
    int ScrollCount() const { return FScrollCount; }
    int BeginUpdateCount() const { return FBeginUpdateCount; }
    // Open BeginUpdate calls; below zero after an unmatched EndUpdate.
    int UpdateDepth() const { return FUpdateDepth; }
    bool Visible() const { return FVisible; }
    // What the user's click on a URL raises.
    void ClickURL(const WideString& url);

private:
    std::vector<TRecordedRun> FRuns;
    int FScrollCount = 0;
    int FBeginUpdateCount = 0;
    int FUpdateDepth = 0;
    bool FVisible = false;
};

} // namespace ombrel
