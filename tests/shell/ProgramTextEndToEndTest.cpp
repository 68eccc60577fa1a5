// The whole program says what its user types, as typed: vendor kanji, half-width katakana, circled
// numbers, an emoji on a UTF-8 channel with a plain name on a JIS server, and lines far longer than a
// server takes, on ngircd and on irc2 (which also takes JIS channel names). A raw client and irssi read
// every line whole and as sent, nobody is disconnected, and the program's log holds each line.
#include "ProgramRun.h"
#include "support/Irc2Fixture.h"
#include "support/IrssiClient.h"
#include "support/NgircdFixture.h"
#include "support/RawIrcPeer.h"
#include "support/RequiredProgram.h"
#include "text/CodePages.h"
#include "text/HostConverter.h"

#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace ombrel;

namespace {

constexpr int WaitMs = testing::ProgramWaitMs;

using testing::Contains;
using testing::TPeer;

// A channel of the program's setting: its name, the code page chosen for it, and the name on the wire.
struct TChannelCase {
    WideString Name;
    int CodePage;
    std::string Wire() const { return CodePage == cpUTF8 ? EncodeUTF8(Name) : EncodeText(CodePage, Name); }
};

const TChannelCase JisChannel{u"#jis", cpJIS};
const TChannelCase Utf8Channel{u"#utf", cpUTF8}; // a plain name on a JIS server
const TChannelCase JisNamedChannel{u"#日本語", cpJIS};

// A text said in a channel and what the other side must read: JIS carries half-width katakana full-width.
struct TSaid {
    TChannelCase Channel;
    WideString Typed;
    WideString Arrives;
};

WideString LongJapanese()
{
    const std::u16string_view sample = u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い"
                                       u"じめじめした所でニャーニャー泣いていた事だけは記憶している。";
    WideString text;
    while (text.size() < 700) // over 2,000 bytes in UTF-8, about 1,400 in JIS
        text += sample;
    return text;
}

std::vector<TSaid> TextsToSay(const std::vector<TChannelCase>& channels)
{
    std::vector<TSaid> texts = {
        {JisChannel, u"髙橋さんと山﨑さん", u"髙橋さんと山﨑さん"},
        {JisChannel, u"ｶﾀｶﾅとｶﾞｷﾞｸﾞ", u"カタカナとガギグ"},
        {JisChannel, u"①②", u"①②"},
        {Utf8Channel, u"😀 한국어", u"😀 한국어"},
        {JisChannel, LongJapanese(), LongJapanese()},
        {Utf8Channel, LongJapanese() + u"😀", LongJapanese() + u"😀"},
    };
    // A long line in a channel whose name takes its own room in JIS.
    if (channels.size() > 2)
        texts.push_back({channels[2], LongJapanese(), LongJapanese()});
    return texts;
}

} // namespace

