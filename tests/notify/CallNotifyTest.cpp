// The call test and the alert it drives.
#include "notify/CallNotify.h"

#include "settings/CConnect.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using ::testing::ElementsAre;

// Writes each alert as one line of text, so a single comparison covers which alerts came, their
// arguments and their order.
class TRecorder : public ICallAlerts {
public:
    void PlaySound(const std::string& fileName) override { Events.push_back("sound " + fileName); }
    void StopSound() override { Events.push_back("stop"); }
    void FlashWindow(int count, int intervalMs) override
    {
        Events.push_back("flash " + std::to_string(count) + " " + std::to_string(intervalMs));
    }
    void AddCall(int serverIndex, const WideString& serverName, const WideString& channel,
                 const WideString& nick) override
    {
        Events.push_back("call " + std::to_string(serverIndex) + " " + WideToUtf8(serverName) + " " +
                         WideToUtf8(channel) + " " + WideToUtf8(nick));
    }
    void ShowNotification(int serverIndex, const WideString& target, const WideString& text) override
    {
        Events.push_back("notification " + std::to_string(serverIndex) + " " + WideToUtf8(target) + " " +
                         WideToUtf8(text));
    }
    std::vector<std::string> Events;
};

TOmbrelChatFontSetting KeywordSettings()
{
    TOmbrelChatFontSetting settings;
    TKeywordList call;
    call.Add(u"alice");
    // An empty keyword occurs in every text, so it has to be ignored; otherwise the "nothing here"
    // row below would count as a call.
    call.Add(u"");
    call.Add(u"ありす");
    settings.SetCallKeyWord(call);
    TKeywordList quiet;
    // A text containing this word never calls, even with a keyword beside it, as "alice the bot"
    // shows.
    quiet.Add(u"bot");
    settings.SetUnCallKeyWord(quiet);
    return settings;
}

struct TCallCase {
    const char16_t* Kind;
    const char16_t* Text;
    const char16_t* Nick;
    int Channel; // -1 none, 0 CheckCall off, 1 on
    bool Calls;
};

TEST(CallNotifyTest, IsCallMessageFollowsItsRules)
{
    const TOmbrelChatFontSetting settings = KeywordSettings();
    // Left as constructed, which stands for a channel with its call check off.
    TIRCConnectChannel off;
    TIRCConnectChannel on;
    on.SetCheckCall(true);
    // Each false row breaks one rule: kind, case of the keyword, quiet word, sender or channel
    // switch. Keywords match inside longer text, so ありす is found in ありすさん without a word boundary.
    const TCallCase cases[] = {
        {u"PRIVMSG", u"hi alice", u"bob", 1, true},       {u"PRIVMSG", u"hi alice", u"bob", -1, true},
        {u"PRIVMSG", u"hi alice", u"bob", 0, false},      {u"PRIVMSG", u"hi Alice", u"bob", 1, false},
        {u"PRIVMSG", u"ありすさん", u"bob", 1, true},     {u"ACTION", u"waves at alice", u"bob", 1, true},
        {u"notice", u"hi alice", u"bob", 1, false},       {u"Welcome", u"hi alice", u"bob", 1, false},
        {u"PRIVMSG", u"alice the bot", u"bob", 1, false}, {u"PRIVMSG", u"hi alice", u"me", 1, false},
        {u"PRIVMSG", u"hi alice", u"", 1, false},         {u"PRIVMSG", u"nothing here", u"bob", 1, false},
    };
    for (const TCallCase& c : cases) {
        // Without a channel object there is no switch to consult, so the keyword alone decides.
        const TIRCConnectChannel* channel = c.Channel < 0 ? nullptr : c.Channel == 0 ? &off : &on;
        EXPECT_EQ(IsCallMessage(settings, c.Kind, c.Text, c.Nick, u"me", u"#a", channel), c.Calls)
            << WideToUtf8(c.Kind) << " " << WideToUtf8(c.Text) << " " << WideToUtf8(c.Nick) << " " << c.Channel;
    }
}

