/*
 * Decides whether typed text is sent as a message or run as a command, and runs the commands.
 * SayTyped picks the path by mode. On the command path the text is taken line by line, the first
 * word is looked up in a table, the arguments are split by that row's shape, and the row's handler
 * acts on the session. Unknown words, missing arguments and a missing connection are reported
 * before a handler starts, so handlers rely on a connected session and on the arguments their
 * shape promises. The asking path searches the same table without running anything.
 */
#include "sessions/SlashCommands.h"

#include "sessions/TOmbrelChatServer.h"
#include "settings/IniFile.h"
#include "text/TextHelpers.h"

#include <array>

namespace ombrel {

namespace {

constexpr std::u16string_view NotConnectedText = u"サーバーに接続していないので送れません。";
constexpr std::u16string_view NoChannelText = u"チャンネルを表示していないので送れません。";
constexpr std::u16string_view NoTargetText = u"このウィンドウでは発言できません。";

// Filled by ReadArgs. Word stays empty for the asText and asNeedText shapes, so a handler on such
// a row must read Rest alone.
struct TSlashArgs {
    WideString Word; // the first word, for the rows that take one
    WideString Rest; // the rest of the line after it
};

using TSlashHandler = void (*)(TOmbrelChatServer& session, const TSlashArgs& args);

// How a row reads the text after its command word.
enum class TArgShape : std::uint8_t {
    asText,     // Rest only, may be empty
    asNeedText, // Rest only, not empty
    asWord,     // Word required, Rest may be empty
    asWordText, // Word and Rest required
};

struct TSlashCommand {
    std::u16string_view Word;
    TArgShape Shape;
    std::u16string_view Usage;
    TSlashHandler Handler;
};

TIRCChannel* FindChannel(const TOmbrelChatServer& session, const WideString& name)
{
    return session.IRC().Channels() != nullptr ? session.IRC().Channels()->Find(name) : nullptr;
}

// A message to a destination that may have no view: shown where the user is, kept out of the logs.
void SendMessageTo(TOmbrelChatServer& session, int kind, const WideString& target, const WideString& text)
{
    TIRCCustomDest* dest = FindChannel(session, target);
    if (dest == nullptr) {
        dest = session.FindUser(target);
    }
    // Say is used only when the destination has a view to show the line in. Otherwise the text
    // goes out directly and ShowInfo echoes it below, so the user still sees what was sent.
    if (dest != nullptr && TOmbrelChatServer::ViewOf(dest) != nullptr) {
        session.Say(kind, target, text);
        return;
    }
    if (dest != nullptr) {
        kind == skNotice ? dest->Notice(text) : dest->PrivMsg(text);
    } else {
        kind == skNotice ? session.IRC().Notice(target, text) : session.IRC().PrivMsg(target, text);
    }
    session.ShowInfo((kind == skNotice ? u"-> -" + target + u"- " : u"-> *" + target + u"* ") + text);
}

// Rest when it starts with a channel name (the name is taken off it), else the channel on screen.
WideString ChannelArgument(const TOmbrelChatServer& session, WideString& rest)
{
    // With Rest "#a bye" this returns "#a" and leaves "bye" for the caller; with "bye" Rest stays
    // whole and the channel on screen is used, which may be an empty name. Callers therefore pass
    // the result to NeedChannel.
    if (IsChannelName(rest)) {
        WideString channel;
        SplitWord(rest, channel);
        return channel;
    }
    return session.ActiveChannelName();
}

bool NeedChannel(TOmbrelChatServer& session, const WideString& channel)
{
    if (channel.empty()) {
        session.ShowInfo(WideString(NoChannelText));
    }
    return !channel.empty();
}

void CmdMe(TOmbrelChatServer& session, const TSlashArgs& args)
{
    if (session.ActiveDest() == nullptr) {
        session.ShowInfo(WideString(NoTargetText));
        return;
    }
    session.Say(skAction, session.ActiveTarget(), args.Rest);
}

void CmdMsg(TOmbrelChatServer& session, const TSlashArgs& args)
{
    SendMessageTo(session, skPrivMsg, args.Word, args.Rest);
}

void CmdNotice(TOmbrelChatServer& session, const TSlashArgs& args)
{
    SendMessageTo(session, skNotice, args.Word, args.Rest);
}

void CmdQuery(TOmbrelChatServer& session, const TSlashArgs& args)
{
    // Opening the query first adds an unknown nickname to the user list and gives it a view, so
    // the text that follows has a destination to be shown in.
    session.OpenQuery(args.Word);
    if (!args.Rest.empty()) {
        session.Say(skPrivMsg, args.Word, args.Rest);
    }
}

void CmdJoin(TOmbrelChatServer& session, const TSlashArgs& args)
{
    // A bare word gets a "#", so "/join foo" joins "#foo", while a word that already is a channel
    // name is passed unchanged.
    session.Join(IsChannelName(args.Word) ? args.Word : u"#" + args.Word, 0, Trim(args.Rest));
}

void CmdPart(TOmbrelChatServer& session, const TSlashArgs& args)
{
    WideString rest = args.Rest;
    WideString channel = ChannelArgument(session, rest);
    if (NeedChannel(session, channel)) {
        session.PartChannel(channel, rest);
    }
}

void CmdNick(TOmbrelChatServer& session, const TSlashArgs& args)
{
    session.SetNick(args.Word);
}

// Without a text the server is asked for the topic.
void CmdTopic(TOmbrelChatServer& session, const TSlashArgs& args)
{
    WideString rest = args.Rest;
    WideString channel = ChannelArgument(session, rest);
    if (!NeedChannel(session, channel)) {
        return;
    }
    TIRCChannel* found = FindChannel(session, channel);
    // An empty text must not reach SetTopic, because here it means a question. A channel the
    // engine does not know has no object to call, so its TOPIC line is sent raw, with " :" so that
    // the topic may contain spaces.
    if (rest.empty() || found == nullptr) {
        session.IRC().SendText(u"TOPIC " + channel + (rest.empty() ? WideString() : u" :" + rest),
                               session.IRC().DefaultCodePage());
        return;
    }
    found->SetTopic(rest);
}

void CmdKick(TOmbrelChatServer& session, const TSlashArgs& args)
{
    WideString nick = args.Word;
    WideString rest = args.Rest;
    WideString channel = session.ActiveChannelName();
    // For "/kick #a bob spam" Word is "#a", so it becomes the channel, "bob" is taken off Rest as
    // the nickname and "spam" stays as the reason. For "/kick bob spam" the channel on screen is
    // kept.
    if (IsChannelName(nick)) {
        channel = nick;
        SplitWord(rest, nick);
    }
    // The row's shape guarantees only one word, so "/kick #a" gets this far without a nickname and
    // has to be caught here.
    if (nick.empty()) {
        session.ShowInfo(u"使い方: /kick [チャンネル] ニックネーム [理由]");
        return;
    }
    if (NeedChannel(session, channel)) {
        session.Kick(channel, nick, rest);
    }
}

void CmdInvite(TOmbrelChatServer& session, const TSlashArgs& args)
{
    WideString rest = args.Rest;
    WideString channel = ChannelArgument(session, rest);
    if (NeedChannel(session, channel)) {
        session.Invite(args.Word, channel);
    }
}

// "+o bob" applies to the channel on screen.
void CmdMode(TOmbrelChatServer& session, const TSlashArgs& args)
{
    WideString rest = args.Rest;
    WideString target;
    // front() needs a non-empty Rest, which the row's asNeedText shape guarantees. RunCommandLine
    // has also removed leading spaces, so a sign is seen here even after "/mode   +o bob".
    if (rest.front() == u'+' || rest.front() == u'-') {
        target = session.ActiveChannelName();
        if (!NeedChannel(session, target)) {
            return;
        }
    } else {
        SplitWord(rest, target);
    }
    if (TIRCChannel* channel = FindChannel(session, target)) {
        channel->SendCommand(u"MODE", rest);
        return;
    }
    // When only a target was typed Rest is empty by now; TrimRight then removes the separating
    // space, so "/mode bob" sends "MODE bob".
    session.IRC().SendText(TrimRight(u"MODE " + target + u" " + rest), session.IRC().DefaultCodePage());
}

void CmdWhois(TOmbrelChatServer& session, const TSlashArgs& args)
{
    session.Whois(args.Word);
}

void CmdAway(TOmbrelChatServer& session, const TSlashArgs& args)
{
    // In the IRC protocol AWAY without a parameter ends the away state, so an empty text sends the
    // bare word and not an empty reason.
    session.IRC().SendText(args.Rest.empty() ? WideString(u"AWAY") : u"AWAY :" + args.Rest,
                           session.IRC().DefaultCodePage());
}

void CmdQuit(TOmbrelChatServer& session, const TSlashArgs& args)
{
    session.Quit(args.Rest);
}

void CmdCtcp(TOmbrelChatServer& session, const TSlashArgs& args)
{
    WideString params = args.Rest;
    WideString command;
    SplitWord(params, command);
    // Only ASCII letters are raised, so "ping" goes out as "PING" whatever the locale.
    for (char16_t& c : command) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - u'a' + u'A');
        }
    }
    session.SendCTCP(args.Word, command, params);
}

