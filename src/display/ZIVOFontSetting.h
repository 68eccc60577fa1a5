#pragma once
// The display settings (TOmbrelChatFontSetting, kept in Styles.ini) and the formatting module
// (TIRCFontModule) that turns every conversation event into a styled view line and log lines.
#include "display/CFontColStyle.h"
#include "display/IRichView.h"
#include "display/KeywordList.h"
#include "text/Strings.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

// An event style: colour, style set and the event line's template.
struct TTextColStyle {
    TColor Color = clWindowText;
    TFontStyles Style = 0;
    WideString Text;

    TFontColStyle ColStyle() const { return {Color, Style}; }
    bool operator==(const TTextColStyle&) const = default;
};

// The conversation views' font: only face and size in points are kept.
struct TChatFont {
    WideString Name;
    std::int32_t Size = 0;

    bool operator==(const TChatFont&) const = default;
};

constexpr int ColorSlotCount = 12;
constexpr int EventStyleCount = 11;
constexpr int FrameCount = 6;

// Colour slots.
enum TColorSlot {
    csSelfNick,
    csSelfPrivMsg,
    csSelfNotice,
    csSelfAction,
    csNick,
    csPrivMsg,
    csNotice,
    csAction,
    csSystem,
    csPrivateSender,
    csLeftMessage,
    csReserved,
};

// Event styles, by the number Styles.ini gives them.
enum TEventStyleIndex {
    esJoin,
    esInvite,
    esPart,
    esKick,
    esQuit,
    esNick,
    esMode,
    esTopic,
    esCTCP,
    esInvited,
    esUserMode,
};

// Nick prefixes and suffixes.
enum TFrameIndex { fiSelfPrivMsg, fiSelfNotice, fiSelfAction, fiPrivMsg, fiNotice, fiAction };

class TOmbrelChatFontSetting {
public:
    // Starts with the defaults of SetDefault; the log, call and keyword settings start empty or off until
    // LoadFromFile gives them their defaults.
    TOmbrelChatFontSetting();

    // Colour slots, event styles, frames, time format, line limit and font back to their defaults; log,
    // call and keyword settings are left alone.
    void SetDefault();
    // Reads Styles.ini key by key; a missing file or key keeps the value held, except that log templates,
    // log switches and call settings take their fixed defaults: the constructor leaves those empty or off.
    void LoadFromFile(const std::string& fileName);
    // Writes every key; false when the file cannot be written.
    bool SaveToFile(const std::string& fileName) const;
    void Assign(const TOmbrelChatFontSetting& source) { *this = source; }
    // Gives every colour still at its default a variant that reads well on Background (an RGB value); a
    // user's own colours stay as they are, and the file keeps storing the plain defaults.
    void AdaptDefaultsTo(TColor background);
    // The background the defaults were last adapted to; none before AdaptDefaultsTo.
    std::optional<TColor> Background() const { return FBackground; }

    // Indexed settings; an index out of range throws std::out_of_range.
    TFontColStyle Colors(int slot) const { return FColors.at(Index(slot)); }
    void SetColors(int slot, const TFontColStyle& value) { FColors.at(Index(slot)) = value; }
    TTextColStyle EventStyles(int index) const { return FEventStyles.at(Index(index)); }
    void SetEventStyles(int index, const TTextColStyle& value) { FEventStyles.at(Index(index)) = value; }
    const WideString& Prefixes(int index) const { return FPrefixes.at(Index(index)); }
    void SetPrefixes(int index, std::u16string_view value) { FPrefixes.at(Index(index)) = value; }
    const WideString& Suffixes(int index) const { return FSuffixes.at(Index(index)); }
    void SetSuffixes(int index, std::u16string_view value) { FSuffixes.at(Index(index)) = value; }

    // The time stamp's date-time format (yy/yyyy, mm, dd, hh, nn, ss ...).
    const WideString& TimeInput() const { return FTimeInput; }
    void SetTimeInput(std::u16string_view value) { FTimeInput = value; }
    // Lines a conversation view keeps.
    std::int32_t MaxLogCount() const { return FMaxLogCount; }
    void SetMaxLogCount(std::int32_t value) { FMaxLogCount = value; }
    const TChatFont& Font() const { return FFont; }
    void SetFont(const TChatFont& value) { FFont = value; }

