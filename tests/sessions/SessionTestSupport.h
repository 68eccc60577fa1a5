/*
 * The recorders take the calls a session list makes on its surroundings and keep the arguments in
 * public containers, so a test checks plain data instead of a window. TSessionFixture owns them,
 * lends their addresses to the list and turns the list's callbacks into vectors of text. Control
 * stays with the test: it feeds server lines, answers questions and fires timers, while Pump runs
 * the work queued for MainThread. AddSession comes first, then Open or Register, then JoinChannel
 * and Feed. Open installs the Received counter that Feed waits on, so feeding a session that was
 * not opened ends in a timeout.
 */
#pragma once
// Recorders for what a session reaches of the desktop (views, member list, questions, call alerts), and
// a fixture that runs one session list with the real engine, formatter and macro module against the
// scripted loopback server.
#include "macros/MTarvoMacro.h"
#include "notify/CallNotify.h"
#include "sessions/MemberSplice.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "support/FakeIrcServer.h"
#include "support/RecordingView.h"
#include "support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrel::testing {

class TRecordingViewHost : public ISessionViewHost {
public:
    std::unique_ptr<IRichView> CreateView(const TChatFont& font) override
    {
        Fonts.push_back(font);
        auto view = std::make_unique<TRecordingView>();
        // The raw pointer is taken before ownership moves to the caller. It may be followed only
        // while that caller still holds the view.
        Created.push_back(view.get());
        return view;
    }
    void AttachPopupMenu(IRichView& view) override { PopupGiven.push_back(&view); }

    // Filled in the same call as Created, so Fonts[i] is the font that Created[i] was made with.
    std::vector<TChatFont> Fonts;
    std::vector<TRecordingView*> Created; // in creation order; released views are not removed
    std::vector<IRichView*> PopupGiven;
};

struct TMemberItem {
    WideString Caption;
    int ImageIndex = -1;
    bool Selected = false;
    // Compares the selection too, so an expected row has to state Selected when the real one is
    // selected.
    bool operator==(const TMemberItem&) const = default;
};

// Lets GoogleTest print readable rows when a comparison fails: caption bob with image 1, selected,
// prints as "bob/1*".
inline std::ostream& operator<<(std::ostream& out, const TMemberItem& item)
{
    return out << WideToUtf8(item.Caption) << "/" << item.ImageIndex << (item.Selected ? "*" : "");
}

class TRecordingMemberList : public IMemberListView {
public:
    int Count() const override { return static_cast<int>(Items.size()); }
    // A negative index becomes a huge size_t, so at() throws std::out_of_range for it just as for
    // one past the end.
    WideString Caption(int index) const override { return Items.at(static_cast<std::size_t>(index)).Caption; }
    bool Selected(int index) const override { return Items.at(static_cast<std::size_t>(index)).Selected; }
    void Insert(int index, const WideString& caption, int imageIndex, bool selected) override
    {
        ++Inserts;
        // The index must lie in 0..Count(), where Count() appends; the iterator arithmetic does no
        // check of its own.
        Items.insert(Items.begin() + index, {caption, imageIndex, selected});
    }
    void Delete(int index) override
    {
        ++Deletes;
        Items.erase(Items.begin() + index);
    }
    void SetImageIndex(int index, int imageIndex) override
    {
        Items.at(static_cast<std::size_t>(index)).ImageIndex = imageIndex;
    }
    // Rows count towards Inserts and Deletes as well, so those totals cover both ways of changing
    // the list. Removing 2 rows and adding 3 in one call gives Splices +1, Deletes +2 and Inserts
    // +3.
    void Splice(const std::vector<int>& removed, const std::vector<TMemberRowInsert>& added) override
    {
        ++Splices;
        Inserts += static_cast<int>(added.size());
        Deletes += static_cast<int>(removed.size());
        // The lambda builds the new row for entry i of added. New rows start unselected, because
        // the row data taken over here is only caption and image.
        SpliceRows(Items, removed, InsertIndexes(added), [&](std::size_t i) {
            return TMemberItem{added[i].Row.Caption, added[i].Row.ImageIndex, false};
        });
    }
    void Clear() override
    {
        // Cleared rows are not added to Deletes; a full refill shows up as Clears plus Inserts.
        ++Clears;
        Items.clear();
    }
    // Depth is back at 0 once each BeginUpdate has its EndUpdate. It is not clamped, so a surplus
    // EndUpdate shows as a negative value.
    void BeginUpdate() override { ++Depth; }
    void EndUpdate() override { --Depth; }

