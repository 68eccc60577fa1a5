// The formatter: message, system and event lines, time stamps, trimming and the other-channels pane.
#include "display/LogWriter.h"
#include "display/TokenReplace.h"
#include "display/ZIVOFontSetting.h"
#include "settings/DataFolders.h"
#include "text/TextHelpers.h"

#include <array>
#include <optional>

namespace ombrel {

namespace {

// Colour slots and frames of a message kind, for the user's own lines and for other people's.
struct TMessageKind {
    std::u16string_view Name;
    int SelfText;
    int Text;
    int SelfFrame;
    int Frame;
};

// AddMessage passes the index of the row it finds here to AddMessageLine, which takes either the
// two own values or the two others from it, so a new kind needs all four filled in.
constexpr std::array<TMessageKind, 3> MessageKinds = {{
    {u"PRIVMSG", csSelfPrivMsg, csPrivMsg, fiSelfPrivMsg, fiPrivMsg},
    {u"NOTICE", csSelfNotice, csNotice, fiSelfNotice, fiNotice},
    {u"ACTION", csSelfAction, csAction, fiSelfAction, fiAction},
}};

// AddMessage compares these exactly, while the message kinds go through SameText.
constexpr std::array<std::u16string_view, 5> SystemKinds = {u"CONNECTED", u"WELCOME", u"MOTD", u"ERROR", u"SYSINFO"};

struct TEventKind {
    std::u16string_view Name;
    int Style;
};

// MODE and INVITE choose their style from the values and are handled apart.
constexpr std::array<TEventKind, 6> EventKinds = {{
    {u"JOIN", esJoin},
    {u"PART", esPart},
    {u"KICK", esKick},
    {u"QUIT", esQuit},
    {u"NICK", esNick},
    {u"TOPIC", esTopic},
}};

// A token's position is the index into the values array of ExpandEventText, so both must change
// together: %n stands at index 3, and so does the nick there.
constexpr std::array<std::u16string_view, 10> EventTokens = {u"%b", u"%l", u"%o", u"%n", u"%u",
                                                             u"%h", u"%t", u"%m", u"%c", u"%%"};

constexpr TFontColStyle PlainStyle = {clWindowText, 0};

// Goes straight to the view and not through AddText, so the break is not handed to the logs as a
// run.
void AppendLineBreak(IRichView& view)
{
    view.AppendRun(u"\r\n", {clWindowText, 0, std::nullopt});
}

// Returns the index into the event styles, or nullopt for an event that leaves no line: an unknown
// kind, or a MODE without a user name.
std::optional<int> EventStyleOf(std::u16string_view kind, std::u16string_view myNick, std::u16string_view userName,
                                std::u16string_view target)
{
    for (const TEventKind& row : EventKinds)
        if (SameText(kind, row.Name))
            return row.Style;
    if (SameText(kind, u"MODE") && !userName.empty())
        return esMode;
    // An invitation naming us gets a style of its own; the nicks are compared exactly, letter case
    // included.
    if (SameText(kind, u"INVITE"))
        return target == myNick ? esInvite : esInvited;
    return std::nullopt;
}

WideString Concat(std::initializer_list<std::u16string_view> parts)
{
    WideString result;
    for (std::u16string_view part : parts)
        result += part;
    return result;
}

} // namespace

TIRCFontModule::TIRCFontModule() : TIRCFontModule(GetSettingsFolder() + "Styles.ini") {}

// The name is kept because the destructor saves the settings to the same path they are loaded from
// here.
TIRCFontModule::TIRCFontModule(std::string stylesFileName)
    : FStylesFileName(std::move(stylesFileName)), FLogs(std::make_unique<TLogWriter>())
{
    FFontData.LoadFromFile(FStylesFileName);
}

TIRCFontModule::~TIRCFontModule()
{
    FFontData.SaveToFile(FStylesFileName);
}

void TIRCFontModule::SetFontData(const TOmbrelChatFontSetting* source)
{
    // BeginLine hands FFontData to the log writer with each line, so the logs are closed while the
    // settings they were written under still stand.
    CloseLogFiles();
    // A copy edited in a dialog kept the background of its time; the views may have a new one now.
    const std::optional<TColor> background = FFontData.Background();
    // A null source asks for the defaults.
    if (source != nullptr)
        FFontData.Assign(*source);
    else
        FFontData.SetDefault();
    if (background)
        FFontData.AdaptDefaultsTo(*background);
}

// Chooses the path by kind: a message kind goes to AddMessageLine with its row, a system kind to
// AddSystemLine with nothing but its text, and any other kind adds no line.
void TIRCFontModule::AddMessage(IRichView* view, std::u16string_view serverName, std::u16string_view roomName,
                                std::u16string_view kind, std::u16string_view myNick, std::u16string_view nick,
                                std::u16string_view text, bool saveLog, bool isActive)
{
    if (view == nullptr)
        return;
    for (std::size_t row = 0; row < MessageKinds.size(); ++row)
        if (SameText(kind, MessageKinds[row].Name))
            return AddMessageLine(view, serverName, roomName, row, nick == myNick, nick, text, saveLog, isActive);
    for (std::u16string_view systemKind : SystemKinds)
        if (kind == systemKind)
            return AddSystemLine(view, text);
}

// Builds one line from runs: BeginLine opens it with the stamp, AddText adds the framed nick and
// the body, EndLogLine closes it for the logs. With the frame "<" and ">", nick bob and text hi in
// #x, the view gets "<bob>" and " hi", the pane of other channels "<bob@#x>" and " hi".
void TIRCFontModule::AddMessageLine(IRichView* view, std::u16string_view serverName, std::u16string_view roomName,
                                    std::size_t kindRow, bool own, std::u16string_view nick, std::u16string_view text,
                                    bool saveLog, bool isActive)
{
    const TMessageKind& kind = MessageKinds[kindRow];
    const TFontColStyle nickStyle = FFontData.Colors(own ? csSelfNick : csNick);
    const TFontColStyle textStyle = FFontData.Colors(own ? kind.SelfText : kind.Text);
    const WideString& prefix = FFontData.Prefixes(own ? kind.SelfFrame : kind.Frame);
    const WideString& suffix = FFontData.Suffixes(own ? kind.SelfFrame : kind.Frame);
    const WideString body = Concat({u" ", text});

    view->BeginUpdate();
    BeginLine(view, serverName, roomName, saveLog);
    // A line without a nick drops the frame too, so the view shows no empty prefix and suffix.
    if (!nick.empty())
        AddText(view, Concat({prefix, nick, suffix}), nickStyle, saveLog);
    AddText(view, body, textStyle, saveLog);
    // The echo passes false for saveLog throughout, so a message shown in two panes is logged
    // once.
    if (!isActive && FDeactivedRich != nullptr) {
        BeginLine(FDeactivedRich, serverName, roomName, false);
        AddText(FDeactivedRich, Concat({prefix, nick, u"@", roomName, suffix}), nickStyle, false);
        AddText(FDeactivedRich, body, textStyle, false);
        FDeactivedRich->ScrollToEnd();
    }
    view->ScrollToEnd();
    view->EndUpdate();
    // Comes after EndUpdate because it may add system lines about failed logs, which then follow
    // the finished message and run an update of their own.
    EndLogLine();
}

// System lines have no time stamp and are never logged, trimmed or echoed.
void TIRCFontModule::AddSystemLine(IRichView* view, std::u16string_view text)
{
    view->BeginUpdate();
    // The break goes before a new line, not after the old one, so an empty view starts without a
    // blank line.
    if (!view->IsEmpty())
        AppendLineBreak(*view);
    AddText(view, text, FFontData.Colors(csSystem), false);
    view->ScrollToEnd();
    view->EndUpdate();
}

WideString ExpandEventText(std::u16string_view eventTemplate, std::u16string_view nick, std::u16string_view userName,
                           std::u16string_view host, std::u16string_view channel, std::u16string_view target,
                           std::u16string_view text)
{
    // Same order as EventTokens; the first three tokens put control characters into the text, the
    // last a plain percent sign.
    const std::array<std::u16string_view, 10> values = {u"\x02", u"\x1F", u"\x16", nick,    userName,
                                                        host,    target,  text,    channel, u"%"};
    return ReplaceTokens(eventTemplate, EventTokens, CaseMode::Exact, [&](std::size_t index) { return values[index]; });
}

void TIRCFontModule::AddEvent(IRichView* view, std::u16string_view serverName, std::u16string_view roomName,
                              std::u16string_view kind, std::u16string_view myNick, std::u16string_view nick,
                              std::u16string_view userName, std::u16string_view host, std::u16string_view channel,
                              std::u16string_view target, std::u16string_view text, bool saveLog, bool isActive)
{
    if (view == nullptr)
        return;
    const std::optional<int> styleIndex = EventStyleOf(kind, myNick, userName, target);
    if (!styleIndex)
        return;
    const TTextColStyle style = FFontData.EventStyles(*styleIndex);
    // An event whose template is empty is switched off: it gets no line, no log entry and no echo.
    if (style.Text.empty())
        return;
    const WideString expanded = ExpandEventText(style.Text, nick, userName, host, channel, target, text);
    BeginLine(view, serverName, roomName, saveLog);
    AddText(view, Concat({u" ", expanded}), style.ColStyle(), saveLog);
    view->ScrollToEnd();
    // The echo names the server in front of the event, where an echoed message names the room
    // beside the nick.
    if (!isActive && FDeactivedRich != nullptr) {
        BeginLine(FDeactivedRich, serverName, roomName, false);
        AddText(FDeactivedRich, Concat({u"[", serverName, u"] ", expanded}), style.ColStyle(), false);
        FDeactivedRich->ScrollToEnd();
    }
    EndLogLine();
}

void TIRCFontModule::BeginLine(IRichView* view, std::u16string_view serverName, std::u16string_view roomName,
                               bool saveLog)
{
    if (view == nullptr)
        return;
    if (!view->IsEmpty())
        AppendLineBreak(*view);
    // Taken once for both the log and the visible stamp, so the two cannot fall into different
    // seconds.
    const std::time_t now = LineOrNow();
    // Must come before the stamp is added: AddText logs a run only while the log writer is in a
    // line, so the stamp would be lacking in the log otherwise.
    FLogs->BeginLine(FFontData, serverName, roomName, saveLog, now);
    AddText(view, TimeStamp(now), PlainStyle, saveLog);
    // The new line is already counted here. With a maximum of 500, the 501st line removes the
    // oldest; one line goes at most for each line begun.
    if (view->LineCount() > FFontData.MaxLogCount())
        view->DeleteFirstLine();
}

void TIRCFontModule::AddText(IRichView* view, std::u16string_view text, const TFontColStyle& style, bool saveLog)
{
    if (view == nullptr)
        return;
    // The caller's wish alone is not enough: a run is logged only inside a line that the log
    // writer has open.
    const bool logged = saveLog && FLogs->InLine();
    // The HTML fragment is asked for only when a log will take it; the view is drawn either way.
    const THTMLOutput html = logged && FLogs->WantsHTML() ? THTMLOutput::Fragment : THTMLOutput::None;
    const WideString fragment = RenderText(view, text, style, html);
    if (logged)
        FLogs->AddRun(text, fragment);
}

void TIRCFontModule::CloseLogFiles()
{
    FLogs->CloseAll();
    // Asked after closing, so that failures met while closing are told as well.
    TellLogFailures();
}

void TIRCFontModule::WaitForLogs()
{
    FLogs->Wait();
    TellLogFailures();
}

// A line's runs go to the writer thread as one line.
void TIRCFontModule::EndLogLine()
{
    FLogs->EndLine();
    TellLogFailures();
}

// The lines themselves have reached their views; the user learns once per file that its log has not.
void TIRCFontModule::TellLogFailures()
{
    // Without a ServerViewOf callback, or when it returns null, the failure is taken but not
    // shown. AddSystemLine logs nothing, so telling of a failed log cannot lead to another attempt
    // at logging.
    for (const TLogFailure& failure : FLogs->TakeFailures())
        if (IRichView* view = ServerViewOf ? ServerViewOf(failure.Server) : nullptr)
            AddSystemLine(view, Concat({u"ログを書き込めません: ", Utf8ToWide(failure.Path), u" (",
                                        Utf8ToWide(failure.Error), u")"}));
}

std::string TIRCFontModule::GetTextLogFileName(std::u16string_view serverName, std::u16string_view roomName) const
{
    // The name is expanded for the current moment, so a later call may give another one.
    return ExpandLogFileName(FFontData.TextLogFileName(), serverName, roomName, Clock());
}

// Lines come many to the second; the stamp is formatted once per second and format.
const WideString& TIRCFontModule::TimeStamp(std::time_t now)
{
    // The format is compared too, since the settings can change within a second. The returned
    // reference is to the cached stamp, which the next call may overwrite.
    if (now != FStampTime || FStampFormat != FFontData.TimeInput()) {
        FStampTime = now;
        FStampFormat = FFontData.TimeInput();
        FStamp = Utf8ToWide(TLocalMoment(now, TTimeLocale::User()).Format(WideToUtf8(FStampFormat)));
    }
    return FStamp;
}

} // namespace ombrel
