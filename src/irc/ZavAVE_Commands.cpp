// Outgoing commands of the engine that are not tied to a known destination, and macro command lines.
#include "irc/ZavAVE.h"
#include "irc/ZavAVEText.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

namespace ombrel {

void TIRCSend::SetNick(const AnsiString& nick)
{
    if (Connected()) {
        SendLine("NICK " + nick);
    } else {
        Nick = nick;
    }
}

void TIRCSend::Join(const WideString& channel, int codePage, const WideString& key)
{
    if (!Connected()) {
        return;
    }
    if (codePage <= 0 && CodePages().Count() > 1) {
        // Try the first code page; if the name lands in an empty channel the others are tried in turn.
        codePage = CodePages().Items(0);
        Channels()->FindOrAdd(channel, codePage)->RejoinState = rjProbeCodePage;
    } else if (codePage <= 0 || codePage == cpASCII) {
        codePage = DefaultCodePage();
    }
    SendText(u"JOIN " + channel + TrimRight(u" " + key), codePage);
}

void TIRCSend::PrivMsg(const WideString& dest, const WideString& text)
{
    SendText(u"Privmsg " + dest + u" :" + text, DefaultCodePage());
}

void TIRCSend::Notice(const WideString& dest, const WideString& text)
{
    SendText(u"Notice " + dest + u" :" + text, DefaultCodePage());
}

void TIRCSend::Quit(const WideString& message)
{
    if (!Connected()) {
        return;
    }
    DisconnectCode = dcQuitSent;
    DisconnectReason = message;
    if (!Receiver()->Writable) {
        // Still connecting: nothing can be sent yet, so the attempt itself is given up.
        StopReceiver();
        return;
    }
    SendText(u"QUIT :" + message, DefaultCodePage());
}

void TIRCSend::SendCommand(const WideString& line, bool echo)
{
    if (!Connected()) {
        return;
    }
    std::u16string_view rest = line;
    std::u16string_view command = SplitWordView(rest);
    bool isPrivMsg = SameText(command, u"PRIVMSG");
    if (!isPrivMsg && !SameText(command, u"NOTICE")) {
        SendLine(ToHostBytes(command) + " " + ToHostBytes(rest));
        return;
    }
    WideString dest(SplitWordView(rest));
    if (ToHostBytes(dest) == Nick || rest.empty()) {
        return;
    }
    if (rest.front() == u':') {
        rest.remove_prefix(1);
    }
    WideString text(rest);
    TIRCCustomDest* destination = Channels()->Find(dest);
    if (destination == nullptr) {
        destination = Users()->FindItem(ToHostBytes(dest));
    }
    if (destination != nullptr) {
        isPrivMsg ? destination->PrivMsg(text) : destination->Notice(text);
    } else {
        isPrivMsg ? PrivMsg(dest, text) : Notice(dest, text);
    }
    if (echo) {
        int codePage = destination != nullptr ? destination->AsciiCode : DefaultCodePage();
        HandleMessage(isPrivMsg, Users()->FindItem(Nick), FromHostBytes(Nick), dest, text, codePage);
    }
}

} // namespace ombrel
