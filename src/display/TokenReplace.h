#pragma once
// One-pass token replacement for templates: at each position the tokens are tried in order; the first that
// matches is replaced by its value and the scan goes on after it; otherwise one character is copied.
// Values are never scanned again.
#include "text/Strings.h"
#include "text/TextHelpers.h"

#include <cstddef>
#include <span>

namespace ombrel {

// Tokens are ASCII; IgnoreCase folds ASCII letters. ValueOf(index) gives the value of the token at Index
// only when it is needed. ReplacedAny, when given, says whether any token matched.
template <typename ValueOf>
WideString ReplaceTokens(std::u16string_view text, std::span<const std::u16string_view> tokens, CaseMode mode,
                         ValueOf&& valueOf, bool* replacedAny = nullptr)
{
    const auto fold = [mode](char16_t c) {
        return mode == CaseMode::IgnoreCase && c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    const auto matchesAt = [&](std::size_t pos, std::u16string_view token) {
        if (token.empty() || token.size() > text.size() - pos)
            return false;
        for (std::size_t i = 0; i < token.size(); ++i)
            if (fold(text[pos + i]) != fold(token[i]))
                return false;
        return true;
    };
    WideString result;
    result.reserve(text.size() + 16);
    bool any = false;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t index = 0;
        while (index < tokens.size() && !matchesAt(pos, tokens[index]))
            ++index;
        if (index == tokens.size()) {
            result += text[pos++];
            continue;
        }
        result += valueOf(index);
        pos += tokens[index].size();
        any = true;
    }
    if (replacedAny != nullptr)
        *replacedAny = any;
    return result;
}

} // namespace ombrel
