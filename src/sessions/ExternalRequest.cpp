/*
 * Parses requests from other local programs, builds and reads the NUL-ended frames that carry
 * them, and words the reply to a send. DecodeInstanceFrame strips the mark and tells the kind; a
 * request's text is still UTF-8 then, while ParseExternalRequest takes UTF-16.
 */
#include "sessions/ExternalRequest.h"

#include "text/TextHelpers.h"

#include <array>
#include <utility>

namespace ombrel {

namespace {

constexpr std::array<std::pair<std::u16string_view, TExternalCommand>, 5> CommandWords = {{
    {u"SendPrivMessage", TExternalCommand::ecSendPrivMessage},
    {u"SendNotice", TExternalCommand::ecSendNotice},
    {u"SendAction", TExternalCommand::ecSendAction},
    {u"GetServer", TExternalCommand::ecGetServer},
    {u"GetActiveServer", TExternalCommand::ecGetActiveServer},
}};

TExternalCommand CommandOf(std::u16string_view word)
{
    for (const auto& [name, command] : CommandWords) {
        if (SameText(word, name))
            return command;
    }
    return TExternalCommand::ecUnknown;
}

WideString WithoutFirstChar(const WideString& s)
{
    // substr(1) throws on an empty string, which is what remains when a send request ends after
    // its target.
    return s.empty() ? WideString() : s.substr(1);
}

// Rest is what follows the command word, its leading spaces removed.
void ParseSendArguments(WideString rest, TExternalRequest& request)
{
    // A colon right after the command leaves Server and Target empty, which stands for the active
    // session and its target on screen.
    if (rest.starts_with(u':')) {
        request.Message = rest.substr(1);
        return;
    }
    WideString word;
    // One word before the colon is the target, two are server and target. In "SendNotice Home #a
    // :hi", "Home" is split off, "#a :hi" does not start with a colon, so Home is the server, "#a"
    // the target and "hi" the message.
    SplitWord(rest, word);
    if (rest.starts_with(u':')) {
        request.Target = word;
    } else {
        request.Server = word;
        SplitWord(rest, request.Target);
    }
    request.Message = WithoutFirstChar(rest);
}

} // namespace

TExternalRequest ParseExternalRequest(std::u16string_view text)
{
    // Cuts the text at the first NUL; without one, find returns npos and the whole text is kept.
    WideString rest(text.substr(0, text.find(u'\0')));
    WideString word;
    SplitWord(rest, word);
    TExternalRequest request;
    request.Command = CommandOf(word);
    if (IsSendCommand(request.Command))
        ParseSendArguments(std::move(rest), request);
    return request;
}

bool IsSendCommand(TExternalCommand command)
{
    // Derived from SayKind, so the two cannot disagree on which commands send.
    return SayKind(command) >= 0;
}

int SayKind(TExternalCommand command)
{
    switch (command) {
    case TExternalCommand::ecSendPrivMessage:
        return 0;
    case TExternalCommand::ecSendNotice:
        return 1;
    case TExternalCommand::ecSendAction:
        return 2;
    default:
        return -1;
    }
}

// An empty frame matches no mark and comes out as a request with empty text.
TInstanceFrame DecodeInstanceFrame(std::string_view frame)
{
    if (frame.starts_with(HandOverMark))
        return {TInstanceFrameKind::ifHandOver, std::string(frame.substr(1))};
    if (frame.starts_with(ReportMark))
        return {TInstanceFrameKind::ifReportedRequest, std::string(frame.substr(1))};
    return {TInstanceFrameKind::ifRequest, std::string(frame)};
}

std::string EncodeRequestFrame(std::u16string_view request)
{
    return WideToUtf8(request) + InstanceFrameEnd;
}

std::string EncodeReportedRequestFrame(std::u16string_view request)
{
    return ReportMark + WideToUtf8(request) + InstanceFrameEnd;
}

WideString ExternalSendReply(TExternalSendResult result, std::u16string_view server, std::u16string_view target)
{
    // Makes a single digit, esNoTarget giving "5", so the result values must stay within 0 to 9.
    const auto code = static_cast<char16_t>(u'0' + static_cast<int>(result));
    const WideString where = server.empty() ? WideString(u"アクティブなサーバー") : WideString(server);
    switch (result) {
    case TExternalSendResult::esSent:
        return WideString(1, code);
    case TExternalSendResult::esNoServer:
        if (server.empty())
            return WideString(1, code) + u" アクティブなサーバーに接続していません。";
        return WideString(1, code) + u" " + where + u" という設定がないか、接続していません。";
    case TExternalSendResult::esNoTarget:
        break;
    }
    if (target.empty())
        return WideString(1, code) + u" " + where + u" の画面に送り先のチャンネルや相手がいません。";
    return WideString(1, code) + u" " + where + u" に " + WideString(target) +
           u" という参加中のチャンネルや既知のユーザーはいません。";
}

std::string EncodeHandOverFrame(std::string_view executablePath)
{
    return HandOverMark + std::string(executablePath) + InstanceFrameEnd;
}

} // namespace ombrel