void CmdQuote(TOmbrelChatServer& session, const TSlashArgs& args)
{
    session.IRC().SendCommand(args.Rest, false);
}

void CmdNickServ(TOmbrelChatServer& session, const TSlashArgs& args)
{
    SendMessageTo(session, skPrivMsg, u"NickServ", args.Rest);
}

void CmdChanServ(TOmbrelChatServer& session, const TSlashArgs& args)
{
    SendMessageTo(session, skPrivMsg, u"ChanServ", args.Rest);
}

using enum TArgShape;

// The size has to equal the number of rows. A larger one would add a row with an empty Word and a
// null Handler, and FindCommand is also called with an empty word for ordinary lines. Aliases such
// as "j" and "raw" are rows of their own that share a handler.
constexpr std::array<TSlashCommand, 22> SlashCommandTable{{
    {u"me", asNeedText, u"/me 動作", CmdMe},
    {u"msg", asWordText, u"/msg 宛先 本文", CmdMsg},
    {u"notice", asWordText, u"/notice 宛先 本文", CmdNotice},
    {u"query", asWord, u"/query ニックネーム [本文]", CmdQuery},
    {u"join", asWord, u"/join チャンネル [キー]", CmdJoin},
    {u"j", asWord, u"/j チャンネル [キー]", CmdJoin},
    {u"part", asText, u"/part [チャンネル] [理由]", CmdPart},
    {u"nick", asWord, u"/nick ニックネーム", CmdNick},
    {u"topic", asText, u"/topic [チャンネル] [トピック]", CmdTopic},
    {u"kick", asWord, u"/kick [チャンネル] ニックネーム [理由]", CmdKick},
    {u"invite", asWord, u"/invite ニックネーム [チャンネル]", CmdInvite},
    {u"mode", asNeedText, u"/mode [宛先] モード [引数]", CmdMode},
    {u"whois", asWord, u"/whois ニックネーム", CmdWhois},
    {u"away", asText, u"/away [理由]", CmdAway},
    {u"quit", asText, u"/quit [メッセージ]", CmdQuit},
    {u"ctcp", asWordText, u"/ctcp ニックネーム コマンド [引数]", CmdCtcp},
    {u"quote", asNeedText, u"/quote IRCコマンド", CmdQuote},
    {u"raw", asNeedText, u"/raw IRCコマンド", CmdQuote},
    {u"nickserv", asNeedText, u"/nickserv コマンド", CmdNickServ},
    {u"ns", asNeedText, u"/ns コマンド", CmdNickServ},
    {u"chanserv", asNeedText, u"/chanserv コマンド", CmdChanServ},
    {u"cs", asNeedText, u"/cs コマンド", CmdChanServ},
}};

