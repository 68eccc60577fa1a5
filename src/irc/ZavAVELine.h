#pragma once
// One received line while it is dispatched: decoded once, then consumed from the left as views.
#include "irc/ZavAVE.h"
#include "irc/ZavAVETags.h"

#include <string_view>

namespace ombrel {

struct TIRCSend::TIRCLine {
    TMessageTags Tags;
    std::string_view Raw; // the line after its tags
    int LineCodePage = 0;
    WideString Text; // the decoded line; the views below point into it
    std::u16string_view Rest;
    std::u16string_view PrefixNick;
    std::u16string_view PrefixUser;
    std::u16string_view PrefixHost;
    AnsiString PrefixNickBytes; // PrefixNick in the host code page
    TIRCUser* PrefixUserObj = nullptr;
    std::u16string_view Command;
    int Numeric = 0; // the command as a number, for numeric replies

    std::u16string_view NextParam();
    WideString NextParamText() { return WideString(NextParam()); }
    // The parameters left, as shown: one blank between them, the last without its colon.
    WideString RestText() const;
};

} // namespace ombrel
