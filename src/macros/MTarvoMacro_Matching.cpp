// Which macros fire on a line, and the command text a firing macro yields.
#include "display/CFontColStyle.h"
#include "macros/MTarvoMacro.h"
#include "macros/MacroEvaluation.h"

#include <algorithm>
#include <array>

namespace ombrel {
namespace {

using namespace macroeval;

// Stands in for the nick on the user's own lines, so a User pattern of "%me" matches them, as do
// "*" and an empty pattern, while a pattern spelling out the nick does not.
constexpr std::u16string_view OwnLineSubject = u"%me";
constexpr std::u16string_view BoldTag = u"<bold>";
constexpr std::u16string_view CrLf = u"\r\n";

// Action is the word in the macro file and Command the one put on the line; they differ only for
// "Send", which goes out as a Notice.
struct TDestCommand {
    std::u16string_view Action;
    std::u16string_view Command; // as sent
};

// The actions written as "<command> <Dest> :<text>".
constexpr std::array<TDestCommand, 9> DestCommands = {{{u"Send", u"Notice"},
                                                       {u"Join", u"Join"},
                                                       {u"Part", u"Part"},
                                                       {u"Quit", u"Quit"},
                                                       {u"Mode", u"Mode"},
                                                       {u"Nick", u"Nick"},
                                                       {u"Topic", u"Topic"},
                                                       {u"Kick", u"Kick"},
                                                       {u"Invite", u"Invite"}}};

// Folds A-Z alone; other letters, accented ones included, must match exactly.
char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Code units of the character at Position: a surrogate pair is one character.
std::size_t CharWidth(std::u16string_view s, std::size_t position)
{
    return IsHighSurrogate(s[position]) && position + 1 < s.size() && IsLowSurrogate(s[position + 1]) ? 2 : 1;
}

// The code units the literal character at P of the pattern covers at S of the subject, or 0 when they
// differ. A surrogate pair is one character on both sides.
std::size_t LiteralWidth(std::u16string_view pattern, std::size_t p, std::u16string_view subject, std::size_t s)
{
    // Both positions must lie inside their texts; the callers check this first.
    if (FoldAscii(pattern[p]) != FoldAscii(subject[s]))
        return 0;
    if (!IsHighSurrogate(pattern[p]))
        return 1;
    const std::size_t width = CharWidth(pattern, p);
    // A full pair does not match an unpaired high surrogate, although the first units are equal.
    if (width != CharWidth(subject, s))
        return 0;
    return width == 1 || pattern[p + 1] == subject[s + 1] ? width : 0;
}

bool IsWildcard(char16_t c)
{
    return c == u'?' || c == u'*';
}

// Matches without recursion by remembering only the latest "*". On a mismatch that star takes one
// more character and matching resumes behind it; earlier stars need no second try. With "a*bc" on
// "abbc", the star first covers nothing, "c" fails against the second "b", the star then takes one
// "b", and the rest matches.
bool MatchesAlternative(std::u16string_view pattern, std::u16string_view subject)
{
    std::size_t p = 0;
    std::size_t s = 0;
    std::size_t star = std::u16string_view::npos;
    std::size_t starSubject = 0;
    while (s < subject.size()) {
        std::size_t width = 0;
        if (p < pattern.size() && pattern[p] == u'?') {
            ++p;
            s += CharWidth(subject, s);
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // The star starts out covering nothing; starSubject marks where its run currently
            // ends.
            star = p++;
            starSubject = s;
        } else if (p < pattern.size() && (width = LiteralWidth(pattern, p, subject, s)) != 0) {
            p += width;
            s += width;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            // Each retry moves this forward by at least one code unit, which guarantees that the
            // loop ends. Whole characters are taken so that a surrogate pair is not split.
            starSubject += CharWidth(subject, starSubject);
            // The star can only end where the literal after it matches: skip straight there.
            if (p < pattern.size() && !IsWildcard(pattern[p]))
                while (starSubject < subject.size() && LiteralWidth(pattern, p, subject, starSubject) == 0)
                    starSubject += CharWidth(subject, starSubject);
            s = starSubject;
        } else {
            return false;
        }
    }
    // The subject is used up, so remaining stars cover nothing and anything else left in the
    // pattern is a mismatch. An empty alternative thus matches only an empty subject.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// All conditions must hold together. Empty patterns let everything through, but an empty Command
// is compared as text and so equals only an empty kind.
bool Fires(const TTarvoMacro& macro, const TMacroContext& context)
{
    const std::u16string_view userSubject = context.Nick != context.MyNick ? context.Nick : OwnLineSubject;
    return macro.Active && SameAsciiText(macro.Command, context.Kind) &&
           MatchesPattern(macro.Channel, context.Channel) && MatchesPattern(macro.User, userSubject) &&
           MatchesPattern(macro.MSG, context.Text);
}

// The end of a line's command word, after an optional ":prefix".
std::size_t CommandWordEnd(std::u16string_view line)
{
    // For ":srv PRIVMSG #c" the prefix ends at 4, the command word starts at 5 and the result is
    // 12. A blank line, or a prefix with nothing behind it, gives the full length, so the caller
    // checks all of it.
    std::size_t position = line.find_first_not_of(u' ');
    if (position != std::u16string_view::npos && line[position] == u':')
        position = line.find_first_not_of(u' ', line.find(u' ', position));
    if (position == std::u16string_view::npos)
        return line.size();
    return std::min(line.size(), line.find(u' ', position));
}

// A raw action sends its text as command lines; a line whose command word came from the IRC line
// would let whoever wrote that line choose the command, so it is dropped.
WideString RawCommandLines(const TMacroText& text)
{
    WideString lines;
    std::size_t begin = 0;
    // Uses "<=" so that the empty line after a closing CR LF is visited too.
    while (begin <= text.Size()) {
        const std::size_t found = text.Text().find(CrLf, begin);
        const std::size_t end = found == WideString::npos ? text.Size() : found;
        const std::u16string_view line = std::u16string_view(text.Text()).substr(begin, end - begin);
        // The check runs from the start of the line, so it covers a prefix as well. With "PRIVMSG
        // %c :%m" the command word is the macro's own and the line stays; a line made of "%m"
        // alone is dropped unless the message is empty.
        if (!text.Has(TOrigin::Outside, begin, begin + CommandWordEnd(line))) {
            // The separator is written only ahead of a kept line, so a dropped one leaves no gap.
            if (!lines.empty())
                lines += CrLf;
            lines += line;
        }
        if (found == WideString::npos)
            break;
        begin = found + CrLf.size();
    }
    return lines;
}

WideString ReplaceBoldTags(WideString text)
{
    // The tag shrinks to a single control character, and the search goes on right behind it.
    for (std::size_t at = text.find(BoldTag); at != WideString::npos; at = text.find(BoldTag, at + 1))
        text.replace(at, BoldTag.size(), 1, ctBold);
    return text;
}

// Builds the command text of a macro that fired. With Action "Send", Dest "%n" and ActVal "Hi %n",
// a line from bob gives "Notice bob :Hi bob".
WideString ActionText(const TTarvoMacro& macro, const TMacroContext& context)
{
    // Here Dest and ActVal name the library and the function, and are passed as written, without
    // expanding variables.
    if (SameAsciiText(macro.Action, u"DllHook"))
        return CallLibraryHook(context.List.MacroDir(), macro.Dest, macro.ActVal, context);
    // Variables come first so that function arguments contain their values. In the other order a
    // "%" in a drawn data line would be read as a variable, and "50% off" would become "50 off".
    TMacroText text = ExpandVariables(macro.ActVal, context);
    ExpandFunctions(text, context);
    const auto command = std::find_if(DestCommands.begin(), DestCommands.end(),
                                      [&](const TDestCommand& c) { return SameAsciiText(macro.Action, c.Action); });
    // Any action word not in the table, "Raw" among them, is sent as raw lines. The origin check
    // comes before the bold tags are replaced, because it needs positions that still agree with
    // the origins.
    if (command == DestCommands.end())
        return ReplaceBoldTags(RawCommandLines(text));
    const WideString dest = ExpandVariables(macro.Dest, context).Text();
    return WideString(command->Command) + u" " + dest + u" :" + ReplaceBoldTags(text.Text());
}

} // namespace

namespace macroeval {

// Comparing both full ranges makes texts of different length unequal.
bool SameAsciiText(std::u16string_view a, std::u16string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

// Blanks are the space, the control characters below it, CR and LF included, and the ideographic
// space. The result is a view into the argument, which must outlive it.
std::u16string_view TrimBlanks(std::u16string_view text)
{
    const auto blank = [](char16_t c) { return c <= u' ' || c == u'\u3000'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Joins pieces with exactly one CR LF, also when the result already ends in one. A blank piece
// adds nothing, not even a separator; any other is added untrimmed.
void AppendPiece(WideString& result, std::u16string_view piece)
{
    if (TrimBlanks(piece).empty())
        return;
    if (!result.empty() && !result.ends_with(CrLf))
        result += CrLf;
    result += piece;
}

} // namespace macroeval

bool MatchesPattern(std::u16string_view pattern, std::u16string_view subject)
{
    if (pattern.empty())
        return true;
    // Alternatives are tried from left to right. A "|" at the very end adds no empty alternative,
    // because the loop stops once nothing is left.
    while (!pattern.empty()) {
        const std::size_t bar = pattern.find(u'|');
        if (MatchesAlternative(pattern.substr(0, bar), subject))
            return true;
        if (bar == std::u16string_view::npos)
            break;
        pattern.remove_prefix(bar + 1);
    }
    return false;
}

WideString TTarvoMacros::Execute(std::u16string_view kind, std::u16string_view channel, std::u16string_view nick,
                                 std::u16string_view myNick, std::u16string_view text)
{
    const TMacroContext context{*this, kind, channel, nick, myNick, text};
    WideString result;
    // Macros are tried in list order, each against the same incoming line and not against the
    // output of earlier ones.
    for (int i = 0; i < Count(); ++i) {
        const TTarvoMacro& macro = *Items(i);
        if (!Fires(macro, context))
            continue;
        AppendPiece(result, ActionText(macro, context));
        // Takes effect only for a macro that fired, even if it produced no text. It ends this list
        // alone; ExecuteMacros still goes on to the next file.
        if (macro.StopAction)
            break;
    }
    return result;
}

} // namespace ombrel