    // Adds to the selection and clears nothing: selecting bob and then carol leaves both selected.
    // A caption that is not in the list changes nothing.
    void Select(const WideString& caption)
    {
        for (TMemberItem& item : Items) {
            item.Selected = item.Selected || item.Caption == caption;
        }
    }
    std::vector<WideString> Captions() const
    {
        std::vector<WideString> captions;
        for (const TMemberItem& item : Items) {
            captions.push_back(item.Caption);
        }
        return captions;
    }

    std::vector<TMemberItem> Items;
    int Inserts = 0;
    int Deletes = 0;
    int Splices = 0;
    int Clears = 0;
    int Depth = 0;
};

// Asking returns at once and only stores the continuation, so the session goes on with the
// question open until the test calls Answer. There is one slot: a second question replaces the
// first continuation, while Asked keeps both entries.
class TScriptedQuestions : public ISessionQuestions {
public:
    void AskNickChange(const WideString& rejectedNick, TNickContinuation then) override
    {
        Asked.push_back(rejectedNick);
        Pending = std::move(then);
    }
    void AskText(const WideString& caption, const WideString& prompt, const WideString& defaultText,
                 TNickContinuation then) override
    {
        Asked.push_back(caption + u"|" + prompt + u"|" + defaultText);
        Pending = std::move(then);
    }
    // Gives the open question its answer, as the user would later.
    void Answer(const WideString& nick, bool confirmed = true)
    {
        // Pending is emptied before the continuation runs, because the continuation may ask again
        // and store a new one. Clearing it afterwards would throw that new question away.
        TNickContinuation then = std::exchange(Pending, nullptr);
        then({confirmed, RuleChosen, nick});
    }

    // Goes out with each answer, confirmed or not, so a test that wants another rule sets it
    // before calling Answer.
    TSameNameType RuleChosen = TSameNameType::sntUnderBar;
    std::vector<WideString> Asked;
    TNickContinuation Pending;
};

class TRecordingAlerts : public ICallAlerts {
public:
    void PlaySound(const std::string& fileName) override { Sounds.push_back(fileName); }
    // Leaves no trace, so a test cannot tell from this recorder whether a sound was stopped.
    void StopSound() override {}
    // Each pair holds the count first and the interval in milliseconds second.
    void FlashWindow(int count, int intervalMs) override { Flashes.emplace_back(count, intervalMs); }
    void AddCall(int serverIndex, const WideString& serverName, const WideString& channel,
                 const WideString& nick) override
    {
        // Fields are joined with bars so one string comparison checks the whole call, for example
        // "0|test|#room|bob".
        Calls.push_back(std::to_string(serverIndex) + "|" + WideToUtf8(serverName) + "|" + WideToUtf8(channel) + "|" +
                        WideToUtf8(nick));
    }
    void ShowNotification(int serverIndex, const WideString& target, const WideString& text) override
    {
        Notifications.push_back(std::to_string(serverIndex) + "|" + WideToUtf8(target) + "|" + WideToUtf8(text));
    }

    std::vector<std::string> Sounds;
    std::vector<std::pair<int, int>> Flashes;
    std::vector<std::string> Calls;
    std::vector<std::string> Notifications;
};

// A saved channel for the fixtures.
struct TChannelSetup {
    const char* Name;
    int Codepage = 0;
    const char* Key = "";
    bool AutoConnect = true;
};

// Logged and CheckCall are switched on for each channel made here; a test that needs them off has
// to change the channel in the server setting afterwards.
inline void AddChannel(TIRCConnectServer& server, const TChannelSetup& setup)
{
    TIRCConnectChannel* channel = server.Add();
    channel->SetName(setup.Name);
    channel->SetCodepage(setup.Codepage);
    channel->SetPassWord(setup.Key);
    channel->SetAutoConnect(setup.AutoConnect);
    channel->SetLogged(true);
    channel->SetCheckCall(true);
}

