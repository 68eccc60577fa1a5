#include "sessions/ExternalRequest.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

using enum TExternalCommand;

using namespace std::literals;

struct RequestCase {
    std::u16string_view Text;
    TExternalRequest Expected;
};

class ExternalRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(ExternalRequestTest, Parses)
{
    EXPECT_EQ(ParseExternalRequest(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExternalRequestTest,
    testing::Values(
        // The three send forms.
        RequestCase{u"SendPrivMessage :hi", {ecSendPrivMessage, u"", u"", u"hi"}},
        RequestCase{u"SendNotice #b :x", {ecSendNotice, u"", u"#b", u"x"}},
        RequestCase{u"SendAction irc1 #b :waves", {ecSendAction, u"irc1", u"#b", u"waves"}},
        // Command words ignore case; several spaces count as one; the message keeps its own spaces.
        RequestCase{u"sendprivmessage   #a   : two  words ", {ecSendPrivMessage, u"", u"#a", u" two  words "}},
        RequestCase{u"SENDACTION  irc1  bob  :x", {ecSendAction, u"irc1", u"bob", u"x"}},
        // Line breaks stay in the message; the session's Say cuts it into lines.
        RequestCase{u"SendPrivMessage #a :one\r\ntwo\nthree", {ecSendPrivMessage, u"", u"#a", u"one\r\ntwo\nthree"}},
        // Colons after the first belong to the message.
        RequestCase{u"SendNotice #a ::-) :", {ecSendNotice, u"", u"#a", u":-) :"}},
        RequestCase{u"SendPrivMessage 日本 #日本語 :こんにちは",
                    {ecSendPrivMessage, u"日本", u"#日本語", u"こんにちは"}},
        // Without a colon the character after the last word taken is dropped in its place.
        RequestCase{u"SendPrivMessage irc1 #b xhello", {ecSendPrivMessage, u"irc1", u"#b", u"hello"}},
        RequestCase{u"SendPrivMessage irc1 #b", {ecSendPrivMessage, u"irc1", u"#b", u""}},
        RequestCase{u"SendPrivMessage #b", {ecSendPrivMessage, u"#b", u"", u""}},
        RequestCase{u"SendPrivMessage", {ecSendPrivMessage, u"", u"", u""}},
        RequestCase{u"SendPrivMessage :", {ecSendPrivMessage, u"", u"", u""}},
        // The queries take no arguments and ignore any.
        RequestCase{u"GetServer", {ecGetServer, u"", u"", u""}},
        RequestCase{u"getactiveserver extra :words", {ecGetActiveServer, u"", u"", u""}},
        // The text ends at a NUL.
        RequestCase{u"SendNotice #a :x\0y"sv, {ecSendNotice, u"", u"#a", u"x"}},
        // Anything else is no command.
        RequestCase{u"SendPrivMessages #a :x", {ecUnknown, u"", u"", u""}},
        RequestCase{u" GetServer", {ecUnknown, u"", u"", u""}}, RequestCase{u"GetServer\n", {ecUnknown, u"", u"", u""}},
        RequestCase{u"", {ecUnknown, u"", u"", u""}}));

TEST(ExternalRequestKinds, SendCommandsMapToSayKinds)
{
    EXPECT_EQ(SayKind(ecSendPrivMessage), 0);
    EXPECT_EQ(SayKind(ecSendNotice), 1);
    EXPECT_EQ(SayKind(ecSendAction), 2);
    for (TExternalCommand command : {ecGetServer, ecGetActiveServer, ecUnknown}) {
        EXPECT_EQ(SayKind(command), -1);
        EXPECT_FALSE(IsSendCommand(command));
    }
}

TEST(InstanceFrames, RequestsAndHandOversRoundTrip)
{
    const std::string request = EncodeRequestFrame(u"SendNotice #a :日本");
    ASSERT_EQ(request.back(), InstanceFrameEnd);
    const TInstanceFrame decodedRequest = DecodeInstanceFrame(std::string_view(request).substr(0, request.size() - 1));
    EXPECT_EQ(decodedRequest.Kind, TInstanceFrameKind::ifRequest);
    EXPECT_EQ(Utf8ToWide(decodedRequest.Text), u"SendNotice #a :日本");

    const std::string handOver = EncodeHandOverFrame("/opt/ombrel/bin/ombrelirc");
    const TInstanceFrame decodedHandOver =
        DecodeInstanceFrame(std::string_view(handOver).substr(0, handOver.size() - 1));
    EXPECT_EQ(decodedHandOver.Kind, TInstanceFrameKind::ifHandOver);
    EXPECT_EQ(decodedHandOver.Text, "/opt/ombrel/bin/ombrelirc");
}

} // namespace
} // namespace ombrel
