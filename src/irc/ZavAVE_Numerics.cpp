// Numeric replies: registration and server limits, WHOIS, channel names, topics and modes, nick
// collisions; everything else goes on as numbered messages.
#include "irc/ZavAVE.h"
#include "irc/ZavAVELine.h"
#include "irc/ZavAVEText.h"

namespace ombrel {

namespace {

// A reported mode text ("+ntjlk 3:5 20 key") reduced to the letters the mode object reads, each with its
// own argument ("+ntlk 20 key"): other letters would shift the arguments.
WideString ModelledModes(const TIRCServerSupport& support, std::u16string_view letters, std::u16string_view rest)
{
    // The result has a single plus in front, and signs in the input are skipped.
    WideString kept = u"+";
    WideString arguments;
    for (char16_t letter : letters) {
        if (letter == u'+' || letter == u'-') {
            continue;
        }
        TChannelModeKind kind = support.KindOf(letter);
        // An argument is consumed even when its letter is then dropped; otherwise the limit or the
        // key would pick up a word belonging to another mode.
        bool takes = kind == TChannelModeKind::cmkList || kind == TChannelModeKind::cmkParam ||
                     kind == TChannelModeKind::cmkSetParam;
        std::u16string_view argument = takes ? NextParamView(rest) : std::u16string_view();
        if (letter == u'k' || letter == u'l') {
            kept += letter;
            // Arguments are appended in the order of the kept letters, which is how SetText hands
            // them out again.
            arguments.append(u" ").append(argument);
        } else if (kind == TChannelModeKind::cmkFlag || kind == TChannelModeKind::cmkUnknown) {
            kept += letter;
        }
    }
    return kept + arguments;
}

} // namespace

// One row of the dispatch table: an inclusive range of numerics and the method that handles it.
struct TIRCSend::TNumericEntry {
    int Low;
    int High;
    THandler Handler;
};

// Takes the first row whose range holds the number. The ranges do not overlap, so their order is
// free; a new row inside an existing range would have to come before it. A number outside them
// all, such as 430, is only logged.
void TIRCSend::HandleNumeric(TIRCLine& line, int numeric)
{
    static constexpr TNumericEntry Numerics[] = {
        {1, 1, &TIRCSend::NumericWelcome},         {2, 4, &TIRCSend::NumericInfo},
        {5, 5, &TIRCSend::NumericISupport},        {250, 255, &TIRCSend::NumericInfo},
        {311, 311, &TIRCSend::NumericWhoisUser},   {314, 314, &TIRCSend::NumericWhoisUser},
        {312, 312, &TIRCSend::NumericWhoisServer}, {313, 313, &TIRCSend::NumericWhoisOperator},
        {315, 315, &TIRCSend::NumericWhoisEnd},    {318, 318, &TIRCSend::NumericWhoisEnd},
        {317, 317, &TIRCSend::NumericWhoisIdle},   {319, 319, &TIRCSend::NumericWhoisChannels},
        {324, 324, &TIRCSend::NumericChannelMode}, {331, 331, &TIRCSend::NumericNoTopic},
        {332, 332, &TIRCSend::NumericTopic},       {341, 341, &TIRCSend::NumericInviting},
        {353, 353, &TIRCSend::NumericNames},       {366, 366, &TIRCSend::NumericEndOfNames},
        {372, 372, &TIRCSend::NumericMotd},        {375, 376, &TIRCSend::NumericMotd},
        {401, 429, &TIRCSend::NumericErrorReply},  {437, 502, &TIRCSend::NumericErrorReply},
        {431, 431, &TIRCSend::NumericNickMissing}, {432, 433, &TIRCSend::NumericNickCollision},
        {434, 436, &TIRCSend::NumericNickMissing}, {900, 908, &TIRCSend::NumericSasl},
    };
    for (const TNumericEntry& entry : Numerics) {
        if (numeric >= entry.Low && numeric <= entry.High) {
            (this->*entry.Handler)(line);
            return;
        }
    }
    IRCDebugLog("UNPACKED COMMAND:" + std::string(line.Raw));
}

void TIRCSend::NumericWelcome(TIRCLine& line)
{
    // The first parameter is the nick the server registered, which may differ from the one asked
    // for, so it replaces ours.
    Nick = ToHostBytes(line.NextParam());
    FCaps.Abandon(); // registered: a server that ignored CAP altogether
    if (FReceiver) {
        FReceiver->Outgoing.EndLogin();
    }
    // A new welcome is a new server, or a bouncer's new link to one: its 005 lines follow.
    FSupport = TIRCServerSupport();
    if (OnServerMessage) {
        OnServerMessage(this, 1, line.RestText());
    }
}

void TIRCSend::NumericInfo(TIRCLine& line)
{
    // Numeric replies begin with the nick they are addressed to. It is dropped here, as in most
    // handlers below, before the useful parameters are read.
    line.NextParam();
    if (OnServerMessage) {
        OnServerMessage(this, line.Numeric, line.RestText());
    }
}

void TIRCSend::NumericISupport(TIRCLine& line)
{
    // This call also consumes the leading nick, so the loop starts at the first token. Reading the
    // nick again here would lose a token.
    NumericInfo(line);
    while (!line.Rest.empty()) {
        std::u16string_view token = line.NextParam();
        std::size_t equals = token.find(u'=');
        // With no equals sign, find gives npos and substr keeps the whole token as the key, with
        // an empty value. "NICKLEN=30" splits into NICKLEN and 30.
        std::u16string_view key = token.substr(0, equals);
        std::u16string_view value =
            equals == std::u16string_view::npos ? std::u16string_view() : token.substr(equals + 1);
        if (key == u"MODES") {
            // This limit decides how SendDifferences and SendModeBatches split their MODE lines. A
            // value that is not a number gives 3.
            MaxModes = ParseIntDef(value, 3);
        } else if (key == u"NICKLEN") {
            NickLen = ParseIntDef(value, 9);
        } else if (key == u"TOPICLEN") {
            TopicLen = ParseIntDef(value, 127);
        } else {
            FSupport.ReadToken(key, value);
        }
    }
}

void TIRCSend::NumericWhoisUser(TIRCLine& line)
{
    line.NextParam();
    WideString nick = line.NextParamText();
    WideString user = line.NextParamText();
    WideString host = line.NextParamText();
    // Skips the filler parameter that stands between the host and the real name.
    line.NextParam();
    WideString realName = line.NextParamText();
    // A WHOIS reply about ourselves shows the user and host the server sees for us, so they are
    // remembered.
    if (ToHostBytes(nick) == Nick) {
        RememberOwnAddress(user, host);
    }
    if (OnServerMessage) {
        OnServerMessage(this, line.Numeric, nick + u" " + nick + u"!" + user + u"@" + host + u" " + realName);
    }
}

void TIRCSend::NumericWhoisServer(TIRCLine& line)
{
    line.NextParam();
    WideString nick = line.NextParamText();
    WideString server = line.NextParamText();
    WideString info = line.NextParamText();
    if (OnServerMessage) {
        OnServerMessage(this, 312, nick + u" " + server + u" " + info);
    }
}

void TIRCSend::NumericWhoisOperator(TIRCLine& line)
{
    line.NextParam();
    WideString nick = line.NextParamText();
    WideString text = line.NextParamText();
    if (OnServerMessage) {
        OnServerMessage(this, 313, nick + u" " + text);
    }
}

void TIRCSend::NumericWhoisEnd(TIRCLine& line)
{
    line.NextParam();
    WideString nick = line.NextParamText();
    if (OnServerMessage) {
        // Serves both 315 and 318, so the numeric is passed on for the listener to tell them
        // apart.
        OnServerMessage(this, line.Numeric, nick);
    }
}

void TIRCSend::NumericWhoisIdle(TIRCLine& line)
{
    line.NextParam();
    WideString nick = line.NextParamText();
    WideString seconds = line.NextParamText();
    WideString signOn = line.NextParamText();
    if (OnServerMessage) {
        OnServerMessage(this, 317, nick + u" is " + seconds + u" seconds idle, Logged on at " + signOn);
    }
}

void TIRCSend::NumericWhoisChannels(TIRCLine& line)
{
    if (!OnWhoisChannels) {
        return;
    }
    // Each channel name may be in a code page of its own, so the names come from the raw bytes.
    std::string_view raw = line.Raw;
    // A leading colon belongs to the sender's prefix. It is removed first so that the next colon
    // found is the one opening the list: ":srv 319 me bob :#a @#b" leaves "#a @#b".
    if (!raw.empty() && raw.front() == ':') {
        raw.remove_prefix(1);
    }
    std::size_t colon = raw.find(':');
    // With no second colon nothing remains, and the listener gets an empty list.
    raw.remove_prefix(colon == std::string_view::npos ? raw.size() : colon + 1);
    TIRCWhoisChannelList channels;
    while (!raw.empty()) {
        std::size_t space = raw.find(' ');
        std::string_view word = raw.substr(0, space);
        raw.remove_prefix(space == std::string_view::npos ? raw.size() : space + 1);
        // Repeated or trailing spaces give empty words, which are not channels.
        if (!word.empty()) {
            channels.AddRaw(word);
        }
    }
    OnWhoisChannels(this, &channels);
}

void TIRCSend::NumericChannelMode(TIRCLine& line)
{
    line.NextParam();
    TIRCChannel* channel = Channels()->Find(line.NextParam());
    if (channel == nullptr || channel->Mode() == nullptr) {
        return;
    }
    // The letters come with their arguments as further parameters; the model keeps the flags, the
    // limit and the key. What the server reports is stored, not sent back.
    WideString text = ModelledModes(FSupport, line.NextParam(), line.Rest);
    TIRCChannelMode& mode = *channel->Mode();
    bool wasActive = mode.Active();
    // While the mode is inactive, Assign, called by SetText, copies the values instead of sending
    // them. Left active on a connected channel, the report would be answered with a MODE line and
    // never stored here. The earlier state is put back afterwards.
    mode.SetActive(false);
    mode.SetText(text);
    mode.SetActive(wasActive);
}

void TIRCSend::NumericNoTopic(TIRCLine& line)
{
    line.NextParam();
    if (TIRCChannel* channel = Channels()->Find(line.NextParam()); channel != nullptr) {
        // The topic is cleared without calling OnTopic, unlike in NumericTopic.
        channel->StoreTopic(WideString());
    }
}

void TIRCSend::NumericTopic(TIRCLine& line)
{
    line.NextParam();
    if (TIRCChannel* channel = Channels()->Find(line.NextParam()); channel != nullptr) {
        channel->StoreTopic(line.NextParamText());
        // Told with no user, so that the topic a join brings shows at once but is no event line.
        if (OnTopic) {
            OnTopic(this, nullptr, channel, channel->Topic());
        }
    }
}

void TIRCSend::NumericInviting(TIRCLine& line)
{
    line.NextParam();
    if (!OnInviting) {
        return;
    }
    WideString nick = line.NextParamText();
    WideString channel = line.NextParamText();
    // The reply names the nick before the channel, while the event takes the channel first.
    OnInviting(this, channel, nick, line.LineCodePage);
}

void TIRCSend::NumericNames(TIRCLine& line)
{
    line.NextParam();
    // The second parameter skipped is the symbol for the kind of channel, which comes before its
    // name.
    line.NextParam();
    TIRCChannel* channel = Channels()->Find(line.NextParam());
    if (channel == nullptr) {
        return;
    }
    AnsiString names = ToHostBytes(line.NextParam());
    // The same names feed the channel's member list and the engine's user list; FSupport goes
    // along so both read status prefixes by this server's rules.
    channel->Members.AddNames(names, FSupport);
    Users()->AddNames(names, FSupport);
}

// Closes the run of name replies. For a channel being probed after a reconnect it also settles
// whether the join counts, judging by the members that NumericNames has added before.
void TIRCSend::NumericEndOfNames(TIRCLine& line)
{
    line.NextParam();
    TIRCChannel* channel = Channels()->Find(line.NextParam());
    if (channel == nullptr) {
        return;
    }
    if (channel->RejoinState == rjProbeCodePage) {
        if (channel->Members.Count() <= 1) {
            // Alone in a new channel: the server did not know the name spelt in this code page.
            channel->Part(u"No member");
            return;
        }
        // Somebody else is there, so the probe has found the channel. The state is cleared first,
        // so a later end of names does not complete the join again. The MODE request brings a 324,
        // which NumericChannelMode stores.
        channel->RejoinState = rjNone;
        channel->SetConnected(true);
        SendText(u"MODE " + channel->Name(), line.LineCodePage);
        if (OnJoinChannel) {
            OnJoinChannel(this, channel);
        }
    }
    if (channel->OnMembersUpdate) {
        channel->OnMembersUpdate(channel, TIRCMemberChangeType::mctNames);
    }
}

void TIRCSend::NumericMotd(TIRCLine& line)
{
    line.NextParam();
    WideString text = line.NextParamText();
    if (OnServerMessage) {
        OnServerMessage(this, line.Numeric, text);
    }
}

void TIRCSend::NumericErrorReply(TIRCLine& line)
{
    // A server without CAP: the registration goes on with NICK and USER, and the user is not troubled.
    if (FCaps.Negotiating() && (line.Numeric == 421 || line.Numeric == 451) &&
        line.Rest.find(u"CAP") != std::u16string_view::npos) {
        // Waiting on would stall the login, since a server that rejects CAP will not finish the
        // negotiation.
        FCaps.Abandon();
        return;
    }
    if (OnErrorReply) {
        OnErrorReply(this, line.Numeric, WideString(line.Rest));
    }
}

void TIRCSend::NickFailure(const TIRCLine& line)
{
    // The code and reason are set before the receiver stops, so they are in place for whatever
    // reacts to the disconnect.
    DisconnectCode = dcNickFailure;
    DisconnectReason = u"NickName Failure(" + line.Text + u")";
    StopReceiver();
}

// The listener gets the rejected nick and may change it in place. If "bob" becomes "bob_", the new
// nick is sent; if it stays "bob", the connection ends when StopOnNickFailure is set, and
// otherwise nothing is retried. The error event follows in either case.
void TIRCSend::NumericNickCollision(TIRCLine& line)
{
    line.NextParam();
    WideString rejected = line.NextParamText();
    if (line.Numeric == 432 && OnServerMessage) {
        OnServerMessage(this, 1, WideString(line.Rest));
    }
    WideString newNick = rejected;
    if (OnNickNameInUse) {
        OnNickNameInUse(this, newNick);
    }
    if (newNick != rejected) {
        SetNick(ToHostBytes(newNick));
    } else if (StopOnNickFailure) {
        NickFailure(line);
    }
    if (OnErrorReply) {
        OnErrorReply(this, line.Numeric, WideString(line.Rest));
    }
}

// No rejected nick is read from these replies, so the listener starts from an empty string and
// must fill it in. Leaving it empty ends the connection. Without a listener or StopOnNickFailure,
// the reply is only shown.
void TIRCSend::NumericNickMissing(TIRCLine& line)
{
    if (OnServerMessage) {
        OnServerMessage(this, 1, WideString(line.Rest));
    }
    if (!StopOnNickFailure || !OnNickNameInUse) {
        return;
    }
    WideString newNick;
    OnNickNameInUse(this, newNick);
    if (!newNick.empty()) {
        SetNick(ToHostBytes(newNick));
    } else {
        NickFailure(line);
    }
}

} // namespace ombrel