// One session list with recorders, and loopback servers the sessions connect to.
// Timers the test runs by hand, as if their delay had passed.
class TScriptedTimers : public ISessionTimers {
public:
    struct TTimer {
        int Id;
        int DelayMs;
        std::function<void()> Then;
    };

    int StartTimer(int delayMs, std::function<void()> then) override
    {
        // Ids start at 1 and are not reused, so cancelling a timer that has already fired matches
        // nothing and cannot hit a later one. The delay is only stored for the test to check; no
        // real time passes.
        Pending.push_back({++FLastId, delayMs, std::move(then)});
        return FLastId;
    }
    void CancelTimer(int id) override
    {
        std::erase_if(Pending, [id](const TTimer& timer) { return timer.Id == id; });
    }
    // Runs the oldest waiting timer.
    void Fire()
    {
        // The timer is moved out and erased before its callback runs, since the callback may start
        // or cancel timers and so change Pending.
        TTimer timer = std::move(Pending.front());
        Pending.erase(Pending.begin());
        timer.Then();
    }

    std::vector<TTimer> Pending;

private:
    int FLastId = 0;
};

class TSessionFixture : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;
    // Upper limit for one Pump, not a fixed delay.
    static constexpr std::chrono::milliseconds Wait{5000};

    // With Timers, a dropped link is retried on the scripted timers. With EngineTransports the engine
    // makes its own links (TLS when the setting asks for it) in place of the plain one a test can watch.
    explicit TSessionFixture(bool withTimers = false, bool engineTransports = false)
    {
        // File names are appended to Temp.Path() without a separator here and below, so the path
        // has to end with one.
        Fonts = std::make_unique<TIRCFontModule>(Temp.Path() + "Styles.ini");
        TOmbrelChatFontSetting& settings = Fonts->FontData();
        settings.SetSaveTextLog(false);
        settings.SetSaveHTMLLog(false);
        settings.SetIsCallSound(false);
        settings.SetIsCallFlush(false);
        settings.SetIsCallDialog(true);
        Fonts->SetDeactivedRich(&Pane);
        // A fixed time keeps output that depends on this clock the same on each run.
        Fonts->Clock = [] { return std::time_t(1766400000); };
        // WriteMacroFile needs this folder, as std::ofstream does not create directories.
        std::filesystem::create_directories(Temp.Path() + "Macros");
        Macros.SetMacroDir(Temp.Path() + "Macros/");
        TSessionEnvironment environment;
        environment.MainThread = MainThread;
        if (!engineTransports) {
            environment.TransportFactory = [this]() -> std::unique_ptr<ILineTransport> {
                // Looked up each time a link is made, so a test can set or change the hook after
                // construction, for instance between a first connect and a retry.
                if (BeforeTransport) {
                    BeforeTransport();
                }
                return std::make_unique<TTcpClient>();
            };
        }
        // The environment gets plain pointers to fixture members, so the list must be gone before
        // any of these are destroyed.
        environment.FontModule = Fonts.get();
        environment.MacroModule = &Macros;
        environment.CallAlerts = &Alerts;
        environment.Questions = &Questions;
        environment.ApplicationTitle = u"OmbrelIRC ver.test";
        // What a session sends matters in these tests, not when.
        environment.SendPace = {5, std::chrono::milliseconds(0)};
        environment.Timers = withTimers ? &Timers : nullptr;
        List = std::make_unique<TOmbrelChatServerList>(std::move(environment));
        List->ViewParent = &Host;
        List->OnStatusChange = [this](const WideString& text) { Statuses.push_back(text); };
        List->OnMembersChange = [this](TOmbrelChatServerList* sender) {
            ++MembersChanges;
            // Without a shown list only the counter moves. With one, it is refilled on each change
            // and its captions are saved, so a test can look at intermediate states as well as the
            // last one.
            if (ShownMembers != nullptr) {
                sender->FillMemberList(*ShownMembers);
                FillSnapshots.push_back(ShownMembers->Captions());
            }
        };
        List->OnChannelAdded = [this](int server, int position, const WideString& name) {
            Added.push_back(std::to_string(server) + "|" + std::to_string(position) + "|" + WideToUtf8(name));
        };
        List->OnChannelRemoved = [this](int server, int position, const WideString& name) {
            Removed.push_back(std::to_string(server) + "|" + std::to_string(position) + "|" + WideToUtf8(name));
        };
        // Only server index and nick are kept; the message text is dropped.
        List->OnPrivateMessage = [this](int server, const WideString& nick, const WideString&) {
            PrivateMessages.push_back(std::to_string(server) + "|" + WideToUtf8(nick));
        };
        List->OnConnectionError = [this](int server, int code, const WideString& reason) {
            Errors.push_back(std::to_string(server) + "|" + std::to_string(code) + "|" + WideToUtf8(reason));
        };
        List->OnServerReply = [this](int code, int server, const WideString& nick, const WideString& text) {
            Replies.push_back(std::to_string(code) + "|" + std::to_string(server) + "|" + WideToUtf8(nick) + "|" +
                              WideToUtf8(text));
        };
    }

    ~TSessionFixture() override
    {
        // The list goes first because its callbacks write into Statuses, Errors and the other
        // vectors declared after it, which would otherwise be destroyed before it. Only then are
        // the servers closed and the main thread shut down.
        List.reset();
        for (auto& server : Servers) {
            server->Close();
        }
        MainThread->Shutdown();
    }

    // A saved server (Handle "me") and its session; the server listens on a fresh loopback port.
    TOmbrelChatServer* AddSession(const char* name = "test")
    {
        auto server = std::make_unique<FakeIrcServer>();
        TIRCConnectServer* setting = Settings.Add();
        setting->SetName(name);
        setting->SetServer("127.0.0.1");
        setting->SetPort(server->Port());
        setting->SetHandle("me");
        setting->SetUserName("user");
        setting->SetRealName("Real Name");
        setting->SetSameNameType(TSameNameType::sntUnderBar);
        Servers.push_back(std::move(server));
        TOmbrelChatServer* session = List->Add();
        session->SetSetting(setting);
        return session;
    }

    FakeIrcServer& ServerOf(int index) { return *Servers.at(static_cast<std::size_t>(index)); }

    // Connects session Index and reads its registration.
    void Open(int index = 0)
    {
        TOmbrelChatServer* session = List->Items(index);
        FakeIrcServer& server = ServerOf(index);
        // Every opened session bumps the same counter. It has to be in place before Connect so
        // that no received line is missed.
        session->IRC().OnReceive = [this](TIRCSend*, const WideString&) { ++Received; };
        session->Connect();
        // An ASSERT macro returns only from the function it stands in, so after a failure here the
        // calling helper or test still runs on.
        ASSERT_TRUE(server.Accept());
        // The state changes through work on MainThread, so it has to be pumped; just waiting would
        // not move the session forward.
        ASSERT_TRUE(Pump([&] { return session->State() == TSessionState::ssLoggingIn; }));
        ASSERT_TRUE(server.Expect("CAP LS 302")) << server.LastMismatch();
        ASSERT_TRUE(server.Expect("NICK me")) << server.LastMismatch();
        // Takes the last registration line off the socket so that it does not turn up in a later
        // SentLines. Only its arrival is checked, not its text.
        ASSERT_TRUE(server.ReadLine().has_value());
    }

    // Registers session Index as "me" and, when wanted, joins channels with members.
    void Register(int index = 0)
    {
        Open(index);
        Feed(":irc.test 001 me :Welcome to the test network", index);
        Feed(":irc.test 376 me :End of MOTD", index);
    }

    // Own join of Channel with the given NAMES ("@me bob carol").
    void JoinChannel(const std::string& channel, const std::string& names, int index = 0)
    {
        // The prefix carries the nick me, which is what makes this the session's own join; 353
        // then brings the names and 366 ends them.
        Feed(":me!user@local JOIN :" + channel, index);
        Feed(":irc.test 353 me = " + channel + " :" + names, index);
        Feed(":irc.test 366 me " + channel + " :End of NAMES list", index);
        ServerOf(index).ReadLine(); // the engine's MODE query
    }

    // Sends a line from the server and waits until the session has handled it.
    void Feed(const std::string& line, int index = 0)
    {
        // Taken before sending, so the line itself cannot be in the count: with 4 received, Feed
        // waits for 5. As the counter is shared, lines should be fed one at a time, also across
        // sessions.
        int target = Received + 1;
        ServerOf(index).Send(line);
        ASSERT_TRUE(Pump([&] { return Received >= target; })) << "not handled: " << line;
    }

    bool Pump(const std::function<bool()>& done) { return MainThread->PumpUntil(done, Wait); }

    // The lines the client sent until it stays silent for a moment.
    std::vector<std::string> SentLines(int index = 0)
    {
        std::vector<std::string> lines;
        // A gap of 200 ms ends the reading, and lines returned here are consumed. Pump is not
        // called, so work that makes the session send must have run before.
        while (std::optional<std::string> line = ServerOf(index).ReadLine(std::chrono::milliseconds(200))) {
            lines.push_back(*line);
        }
        return lines;
    }

    void WriteMacroFile(const std::string& name, const std::vector<std::string>& macros)
    {
        // Binary mode keeps the line ends exactly as written; text mode on Windows would turn
        // "\r\n" into "\r\r\n". An existing file of that name is replaced.
        std::ofstream file(Temp.Path() + "Macros/" + name + ".tmf", std::ios::binary);
        for (const std::string& macro : macros) {
            file << macro << "\r\n";
        }
    }

    static TRecordingView* ViewOf(const TIRCCustomDest* dest)
    {
        // The unchecked cast holds because the views come from Host, which creates only
        // TRecordingView. Null stays null, and AllText turns it into an empty text.
        return static_cast<TRecordingView*>(TOmbrelChatServer::ViewOf(dest));
    }

    static WideString AllText(const TRecordingView* view) { return view != nullptr ? view->Text() : WideString(); }

    TTempFolder Temp;
    std::shared_ptr<TTestMainThread> MainThread = std::make_shared<TTestMainThread>();
    std::unique_ptr<TIRCFontModule> Fonts;
    TTarvoMacroModule Macros;
    TRecordingView Pane;
    TRecordingViewHost Host;
    TScriptedQuestions Questions;
    TRecordingAlerts Alerts;
    TScriptedTimers Timers;
    TIRCConnectServerList Settings;
    // Held by pointer, so a reference from ServerOf stays valid when AddSession makes the vector
    // grow.
    std::vector<std::unique_ptr<FakeIrcServer>> Servers;
    std::unique_ptr<TOmbrelChatServerList> List;
    // Runs before each plain link is created; with engineTransports no factory is installed and it
    // is not called.
    std::function<void()> BeforeTransport;
    // Borrowed from the test, and must stay alive as long as it is set here.
    TRecordingMemberList* ShownMembers = nullptr;

    int Received = 0;
    int MembersChanges = 0;
    std::vector<WideString> Statuses;
    // One entry per member change that happened while ShownMembers was set, so it can be shorter
    // than MembersChanges.
    std::vector<std::vector<WideString>> FillSnapshots;
    std::vector<std::string> Added;
    std::vector<std::string> Removed;
    std::vector<std::string> PrivateMessages;
    std::vector<std::string> Errors;
    std::vector<std::string> Replies;
};

// A macro line of a .tmf file: active, the given patterns and action, no stop.
inline std::string MacroLine(const std::string& user, const std::string& command, const std::string& channel,
                             const std::string& message, const std::string& action, const std::string& dest,
                             const std::string& value)
{
    // Builds 13 fields separated by tabs, with user as the fourth and value as the twelfth. An
    // argument must not contain a tab or line break, which would shift the later fields or split
    // the line. WriteMacroFile adds the line end.
    return "0\t\t\t" + user + "\t" + command + "\t" + channel + "\t" + message + "\t0\t0\t" + action + "\t" + dest +
           "\t" + value + "\t0";
}

} // namespace ombrel::testing