    // Log file name templates (UTF-16; "/" or "\" separate folders).
    const WideString& HTMLLogFileName() const { return FHTMLLogFileName; }
    void SetHTMLLogFileName(std::u16string_view value) { FHTMLLogFileName = value; }
    const WideString& TextLogFileName() const { return FTextLogFileName; }
    void SetTextLogFileName(std::u16string_view value) { FTextLogFileName = value; }
    bool SaveTextLog() const { return FSaveTextLog; }
    void SetSaveTextLog(bool value) { FSaveTextLog = value; }
    bool SaveHTMLLog() const { return FSaveHTMLLog; }
    void SetSaveHTMLLog(bool value) { FSaveHTMLLog = value; }

    const WideString& CallSound() const { return FCallSound; }
    void SetCallSound(std::u16string_view value) { FCallSound = value; }
    bool IsCallSound() const { return FIsCallSound; }
    void SetIsCallSound(bool value) { FIsCallSound = value; }
    bool IsCallFlush() const { return FIsCallFlush; }
    void SetIsCallFlush(bool value) { FIsCallFlush = value; }
    bool IsCallDialog() const { return FIsCallDialog; }
    void SetIsCallDialog(bool value) { FIsCallDialog = value; }
    // A desktop notification for calls and private messages while the window is not active.
    bool IsCallDesktop() const { return FIsCallDesktop; }
    void SetIsCallDesktop(bool value) { FIsCallDesktop = value; }
    // "自分のニックネームで呼び出す": the own nickname counts as a call keyword (as a word, any letter case).
    bool IsCallOwnNick() const { return FIsCallOwnNick; }
    void SetIsCallOwnNick(bool value) { FIsCallOwnNick = value; }
    const TKeywordList& CallKeyWord() const { return FCallKeyWord; }
    void SetCallKeyWord(const TKeywordList& value) { FCallKeyWord = value; }
    const TKeywordList& UnCallKeyWord() const { return FUnCallKeyWord; }
    void SetUnCallKeyWord(const TKeywordList& value) { FUnCallKeyWord = value; }

    bool operator==(const TOmbrelChatFontSetting&) const = default;

    // The log templates used when Styles.ini has none, under the log folder.
    static WideString DefaultTextLogFileName();
    static WideString DefaultHTMLLogFileName();
    static TChatFont DefaultFont();

private:
    static std::size_t Index(int index) { return static_cast<std::size_t>(index); }
    // A default colour as shown on the view's background.
    TColor Adapted(TColor plainDefault) const;
    // The colour as the file stores it: an adapted default goes back to its plain form.
    TColor PlainColor(std::size_t slot) const;
    TColor PlainEventColor(std::size_t index) const;
    // Plain defaults held become their adapted form.
    void AdaptPlainDefaults();

    std::optional<TColor> FBackground; // none: the defaults show as they are
    std::array<TFontColStyle, ColorSlotCount> FColors;
    std::array<TTextColStyle, EventStyleCount> FEventStyles;
    std::array<WideString, FrameCount> FPrefixes;
    std::array<WideString, FrameCount> FSuffixes;
    WideString FTimeInput;
    std::int32_t FMaxLogCount = 0;
    TChatFont FFont;
    WideString FHTMLLogFileName;
    WideString FTextLogFileName;
    bool FSaveTextLog = false;
    bool FSaveHTMLLog = false;
    WideString FCallSound;
    bool FIsCallSound = false;
    bool FIsCallFlush = false;
    bool FIsCallDialog = false;
    bool FIsCallDesktop = true;
    bool FIsCallOwnNick = false;
    TKeywordList FCallKeyWord;
    TKeywordList FUnCallKeyWord;
};

// An event template with %b %l %o (bold, underline, strike-out codes), %n %u %h %c %t %m and %% replaced.
WideString ExpandEventText(std::u16string_view eventTemplate, std::u16string_view nick, std::u16string_view userName,
                           std::u16string_view host, std::u16string_view channel, std::u16string_view target,
                           std::u16string_view text);

// The application-wide formatter. Message kinds: "PRIVMSG", "NOTICE", "ACTION" (ignoring case) and the
// system kinds "CONNECTED", "WELCOME", "MOTD", "ERROR", "SYSINFO" (exact). Event kinds (ignoring case):
// "JOIN", "PART", "KICK", "QUIT", "NICK", "TOPIC", "MODE", "INVITE". A line is logged only when SaveLog is
// set and ServerName and RoomName are both non-empty; a line whose view is not on screen (IsActive false)
// is echoed to the other-channels pane. A null view gets nothing.
class TLogWriter;

