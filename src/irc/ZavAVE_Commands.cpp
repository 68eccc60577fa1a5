// Outgoing commands of the engine that are not tied to a known destination, and macro command lines.
#include "irc/ZavAVE.h"
#include "irc/ZavAVESplit.h"
#include "irc/ZavAVEText.h"
#include "text/CodePages.h"
#include "text/TextHelpers.h"

namespace ombrel {

// While connected this only asks the server and leaves Nick as it is, since a server may refuse
// the name. Otherwise the name is stored, and Register sends it with the next connection.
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
        // No page was named and there are no others to probe, or ASCII was named, which cannot
        // carry other letters: the first configured page is used, or UTF-8 when none is
        // configured.
        codePage = DefaultCodePage();
    } else {
        KeepJoinCodePage(channel, codePage);
    }
    // Trimming the blank together with the key leaves nothing behind the channel name when the key
    // is empty.
    SendText(u"JOIN " + channel + TrimRight(u" " + key), codePage);
}

// Records the page asked for on the channel's entry, creating the entry if needed, before the JOIN
// goes out.
void TIRCSend::KeepJoinCodePage(const WideString& channel, int codePage)
{
    if (!Connected() || codePage <= 0 || codePage == cpASCII) {
        return;
    }
    TIRCChannel* joining = Channels()->FindOrAdd(channel, codePage);
    // A channel already joined keeps the page it is using; only an entry not yet joined takes the
    // new one.
    if (!joining->Connected()) {
        joining->AsciiCode = codePage;
    }
}

void TIRCSend::PrivMsg(const WideString& dest, const WideString& text)
{
    // The head sent with each piece must match the one MessagePieces measures, or the room it
    // works out for the text is wrong.
    for (const WideString& piece : MessagePieces(u"Privmsg", dest, text)) {
        SendText(u"Privmsg " + dest + u" :" + piece, DefaultCodePage());
    }
}

void TIRCSend::Notice(const WideString& dest, const WideString& text)
{
    for (const WideString& piece : MessagePieces(u"Notice", dest, text)) {
        SendText(u"Notice " + dest + u" :" + piece, DefaultCodePage());
    }
}

std::vector<WideString> TIRCSend::MessagePieces(std::u16string_view command, const WideString& dest,
                                                const WideString& text) const
{
    // A CTCP message stays whole: a cut would separate its opening U+0001 from the closing one.
    if (text.starts_with(u'\x01')) {
        return {text};
    }
    const int codePage = DefaultCodePage();
    const WideString head = WideString(command) + u" " + dest + u" :";
    // The room also allows for the sender's address, which the server puts in front when it relays
    // the line to others.
    return SplitToFit(text, codePage, MessageRoom(head, u"", codePage, RelayPrefixLength()));
}

int TIRCSend::CodePageCarrying(std::u16string_view text, int preferred) const
{
    if (CarriesText(preferred, text)) {
        return preferred;
    }
    if (FCodePages) {
        // The search goes on from the place after the preferred page, so with pages A, B, C and B
        // preferred, B and then C are tried, but not A. UTF-8 is the last resort, taken without a
        // test.
        for (int i = FCodePages->IndexOf(preferred) + 1; i < FCodePages->Count(); ++i) {
            if (CarriesText(FCodePages->Items(i), text)) {
                return FCodePages->Items(i);
            }
        }
    }
    return cpUTF8;
}

// Stores our own user name and host on our entry in the user list, where RelayPrefixLength reads
// them. Nothing is stored if either part is empty or there is no user list.
void TIRCSend::RememberOwnAddress(std::u16string_view user, std::u16string_view host)
{
    TIRCUser* self = Users() != nullptr && !user.empty() && !host.empty() ? Users()->Add(Nick, "", u"") : nullptr;
    if (self != nullptr) {
        self->UserName = ToHostBytes(user);
        self->SetHost(host);
    }
}

// Counts the bytes a server adds when relaying our lines: nick "bob", user "b" and host "h.net"
// give 3 + 1 + 5 + 4 = 13. Until our address is known, a fixed length stands in.
std::size_t TIRCSend::RelayPrefixLength() const
{
    const TIRCUser* self = Users() != nullptr ? Users()->FindItem(Nick) : nullptr;
    if (self == nullptr || self->UserName.empty() || self->Host().empty()) {
        return UnknownRelayPrefixLength;
    }
    // ":" nick "!" user "@" host " "; the host is ASCII in practice, UTF-8 bytes are the safe count.
    return Nick.size() + self->UserName.size() + WideToUtf8(self->Host()).size() + 4;
}

void TIRCSend::Quit(const WideString& message)
{
    if (!Connected()) {
        return;
    }
    // Set before anything is sent, because SocketErrorStep fills in its own code only while this
    // is dcNone; the link closing after the QUIT then still counts as a quit.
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
    // A message to our own nick or one without text is dropped without an echo.
    if (ToHostBytes(dest) == Nick || rest.empty()) {
        return;
    }
    if (rest.front() == u':') {
        rest.remove_prefix(1);
    }
    WideString text(rest);
    // Channels are searched first, then users. A known destination splits and sends with its own
    // methods, while an unknown one goes through the engine's, in the default code page.
    TIRCCustomDest* destination = Channels()->Find(dest);
    if (destination == nullptr) {
        destination = Users()->FindItem(ToHostBytes(dest));
    }
    const TIRCMessageKind kind = isPrivMsg ? TIRCMessageKind::PrivMsg : TIRCMessageKind::Notice;
    // The text is split here, before sending, so that the echo below can show the same pieces that
    // go out.
    const std::vector<WideString> pieces =
        destination != nullptr ? destination->MessagePieces(kind, text) : MessagePieces(command, dest, text);
    // Each piece is echoed as its own line, as it arrives at the others.
    for (const WideString& piece : pieces) {
        if (destination != nullptr) {
            isPrivMsg ? destination->PrivMsg(piece) : destination->Notice(piece);
        } else {
            isPrivMsg ? PrivMsg(dest, piece) : Notice(dest, piece);
        }
        if (echo) {
            int codePage = destination != nullptr ? destination->AsciiCode : DefaultCodePage();
            // The echo takes the path of a received message with ourselves as the sender, read in
            // the code page of the destination.
            HandleMessage(isPrivMsg, Users()->FindItem(Nick), FromHostBytes(Nick), dest, piece, codePage);
        }
    }
}

} // namespace ombrel