TEST(CallNotifyTest, OwnNickCallsAsAWordWhenTheSettingIsOn)
{
    TOmbrelChatFontSetting settings = KeywordSettings();
    settings.SetIsCallOwnNick(true);
    struct TNickCase {
        const char16_t* Text;
        bool Calls;
    };
    // The nick has to stand as a whole word in either case. Underscore, digits and brackets can
    // belong to a nick, so "me_2" and "[me]" are other names, while ":", "!", "." and の end the
    // word. The quiet word still wins in "me the bot".
    const TNickCase cases[] = {
        {u"me: look", true}, {u"hey ME!", true},     {u"ask me.", true},
        {u"meの番", true},   {u"some time", false},  {u"me_2 here", false},
        {u"[me]", false},    {u"me the bot", false}, {u"nothing here", false},
    };
    for (const TNickCase& c : cases) {
        EXPECT_EQ(IsCallMessage(settings, u"PRIVMSG", c.Text, u"bob", u"me", u"#a", nullptr), c.Calls)
            << WideToUtf8(c.Text);
    }
    // The user's own messages never call, not even when they contain the own nick.
    EXPECT_FALSE(IsCallMessage(settings, u"PRIVMSG", u"me: look", u"me", u"me", u"#a", nullptr));
    settings.SetIsCallOwnNick(false);
    EXPECT_FALSE(IsCallMessage(settings, u"PRIVMSG", u"me: look", u"bob", u"me", u"#a", nullptr));
}

TEST(CallNotifyTest, OwnNickSettingIsOnUnlessStylesIniSaysOff)
{
    testing::TTempFolder folder;
    TOmbrelChatFontSetting settings;
    // The folder is new and holds no Styles.ini yet, so this load shows the default.
    settings.LoadFromFile(folder.File("Styles.ini"));
    EXPECT_TRUE(settings.IsCallOwnNick());
    settings.SetIsCallOwnNick(false);
    ASSERT_TRUE(settings.SaveToFile(folder.File("Styles.ini")));
    // A fresh object, whose default is on, so the value read as off can only come from the file.
    TOmbrelChatFontSetting again;
    again.LoadFromFile(folder.File("Styles.ini"));
    EXPECT_FALSE(again.IsCallOwnNick());
}

class NotifyCallTest : public ::testing::Test {
protected:
    // The file has to exist for the sound to be asked for. The recorder plays nothing, so four
    // bytes are enough.
    NotifyCallTest() { Folder.Write("call.wav", "RIFF"); }

    testing::TTempFolder Folder;
    // Initialised from Folder, so it has to stay declared after it.
    const std::string SoundFile = Folder.File("call.wav");
    TRecorder Alerts;
};

TEST_F(NotifyCallTest, EverySwitchOnGivesSoundFlashAndRow)
{
    // The desktop switch is not touched here, yet a notification is expected: it is on by default.
    TOmbrelChatFontSetting settings;
    settings.SetIsCallSound(true);
    settings.SetCallSound(Utf8ToWide(SoundFile));
    settings.SetIsCallFlush(true);
    settings.SetIsCallDialog(true);
    NotifyCall(settings, &Alerts, 2, u"net", u"#a", u"bob", u"alice?");
    EXPECT_THAT(Alerts.Events,
                ElementsAre("sound " + SoundFile, "flash 15 500", "call 2 net #a bob", "notification 2 #a alice?"));
}

TEST_F(NotifyCallTest, MissingSoundFileStillFlashesAndAddsTheRow)
{
    TOmbrelChatFontSetting settings;
    settings.SetIsCallSound(true);
    // Only the sound depends on the file; the other alerts go ahead without it.
    settings.SetCallSound(Utf8ToWide(SoundFile + ".missing"));
    settings.SetIsCallFlush(true);
    settings.SetIsCallDialog(true);
    settings.SetIsCallDesktop(false);
    // The nick also stands in for the channel, so it appears twice in the row.
    NotifyCall(settings, &Alerts, 0, u"net", u"bob", u"bob", u"alice?");
    EXPECT_THAT(Alerts.Events, ElementsAre("flash 15 500", "call 0 net bob bob"));
}

TEST_F(NotifyCallTest, AllSwitchesOffOrNoAlertsDoNothing)
{
    TOmbrelChatFontSetting settings;
    settings.SetCallSound(Utf8ToWide(SoundFile));
    // Sound, flash and dialog are off by default, but the desktop switch has to be turned off. A
    // sound path alone plays nothing.
    settings.SetIsCallDesktop(false);
    NotifyCall(settings, &Alerts, 0, u"net", u"#a", u"bob", u"");
    settings.SetIsCallDialog(true);
    // One switch is on now, so the null pointer is what keeps this call quiet.
    NotifyCall(settings, nullptr, 0, u"net", u"#a", u"bob", u"");
    EXPECT_TRUE(Alerts.Events.empty());
}

} // namespace
} // namespace ombrel
