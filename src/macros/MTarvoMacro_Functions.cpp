// Variables and functions of a macro's action text.
#include "display/CFontColStyle.h"
#include "macros/MacroEvaluation.h"
#include "text/CodePages.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <random>

namespace ombrel::macroeval {
namespace {

// A value to insert where the call stood; ReplacesText discards the text around the call as well.
struct TCallValue {
    // Inserted in place of the whole call, from "$" to ")". An empty value simply removes the call
    // from the text.
    TMacroText Value;
    bool ReplacesText = false;
};

using TFunction = TCallValue (*)(TMacroText argument, const TMacroContext& context);

// A line break or NUL inside a value would end the command line early or start another one.
WideString WithoutLineBreaks(std::u16string_view value)
{
    WideString clean(value);
    std::erase_if(clean, [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\0'; });
    return clean;
}

WideString TodayText(const TMacroContext& context)
{
    // The time comes from the list's replaceable clock, but the calendar day is taken in the
    // machine's local time zone.
    const std::time_t now = std::chrono::system_clock::to_time_t(context.List.Now());
    std::tm local{};
    localtime_r(&now, &local);
    char digits[16];
    std::strftime(digits, sizeof digits, "%Y%m%d", &local);
    return WideString(digits, digits + std::char_traits<char>::length(digits));
}

// Appends the value of one variable to the text and marks where it came from; that mark later
// decides what the value may influence. The letter counts in either case.
void AppendVariable(TMacroText& out, char16_t letter, const TMacroContext& context)
{
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "%C" and "%c" take the
    // same branch. The default branch still uses the letter as written.
    switch (letter | 0x20) {
    case u'c':
    case u'f':
        out.Append(WithoutLineBreaks(context.Channel), TOrigin::Outside);
        return;
    case u'm':
        out.Append(WithoutLineBreaks(context.Text), TOrigin::Outside);
        return;
    case u'n':
        out.Append(WithoutLineBreaks(context.Nick), TOrigin::Outside);
        return;
    case u'u':
        // Local is the middle level: such a value may be part of a data file name or a raw command
        // word, which refuse only Outside, but FindCall does not accept it as part of a "$name("
        // call.
        out.Append(WithoutLineBreaks(context.List.UserNickName), TOrigin::Local);
        return;
    case u'd':
        out.Append(TodayText(context), TOrigin::Local);
        return;
    default:
        // An unknown letter stands for itself, so "%%" gives "%" and "%x" gives "x".
        out.Append(std::u16string_view(&letter, 1), TOrigin::Own);
    }
}

// A seed for the line draw, taken from the steady clock and not from the list's Now, so replacing
// Now does not fix the draw. Two draws within one millisecond get the same seed and so pick the
// same position in a file of unchanged length. Cutting the count to 32 bits only makes the seed
// repeat.
std::uint32_t MillisecondTicks()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(ticks).count());
}

// The names are compared ignoring ASCII case. An empty or unlisted charset falls back to UTF-8.
int CharsetCodePage(std::u16string_view charset)
{
    for (std::u16string_view name : {u"utf7", u"utf-7"})
        if (SameAsciiText(charset, name))
            return cpUTF7;
    for (std::u16string_view name : {u"euc", u"euc-jp", u"eucjp"})
        if (SameAsciiText(charset, name))
            return cpEUCJP;
    return cpUTF8;
}

// The bytes of the converted text stand in the action text one byte to a character, as they are.
TCallValue EncodeUrl(TMacroText argument, const TMacroContext&)
{
    // Read before SplitAt takes the charset off, so that the origin covers the whole argument.
    const TOrigin origin = argument.Taint();
    const TMacroText charset = argument.SplitAt(u',');
    const std::string bytes = EncodePlatform(argument.Text(), CharsetCodePage(charset.Text()));
    // The bytes go through unsigned char because a signed char would be sign-extended: 0xE3 must
    // become U+00E3, not U+FFE3.
    const WideString byteText(reinterpret_cast<const unsigned char*>(bytes.data()),
                              reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size());
    return {TMacroText(EscapeHTML(byteText), origin)};
}

// Text from the IRC line never chooses a data file or library.
std::optional<std::string> NamedFile(const TMacroText& name, const TMacroContext& context)
{
    if (name.Has(TOrigin::Outside) || !IsPlainFileName(name.Text()))
        return std::nullopt;
    return LookupFile(context.List.MacroDir(), WideToUtf8(name.Text()), TLookupScope::MacroFolder);
}

// Draws a line from the file the argument names. A refused or missing file gives an empty value,
// so the call vanishes from the text. The line counts as Own, so calls written in a data file are
// expanded too, as long as their name has not yet had its turn in the table.
template <TLineUse Use> TCallValue RandomFileLine(TMacroText argument, const TMacroContext& context)
{
    const std::optional<std::string> path = NamedFile(argument, context);
    if (!path)
        return {};
    return {TMacroText(TakeRandomLine(*path, Use, MillisecondTicks()), TOrigin::Own)};
}

// Keeps these names known: their calls are removed from the text, where an unlisted name would
// stay visible as written.
TCallValue Nothing(TMacroText, const TMacroContext&)
{
    return {};
}

// Splits off library and function at the first two commas and passes on the rest whole:
// "a.dll,f,x,y" calls f in a.dll with "x,y". Either way the result replaces the entire action
// text, so a refused call leaves that text empty.
TCallValue LibraryFunction(TMacroText argument, const TMacroContext& context)
{
    const TMacroText library = argument.SplitAt(u',');
    const TMacroText function = argument.SplitAt(u',');
    if (library.Has(TOrigin::Outside) || function.Has(TOrigin::Outside) || !IsPlainFileName(library.Text()))
        return {TMacroText(), true};
    const WideString output =
        CallLibraryFunction(context.List.MacroDir(), library.Text(), function.Text(), argument.Text());
    return {TMacroText(output, TOrigin::Own), true};
}

struct TFunctionEntry {
    std::u16string_view Name;
    TFunction Function;
};

// Expanded one name at a time, in this order.
constexpr std::array<TFunctionEntry, 10> Functions = {{
    {u"EncodeUrl", EncodeUrl},
    {u"File", RandomFileLine<TLineUse::Keep>},
    {u"FileOnce", RandomFileLine<TLineUse::Remove>},
    {u"FileOT", RandomFileLine<TLineUse::Remove>},
    {u"Dic", Nothing},
    {u"Replace", Nothing},
    {u"DicOnce", Nothing},
    {u"ReplaceOT", Nothing},
    {u"DllFunc", LibraryFunction},
    {u"DllString", LibraryFunction},
}};

// Expands the calls of one function, first call first, until none is left or a bound is reached; a call
// without its ")" stays as text.
void ExpandCalls(TMacroText& text, const TFunctionEntry& entry, const TMacroContext& context)
{
    // Both bounds are needed because a value can contain another call of the same function, such
    // as a data file line that names its own file. The call count starts anew for each table
    // entry.
    for (int calls = 0; calls < MaxCallsPerFunction && text.Size() <= MaxExpandedLength; ++calls) {
        const std::size_t call = text.FindCall(entry.Name);
        if (call == WideString::npos)
            return;
        // The 2 stands for "$" and "(". In "$File(a.txt)" at 0 the argument starts at 6 and ")" is
        // at 11, so five characters are passed on and twelve are erased.
        const std::size_t argument = call + entry.Name.size() + 2;
        // The first ")" ends the argument, even one belonging to an inner call. An inner call
        // therefore works only when its name comes earlier in the table and has been replaced by
        // now.
        const std::size_t close = text.Text().find(u')', argument);
        if (close == WideString::npos)
            return;
        TCallValue value = entry.Function(text.Sub(argument, close - argument), context);
        if (value.ReplacesText) {
            text = std::move(value.Value);
            continue;
        }
        text.Erase(call, close + 1 - call);
        text.Insert(call, value.Value);
    }
}

} // namespace

// Looks for one origin in the half-open range from begin to end. An end past the text is cut back,
// and an empty range holds no origin.
bool TMacroText::Has(TOrigin origin, std::size_t begin, std::size_t end) const
{
    end = std::min(end, FOrigins.size());
    return begin < end && std::find(FOrigins.begin() + begin, FOrigins.begin() + end, origin) != FOrigins.begin() + end;
}

// An empty range counts as Own.
bool TMacroText::IsOwn(std::size_t begin, std::size_t end) const
{
    return !Has(TOrigin::Local, begin, end) && !Has(TOrigin::Outside, begin, end);
}

// FText and FOrigins run in parallel, one origin per code unit. Each method that changes the text
// must change both by the same amount, or later range checks would read the wrong origins.
void TMacroText::Append(std::u16string_view text, TOrigin origin)
{
    FText += text;
    FOrigins.insert(FOrigins.end(), text.size(), origin);
}

void TMacroText::Insert(std::size_t position, const TMacroText& text)
{
    FText.insert(position, text.FText);
    FOrigins.insert(FOrigins.begin() + position, text.FOrigins.begin(), text.FOrigins.end());
}

void TMacroText::Erase(std::size_t position, std::size_t length)
{
    // Cut to what is left, so that npos means "to the end"; the iterators into FOrigins would
    // otherwise run past it. The position itself must not lie beyond the text.
    length = std::min(length, FText.size() - position);
    FText.erase(position, length);
    FOrigins.erase(FOrigins.begin() + position, FOrigins.begin() + position + length);
}

TMacroText TMacroText::Sub(std::size_t position, std::size_t length) const
{
    TMacroText part;
    part.FText = FText.substr(position, length);
    // Uses the size substr really returned, since the requested length may be npos or reach past
    // the end.
    part.FOrigins.assign(FOrigins.begin() + position, FOrigins.begin() + position + part.FText.size());
    return part;
}

// Returns the position of the "$", or npos. The whole "$name(" must be Own, so "$File(" arriving
// in a message through %m stays plain text.
std::size_t TMacroText::FindCall(std::u16string_view name) const
{
    const std::size_t length = name.size() + 2;
    for (std::size_t at = FText.find(u'$'); at != WideString::npos; at = FText.find(u'$', at + 1)) {
        // A later "$" would leave even less room, so the search can stop here.
        if (at + length > FText.size())
            return WideString::npos;
        // The "(" must follow the name directly, which keeps "File" from matching "$FileOnce(".
        if (SameAsciiText(std::u16string_view(FText).substr(at + 1, name.size()), name) &&
            FText[at + length - 1] == u'(' && IsOwn(at, at + length))
            return at;
    }
    return WideString::npos;
}

// Returns the part before the first delimiter and keeps the part after it. Without a delimiter the
// whole text is returned and this object is left empty.
TMacroText TMacroText::SplitAt(char16_t delimiter)
{
    const std::size_t at = FText.find(delimiter);
    TMacroText before = Sub(0, at);
    Erase(0, at == WideString::npos ? at : at + 1);
    return before;
}

// One pass from left to right: inserted values are not scanned again, so a "%u" inside a message
// stays as it is. A lone "%" at the end is dropped.
TMacroText ExpandVariables(std::u16string_view text, const TMacroContext& context)
{
    TMacroText out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            const std::size_t next = std::min(text.find(u'%', i), text.size());
            out.Append(text.substr(i, next - i), TOrigin::Own);
            // The loop's own increment then lands on the "%" or the end. Next is at least i + 1
            // here, so this cannot wrap below zero.
            i = next - 1;
        } else if (++i < text.size()) {
            AppendVariable(out, text[i], context);
        }
    }
    return out;
}

// Must run after ExpandVariables, since the origins it set decide which calls are expanded.
void ExpandFunctions(TMacroText& text, const TMacroContext& context)
{
    for (const TFunctionEntry& entry : Functions)
        ExpandCalls(text, entry, context);
}

} // namespace ombrel::macroeval
