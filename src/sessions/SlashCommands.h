#pragma once
// Typed text with a leading "/": by default such a line is message text, but a user used to other
// clients who types "/msg NickServ IDENTIFY ..." means a command. The user chooses once which it is;
// until then a line that starts with a command word users know sends nothing and asks.
#include "text/Strings.h"

#include <cstdint>
#include <string_view>

namespace ombrel {

class TIniFile;
class TOmbrelChatServer;

// The saved values of Input/SlashCommands in Settings.ini.
enum class TSlashMode : std::int32_t { smAsk = 0, smCommands = 1, smText = 2 };

TSlashMode ReadSlashMode(const TIniFile& ini);
void WriteSlashMode(TIniFile& ini, TSlashMode mode);

enum class TTypedOutcome { toDone, toAsk };

// True when some line of Text starts with "/" and a command word of the table.
bool HasKnownCommandLine(std::u16string_view text);

// Typed text for the session's active target under Mode. In smText every line is message text; in
// smAsk the same, unless a line starts with a known command: then nothing is sent and toAsk comes back.
// In smCommands a "/" line runs its command, "//" sends the rest of the line with one "/" as text, an
// unknown command or a command without its arguments is told in the view and sends nothing.
TTypedOutcome SayTyped(TOmbrelChatServer& session, TSlashMode mode, int kind, const WideString& text);

} // namespace ombrel