class ProgramTextEndToEndTest : public QObject {
    Q_OBJECT

private:
    // The program, on its own data folder, joins Channels (#jis in JIS, #utf in UTF-8, and what else is
    // given) on the server at Port and says every text of TextsToSay through its instance channel. Bob reads
    // each as lines the server took whole (at most 512 bytes as relayed, 7-bit in JIS) that decode to the
    // text; Pieces gets the texts of those lines for further checks. Nobody is disconnected, and the
    // program's log holds what it said.
    void SaysEverythingAsTyped(std::uint16_t port, const std::vector<TChannelCase>& channels,
                               const std::function<void(const TSaid&, const std::vector<WideString>&)>& pieces)
    {
        QTemporaryDir data;
        QDir().mkpath(testing::TProgramRun::SettingsIn(data.path()));
        QFile file(testing::TProgramRun::SettingsIn(data.path()) + QStringLiteral("Servers.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray ini = "[Servers]\r\nCount=1\r\n[Servers<0>]\r\nName=local\r\nServer=127.0.0.1\r\nPort=" +
                         QByteArray::number(port) +
                         "\r\nHandle=taro\r\nUserName=taro\r\nRealName=Taro\r\nAutoConnect=1\r\nChannels=" +
                         QByteArray::number(static_cast<int>(channels.size())) + "\r\n";
        std::string joins;
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const QByteArray key = "<" + QByteArray::number(static_cast<int>(c)) + ">.";
            ini += key + "Name=" + QByteArray::fromStdString(EncodePlatform(channels[c].Name, cpShiftJIS)) + "\r\n" +
                   key + "AutoConnect=1\r\n" + key + "CodePage=" + QByteArray::number(channels[c].CodePage) + "\r\n";
            joins += (joins.empty() ? "" : ",") + channels[c].Wire();
        }
        file.write(ini);
        file.close();
        QFile::setPermissions(FRun.Runtime().path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        TPeer peer;
        QVERIFY(peer.Register(port));
        peer.Send("JOIN " + joins);
        // The joins come in the order the server handles them, which need not be the order of the setting.
        const auto waitForJoins = [&](const char* nick) {
            std::vector<TChannelCase> pending = channels;
            while (!pending.empty()) {
                const std::optional<std::string> line = peer.WaitFor([&](const std::string& l) {
                    return l.starts_with(nick) && Contains(l, " JOIN ") &&
                           std::any_of(pending.begin(), pending.end(),
                                       [&](const TChannelCase& c) { return Contains(l, c.Wire()); });
                });
                if (!line)
                    return false;
                std::erase_if(pending, [&](const TChannelCase& c) { return Contains(*line, c.Wire()); });
            }
            return true;
        };
        QVERIFY(waitForJoins(":bob!"));
        QProcess program;
        const auto stop = FRun.Start(program, data.path());
        QVERIFY(program.waitForStarted(WaitMs));
        QVERIFY(waitForJoins(":taro!"));
        for (const TSaid& said : TextsToSay(channels)) {
            int status = -1;
            FRun.Command(data.path(), QStringLiteral("--send"),
                         QStringLiteral("SendPrivMessage %1 :%2").arg(ToQ(said.Channel.Name), ToQ(said.Typed)),
                         &status);
            QCOMPARE(status, 0);
            const int codePage = said.Channel.CodePage;
            const std::string head = "PRIVMSG " + said.Channel.Wire() + " :";
            std::vector<WideString> received;
            WideString all;
            while (all.size() < said.Arrives.size()) {
                const std::optional<std::string> line =
                    peer.WaitFor([&](const std::string& l) { return l.starts_with(":taro!") && Contains(l, head); });
                QVERIFY2(line.has_value(), WideToUtf8(said.Typed).c_str());
                QVERIFY2(line->size() + 2 <= 512, line->c_str());
                const std::string body = line->substr(line->find(head) + head.size());
                if (codePage == cpJIS) {
                    QVERIFY2(std::none_of(body.begin(), body.end(), [](char c) { return c & 0x80; }), line->c_str());
                }
                received.push_back(codePage == cpJIS ? DecodeText(cpJIS, body) : Utf8ToWide(body));
                all += received.back();
            }
            QCOMPARE(ToQ(all), ToQ(said.Arrives));
            const bool long_ = said.Typed.size() > 100;
            QCOMPARE(received.size() > 1, long_);
            // The log shows what was typed, each piece of a long text as a line of its own.
            for (const WideString& shown : long_ ? received : std::vector<WideString>{said.Typed}) {
                QTRY_VERIFY2_WITH_TIMEOUT(testing::TProgramRun::TextLogsIn(data.path()).contains(ToQ(shown)),
                                          WideToUtf8(shown).c_str(), WaitMs);
            }
            pieces(said, received);
        }
        QVERIFY(!peer.Saw([](const std::string& line) { return Contains(line, ":taro!") && Contains(line, "QUIT"); }));
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(WaitMs));
    }

    static QString ToQ(const WideString& text) { return QString::fromStdU16String(text); }

    testing::TProgramRun FRun;

private slots:
    void saysEveryCharacterAsTypedOnNgircd()
    {
        testing::NgircdFixture server;
        OMBREL_QTEST_START(server);
        SaysEverythingAsTyped(server.Port(), {JisChannel, Utf8Channel},
                              [](const TSaid&, const std::vector<WideString>&) {});
    }

    // irc2 keeps 512 bytes as strictly as ngircd and takes JIS channel names; irssi reads the JIS channel as
    // a Japanese user would.
    // Its decoder (the host's ISO-2022-JP) knows JIS X 0208 only, so the lines with NEC row 13 or
    // NEC-selected kanji (①, 髙, 﨑), which CP932-aware readers take, are compared only when it reads them.
    void saysEveryCharacterAsTypedOnIrc2ToIrssi()
    {
        testing::Irc2Fixture server;
        OMBREL_QTEST_START(server);
        testing::IrssiClient irssi({server.Port(), "irssitest", "#jis", "ISO-2022-JP"});
        OMBREL_QTEST_START(irssi);
        int compared = 0;
        SaysEverythingAsTyped(server.Port(), {JisChannel, Utf8Channel, JisNamedChannel},
                              [&](const TSaid& said, const std::vector<WideString>& received) {
                                  if (said.Channel.Name != JisChannel.Name)
                                      return;
                                  for (const WideString& piece : received) {
                                      if (host::IconvToWide(EncodeText(cpJIS, piece), cpJIS) != piece)
                                          continue;
                                      ++compared;
                                      QVERIFY2(irssi.WaitForLog(WideToUtf8(piece)), irssi.ChannelLog().c_str());
                                  }
                              });
        QVERIFY(compared >= 3); // the katakana line and the pieces of the long line
    }
};

QTEST_GUILESS_MAIN(ProgramTextEndToEndTest)
#include "ProgramTextEndToEndTest.moc"
