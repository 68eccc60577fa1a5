#pragma once
// Requests that other local programs send to the running instance through its instance channel, and the
// frames that carry them. A request is a command word and its arguments; the send commands name where the
// text goes in one of three forms:
//   SendPrivMessage :Message               the target on screen of the active session
//   SendPrivMessage Target :Message        Target on the active session
//   SendPrivMessage Server Target :Message Target on the session of the server named Server
// Words are separated by spaces (several count as one); Message is everything after the colon and may hold
// line breaks.
#include "text/Strings.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrel {

enum class TExternalCommand {
    ecUnknown,
    ecSendPrivMessage,
    ecSendNotice,
    ecSendAction,
    ecGetServer,
    ecGetActiveServer,
};

struct TExternalRequest {
    TExternalCommand Command = TExternalCommand::ecUnknown;
    WideString Server; // empty: the active session
    WideString Target; // empty: the session's target on screen
    WideString Message;

    bool operator==(const TExternalRequest&) const = default;
};

// The command word compared ignoring case. A send request without its colon still sends: the character
// after the last word taken is dropped as if it were the colon.
TExternalRequest ParseExternalRequest(std::u16string_view text);

bool IsSendCommand(TExternalCommand command);
// The kind the session's Say takes: 0 PRIVMSG, 1 NOTICE, 2 ACTION; -1 for the commands that send nothing.
int SayKind(TExternalCommand command);

// What became of a send request. A plain request frame drops a send that cannot go; a reported one
// (ReportMark) is answered with the outcome: ExternalSendReply gives "<code>" or "<code> <text>", and the
// code is the exit status of "ombrelirc --send".
enum class TExternalSendResult {
    esSent = 0,
    esNoServer = 4, // no server setting of that name, or it (or the active session) is not connected
    esNoTarget = 5, // neither a joined channel nor a known user, or no target on screen
};
WideString ExternalSendReply(TExternalSendResult result, std::u16string_view server, std::u16string_view target);

// Frames on the instance channel: UTF-8 text ended by a NUL byte, at most MaxInstanceFrame bytes with the
// terminator. A frame that begins with HandOverMark is a second start handing over its executable path;
// one that begins with ReportMark is a request whose sender wants to know what became of it; any other
// frame is a request.
constexpr std::size_t MaxInstanceFrame = 64 * 1024;
constexpr char InstanceFrameEnd = '\0';
constexpr char HandOverMark = '\x01';
constexpr char ReportMark = '\x02';

enum class TInstanceFrameKind { ifRequest, ifHandOver, ifReportedRequest };

struct TInstanceFrame {
    TInstanceFrameKind Kind = TInstanceFrameKind::ifRequest;
    std::string Text; // the request (UTF-8) or the path (bytes as the file system holds them)
};

// Frame is what came before the terminator.
TInstanceFrame DecodeInstanceFrame(std::string_view frame);
std::string EncodeRequestFrame(std::u16string_view request);
std::string EncodeReportedRequestFrame(std::u16string_view request);
std::string EncodeHandOverFrame(std::string_view executablePath);

} // namespace ombrel