class TIRCFontModule {
public:
    // Loads the live settings from Styles.ini in the settings folder (or the file given) and saves them
    // there again on destruction.
    TIRCFontModule();
    explicit TIRCFontModule(std::string stylesFileName);
    ~TIRCFontModule();
    TIRCFontModule(const TIRCFontModule&) = delete;
    TIRCFontModule& operator=(const TIRCFontModule&) = delete;

    TOmbrelChatFontSetting& FontData() { return FFontData; }
    // Writes the live settings to Styles.ini now; false when it cannot be written.
    bool SaveStyles() const { return FFontData.SaveToFile(FStylesFileName); }
    const std::string& StylesFileName() const { return FStylesFileName; }
    // Copies Source into the live settings; no source restores the defaults of SetDefault.
    void SetFontData(const TOmbrelChatFontSetting* source);

    // The other-channels pane, owned by the main window; may be absent.
    IRichView* DeactivedRich() const { return FDeactivedRich; }
    void SetDeactivedRich(IRichView* pane) { FDeactivedRich = pane; }

    void AddMessage(IRichView* view, std::u16string_view serverName, std::u16string_view roomName,
                    std::u16string_view kind, std::u16string_view myNick, std::u16string_view nick,
                    std::u16string_view text, bool saveLog, bool isActive);
    // Nick, UserName, Host, Channel, Target and Text are the values of %n, %u, %h, %c, %t and %m.
    void AddEvent(IRichView* view, std::u16string_view serverName, std::u16string_view roomName,
                  std::u16string_view kind, std::u16string_view myNick, std::u16string_view nick,
                  std::u16string_view userName, std::u16string_view host, std::u16string_view channel,
                  std::u16string_view target, std::u16string_view text, bool saveLog, bool isActive);
    // Starts a line with its time stamp, and trims the view by one line when it is over its limit.
    void BeginLine(IRichView* view, std::u16string_view serverName, std::u16string_view roomName, bool saveLog);
    // Renders one run into the view and, with SaveLog, adds it to the log line the last BeginLine started.
    void AddText(IRichView* view, std::u16string_view text, const TFontColStyle& style, bool saveLog);
    // The text log's path for the present moment.
    std::string GetTextLogFileName(std::u16string_view serverName, std::u16string_view roomName) const;

    // The present moment; tests replace it.
    std::function<std::time_t()> Clock = [] { return std::time(nullptr); };
    // The time a line carries of its own (a server's stamp on a played-back line): while set, the time
    // stamp and the log take it in place of the present moment. See TLineTimeScope.
    std::optional<std::time_t> LineTime;
    // The server view of a server by name, where a log that cannot be written is told; may be unset.
    std::function<IRichView*(std::u16string_view serverName)> ServerViewOf;
    // Closes the log files kept open, after writing every line given; the next line opens its file again.
    void CloseLogFiles();
    // Returns once every line shown so far is in its log files (the logs are written by a thread of their
    // own), and has told the failures.
    void WaitForLogs();

private:
    void AddMessageLine(IRichView* view, std::u16string_view serverName, std::u16string_view roomName,
                        std::size_t kindRow, bool own, std::u16string_view nick, std::u16string_view text, bool saveLog,
                        bool isActive);
    void AddSystemLine(IRichView* view, std::u16string_view text);
    const WideString& TimeStamp(std::time_t now);
    std::time_t LineOrNow() const { return LineTime ? *LineTime : Clock(); }
    void EndLogLine();
    void TellLogFailures();

    std::string FStylesFileName;
    TOmbrelChatFontSetting FFontData;
    IRichView* FDeactivedRich = nullptr;
    std::unique_ptr<TLogWriter> FLogs;
    std::time_t FStampTime = -1;
    WideString FStampFormat;
    WideString FStamp;
};

// Sets a module's LineTime for the lines shown while it lives.
class TLineTimeScope {
public:
    TLineTimeScope(TIRCFontModule& module, std::optional<long long> lineTime) : FModule(module)
    {
        FModule.LineTime = lineTime ? std::optional<std::time_t>(static_cast<std::time_t>(*lineTime)) : std::nullopt;
    }
    ~TLineTimeScope() { FModule.LineTime.reset(); }
    TLineTimeScope(const TLineTimeScope&) = delete;
    TLineTimeScope& operator=(const TLineTimeScope&) = delete;

private:
    TIRCFontModule& FModule;
};

} // namespace ombrel
