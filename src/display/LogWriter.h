#pragma once
// The text and HTML logs. The writer keeps no file open and no state: every write expands the file name
// template for the moment of the write, creates the folder when needed, appends and closes. Files are
// UTF-8 without a byte-order mark. A failed write is dropped; the next one tries again.
#include "display/ZIVOFontSetting.h"
#include "platform/LocaleTime.h"
#include "text/Strings.h"

#include <ctime>
#include <string>
#include <string_view>

namespace ombrel {

// Expands the date-time tokens (%yyyy %yy %ee %e %mmmm %mmm %mm %m %dddd %ddd %dd %d %gg %g %hh %h %nn %n
// %ss %s, ignoring letter case) and %v (ServerName), %r (RoomName) into a UTF-8 path. "\" in the
// template counts as "/". No value can add a folder level or leave one: "/", "\" and NUL in a value become
// "_", and a folder or file name made by tokens that comes out empty, "." or ".." becomes "_".
std::string ExpandLogFileName(std::u16string_view fileNameTemplate, std::u16string_view serverName,
                              std::u16string_view roomName, std::time_t when,
                              const TTimeLocale& locale = TTimeLocale::User());

// Starts a new line in both logs, where they apply: a CR LF (text) or "<br />" CR LF (HTML), except at the
// start of a file.
void WriteLogBreak(const TOmbrelChatFontSetting& settings, std::u16string_view serverName, std::u16string_view roomName,
                   bool saveLog, std::time_t when);
// What a CR or LF (LineBreakMark) and a NUL (NulMark) inside a run's text are written as: a run never
// breaks a log line.
inline constexpr char16_t LineBreakMark = u'\u21B5';
inline constexpr char16_t NulMark = u'\u2400';

// Appends one run: the raw text to the text log and its HTML fragment to the HTML log, where they apply.
void WriteLogText(const TOmbrelChatFontSetting& settings, std::u16string_view serverName, std::u16string_view roomName,
                  bool saveLog, std::u16string_view rawText, std::u16string_view htmlFragment, std::time_t when);

// Creates the folder part of a path with all missing parents; a failure shows in the following open.
void ForceFileFolder(const std::string& fileName);
// Appends the bytes, creating the file when missing; false when the file cannot be opened or written.
bool AppendToFile(const std::string& fileName, std::string_view bytes);

} // namespace ombrel
