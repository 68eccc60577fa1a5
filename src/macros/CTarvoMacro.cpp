/*
 * Holds a list of macros and converts it to and from files. Names ending in .tmf use a text form
 * with one macro per line and tabs between the fields, while other names go to the TSongDataArray
 * format, which is separate from the text form. In the text form each item turns itself into a
 * line and back, and the list picks the encoding: the host code page where it can carry all the
 * text, UTF-8 under a header line otherwise. Params and SetParams must keep the same field order,
 * as must the two stream methods.
 */
#include "macros/CTarvoMacro.h"

#include "macros/MacroFileIO.h"
#include "platform/FileBytes.h"
#include "settings/AtomicFile.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <ostream>

namespace ombrel {
namespace {

constexpr char16_t Tab = u'\t';
constexpr std::string_view Utf8Header = "Encoding=UTF-8";

// The next field up to a tab; the last field takes the rest of the line.
std::u16string_view NextField(std::u16string_view& line, bool last = false)
{
    // Searching for no tab makes the last field keep any tabs left in the line. Once the line is
    // used up, further calls give empty fields, so short lines can be read without checks.
    const std::size_t tab = last ? std::u16string_view::npos : line.find(Tab);
    const std::u16string_view field = line.substr(0, tab);
    line = tab == std::u16string_view::npos ? std::u16string_view() : line.substr(tab + 1);
    return field;
}

// A decimal integer, or 0 for anything else.
std::int32_t FieldToInt(std::u16string_view field)
{
    const std::string digits = WideToUtf8(field);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole field must be the number: "-3" is read, while "12x", "+5", an empty field or a
    // value beyond 32 bits gives 0.
    return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

WideString IntToField(std::int32_t value)
{
    const std::string digits = std::to_string(value);
    // The digits and the minus sign are ASCII, so each char widens to the same character.
    return WideString(digits.begin(), digits.end());
}

std::string ToHost(const WideString& text)
{
    return EncodePlatform(text, cpHostDefault);
}
WideString FromHost(std::string_view bytes)
{
    return DecodePlatform(bytes, cpHostDefault);
}

bool IsHeaderLine(std::string_view line)
{
    // A macro line from Params has at least twelve tabs and the header has none, so a low count
    // tells them apart.
    return std::count(line.begin(), line.end(), '\t') <= 2;
}

void WriteMacroFile(const std::string& fileName, std::string_view bytes)
{
    std::string error;
    if (!WriteFileAtomically(fileName, bytes, error))
        throw EFileError("ファイル " + fileName + " に書き込めません: " + error);
}

} // namespace

WideString TTarvoMacro::Params() const
{
    // The flag is stored inverted: 0 means active. The three tabs after it close this field and
    // leave two empty ones, which SetParams skips.
    WideString line = Active ? u"0" : u"1";
    line += u"\t\t\t";
    for (const WideString* field : {&User, &Command, &Channel, &MSG})
        line += *field + Tab;
    line += IntToField(MyStt) + Tab + IntToField(DestStt) + Tab;
    for (const WideString* field : {&Action, &Dest, &ActVal})
        line += *field + Tab;
    line += StopAction ? u"1" : u"0";
    return line;
}

void TTarvoMacro::SetParams(std::u16string_view line)
{
    // An empty line gives an inactive macro, since only an exact 0 counts as active. "0", three
    // tabs and "bob" give an active macro with User set, the other texts empty and both numbers 0.
    Active = NextField(line) == u"0";
    NextField(line);
    NextField(line);
    for (WideString* field : {&User, &Command, &Channel, &MSG})
        *field = NextField(line);
    MyStt = FieldToInt(NextField(line));
    DestStt = FieldToInt(NextField(line));
    for (WideString* field : {&Action, &Dest, &ActVal})
        *field = NextField(line);
    // This field takes the rest of the line, so anything after the 1 makes it false.
    StopAction = NextField(line, true) == u"1";
}

void TTarvoMacro::AssignTo(TSongData* dest) const
{
    auto* macro = dynamic_cast<TTarvoMacro*>(dest);
    if (!macro) {
        TSongData::AssignTo(dest);
        return;
    }
    // Copying the whole object would also copy the owner, so the destination's own list is saved
    // here and put back afterwards.
    TTarvoMacros* owner = macro->FOwner;
    *macro = *this;
    macro->FOwner = owner;
}

void TTarvoMacro::LoadFromStream(std::istream& stream)
{
    for (WideString* field : {&User, &Command, &Channel, &MSG, &Action, &Dest, &ActVal})
        *field = FromHost(StreamIO::ReadShortString(stream));
    MyStt = StreamIO::ReadInt32(stream);
    DestStt = StreamIO::ReadInt32(stream);
    // The stream carries neither flag, so both are reset instead of keeping what the object held
    // before.
    Active = false;
    StopAction = false;
}

void TTarvoMacro::SaveToStream(std::ostream& stream) const
{
    for (const WideString* field : {&User, &Command, &Channel, &MSG, &Action, &Dest, &ActVal})
        StreamIO::WriteShortString(stream, ToHost(*field));
    StreamIO::WriteInt32(stream, MyStt);
    StreamIO::WriteInt32(stream, DestStt);
}

void TTarvoMacros::SetMacroDir(const std::string& dir)
{
    FMacroDir = dir;
    // The empty test comes first because back() on an empty string is undefined.
    if (FMacroDir.empty() || FMacroDir.back() != '/')
        FMacroDir += '/';
}

void TTarvoMacros::AssignPropertiesTo(TSongDataArray* dest) const
{
    // Between two macro lists nothing is copied, so the destination keeps its own FMacroDir. Other
    // targets are left to the base class.
    if (!dynamic_cast<TTarvoMacros*>(dest))
        TSongDataArray::AssignPropertiesTo(dest);
}

TSongData* TTarvoMacros::CreateItem(int index)
{
    return StoreNewItem<TTarvoMacro>(index, this);
}

void TTarvoMacros::LoadFromFile(const std::string& fileName)
{
    if (IsMacroFileName(fileName))
        LoadTextFile(fileName);
    else
        TSongDataArray::LoadFromFile(fileName);
}

void TTarvoMacros::SaveToFile(const std::string& fileName) const
{
    if (IsMacroFileName(fileName))
        SaveTextFile(fileName);
    else
        TSongDataArray::SaveToFile(fileName);
}

void TTarvoMacros::LoadTextFile(const std::string& fileName)
{
    const std::optional<std::string> bytes = ReadFileBytes(fileName);
    if (!bytes)
        throw EFileError("ファイル " + fileName + " を開けません");
    // The old items go only after the file has been read, so a file that cannot be opened leaves
    // the list as it was.
    Clear();
    std::vector<std::string_view> lines = macrofile::SplitLines(*bytes);
    bool utf8 = false;
    if (!lines.empty() && IsHeaderLine(lines.front())) {
        utf8 = ContainsText(Utf8Header, lines.front());
        // The header is removed whichever encoding it leads to, or it would be loaded as a macro.
        lines.erase(lines.begin());
    }
    for (std::string_view line : lines)
        Add()->SetParams(utf8 ? Utf8ToWide(line) : FromHost(line));
}

// Written in the host code page without a header, as older readers expect; a list holding text the host
// code page cannot carry is written as UTF-8 with the header instead, so saving never loses characters.
void TTarvoMacros::SaveTextFile(const std::string& fileName) const
{
    std::string host;
    bool lossless = true;
    for (int i = 0; i < Count() && lossless; ++i) {
        const WideString line = Items(i)->Params();
        const std::string bytes = ToHost(line);
        // Each line is converted to the host code page and back; a difference means a character
        // was lost. The loop then stops, and the partly built text is not written.
        lossless = FromHost(bytes) == line;
        host += bytes + "\r\n";
    }
    if (lossless) {
        WriteMacroFile(fileName, host);
        return;
    }
    std::string utf8 = std::string(Utf8Header) + "\r\n";
    for (int i = 0; i < Count(); ++i)
        utf8 += WideToUtf8(Items(i)->Params()) + "\r\n";
    WriteMacroFile(fileName, utf8);
}

bool IsMacroFileName(std::string_view fileName)
{
    // The length test keeps the subtraction from wrapping below zero: "tmf" has three characters
    // and is refused before substr runs.
    return fileName.size() >= 4 && SameText(fileName.substr(fileName.size() - 4), std::string_view(".tmf"));
}

} // namespace ombrel