const TSlashCommand* FindCommand(std::u16string_view word)
{
    for (const TSlashCommand& command : SlashCommandTable) {
        if (SameText(command.Word, word)) {
            return &command;
        }
    }
    return nullptr;
}

// The command word of a line "/word ...", empty for "//..." and lines without a leading "/".
std::u16string_view CommandWord(std::u16string_view line)
{
    // A lone "/" is too short to name a command, and "/ hi" yields an empty word because the space
    // follows at once; both are then treated as text. The result is a view into the caller's line
    // and must not outlive it.
    if (line.size() < 2 || line[0] != u'/' || line[1] == u'/') {
        return {};
    }
    line.remove_prefix(1);
    return line.substr(0, line.find(u' '));
}

// Splits the arguments by the row's shape; false when what the shape needs is missing.
bool ReadArgs(TArgShape shape, WideString rest, TSlashArgs& args)
{
    if (shape == asWord || shape == asWordText) {
        SplitWord(rest, args.Word);
        if (args.Word.empty()) {
            return false;
        }
    }
    args.Rest = TrimRight(rest);
    // Only asText and asWord accept an empty Rest. "/msg bob" has the asWordText shape, so Word is
    // "bob", Rest is empty and the result is false, which makes the caller show the usage.
    return !args.Rest.empty() || shape == asText || shape == asWord;
}

void RunCommandLine(TOmbrelChatServer& session, const WideString& line)
{
    std::u16string_view word = CommandWord(line);
    const TSlashCommand* command = FindCommand(word);
    if (command == nullptr) {
        session.ShowInfo(u"不明なコマンドです: /" + WideString(word) +
                         u" (何も送っていません。\"//\" で始めると \"/\" "
                         u"で始まる発言になります)");
        return;
    }
    TSlashArgs args;
    // The 1 skips the slash: for "/msg bob hi" the word has 3 characters, so the rest starts at 4
    // as " bob hi" and the loop below strips the space.
    WideString rest = line.substr(1 + word.size());
    while (!rest.empty() && rest.front() == u' ') {
        rest.erase(0, 1);
    }
    if (!ReadArgs(command->Shape, rest, args)) {
        session.ShowInfo(u"使い方: " + WideString(command->Usage));
        return;
    }
    // Checked after the word and its arguments, so typing mistakes are explained even while
    // offline, and once here for the whole table so that handlers need not repeat it.
    if (!session.Connected()) {
        session.ShowInfo(WideString(NotConnectedText));
        return;
    }
    command->Handler(session, args);
}

void SayCommandLines(TOmbrelChatServer& session, int kind, const WideString& text)
{
    // Lines run in order and the active target is read again for each message, so a command that
    // changes the target affects the lines after it. Blank lines are dropped.
    WideString rest = text;
    while (!rest.empty()) {
        WideString line;
        SplitLine(rest, line);
        if (StartsWith(u"//", line)) {
            session.Say(kind, session.ActiveTarget(), line.substr(1));
        } else if (!CommandWord(line).empty()) {
            RunCommandLine(session, line);
        } else if (!line.empty()) {
            session.Say(kind, session.ActiveTarget(), line);
        }
    }
}

} // namespace

TSlashMode ReadSlashMode(const TIniFile& ini)
{
    const std::int32_t value = ini.ReadInteger(u"Input", u"SlashCommands", 0);
    // Any value but 1 or 2, such as 7 from a file edited by hand, falls back to asking.
    return value == 1 ? TSlashMode::smCommands : value == 2 ? TSlashMode::smText : TSlashMode::smAsk;
}

void WriteSlashMode(TIniFile& ini, TSlashMode mode)
{
    ini.WriteInteger(u"Input", u"SlashCommands", static_cast<std::int32_t>(mode));
}

bool HasKnownCommandLine(std::u16string_view text)
{
    WideString rest(text);
    while (!rest.empty()) {
        WideString line;
        SplitLine(rest, line);
        // Ordinary lines and "//" lines give an empty word that matches no row, and an unknown
        // "/foo" does not count either, so a path or smiley typed with a slash raises no question.
        if (FindCommand(CommandWord(line)) != nullptr) {
            return true;
        }
    }
    return false;
}

TTypedOutcome SayTyped(TOmbrelChatServer& session, TSlashMode mode, int kind, const WideString& text)
{
    if (mode == TSlashMode::smCommands) {
        SayCommandLines(session, kind, text);
        return TTypedOutcome::toDone;
    }
    if (mode == TSlashMode::smAsk && HasKnownCommandLine(text)) {
        return TTypedOutcome::toAsk;
    }
    // Here the text goes to Say whole, without being split into lines.
    session.Say(kind, session.ActiveTarget(), text);
    return TTypedOutcome::toDone;
}

} // namespace ombrel
