/*
 * Checks the DCC rules that need no connection: the name a received file is saved under, byte
 * counts sent as 32-bit acknowledgements, and the fields a transfer record copies and stores.
 * DCCAckBytes narrows a count to its low 32 bits and DCCAckedCount widens one again with the help
 * of the count sent, so the two have to agree. The table-driven tests print the input of a failing
 * case.
 */
#include "dcc/CDCC.h"

#include <gtest/gtest.h>
#include <sstream>

namespace ombrel {
namespace {

struct TNameCase {
    std::u16string Offered;
    std::u16string Saved;
};

TEST(DCCRulesTest, OfferedNamesNeverLeaveTheDownloadFolder)
{
    // What follows the last slash, backslash or drive colon counts, less control characters and a
    // leading dot; if nothing is left the name is "received_file". The explicit length 9 keeps the
    // embedded null, where a plain literal would end after the two dots.
    const TNameCase cases[] = {
        {u"report.txt", u"report.txt"},
        {u"..\\..\\a.txt", u"a.txt"},
        {u"../../.bashrc", u"bashrc"},
        {u"/etc/passwd", u"passwd"},
        {u"C:\\Windows\\win.ini", u"win.ini"},
        {u"C:evil.exe", u"evil.exe"},
        {u"..", u"received_file"},
        {u".", u"received_file"},
        {u"", u"received_file"},
        {u"dir/", u"received_file"},
        {u"a\r\nPRIVMSG #x :hi.txt", u"aPRIVMSG #x :hi.txt"},
        {std::u16string(u"..\0/x.txt", 9), u"x.txt"},
        {u"bad\x01name\x7f.txt", u"badname.txt"},
        {u"写真.jpg", u"写真.jpg"},
        {u"..\x0A./..\x0D./z", u"z"},
    };
    for (const TNameCase& c : cases) {
        EXPECT_EQ(DCCSafeFileName(c.Offered), c.Saved) << WideToUtf8(c.Offered);
    }
}

TEST(DCCRulesTest, AVeryLongNameIsCutToOneFileNameKeepingItsExtension)
{
    // The limit counts UTF-8 bytes, not characters: あ takes three, so 255 of them would make 765
    // bytes, too long for a file name.
    const std::u16string name = DCCSafeFileName(std::u16string(10000, u'あ') + u".txt");
    EXPECT_LE(WideToUtf8(name).size(), 255u);
    EXPECT_TRUE(name.ends_with(u"あ.txt"));
    const std::u16string noExtension = DCCSafeFileName(std::u16string(10000, u'x'));
    EXPECT_EQ(noExtension, std::u16string(255, u'x'));
}

struct TAckCase {
    std::int64_t Length;
    std::string Bytes;
};

TEST(DCCRulesTest, AcknowledgementsAreTheLowThirtyTwoBitsMostSignificantFirst)
{
    // 10000 is 0x2710, hence the bytes 27 10 at the end; 2^32 + 5 keeps just the 5. The literals
    // with zero bytes need their length, or the string would be empty.
    const TAckCase cases[] = {
        {4096, std::string("\x00\x00\x10\x00", 4)},  {8192, std::string("\x00\x00\x20\x00", 4)},
        {10000, std::string("\x00\x00\x27\x10", 4)}, {0, std::string(4, '\0')},
        {0xFFFFFFFFLL, "\xFF\xFF\xFF\xFF"},          {(1LL << 32) + 5, std::string("\x00\x00\x00\x05", 4)},
    };
    for (const TAckCase& c : cases) {
        EXPECT_EQ(DCCAckBytes(c.Length), c.Bytes) << c.Length;
    }
}

struct TAckedCase {
    std::uint32_t Ack;
    std::int64_t Sent;
    std::int64_t Acked;
};

TEST(DCCRulesTest, AnAcknowledgementCountsModuloFourGibibytesBelowWhatWasSent)
{
    constexpr std::int64_t gib4 = 1LL << 32;
    // With 2^32 + 10 bytes sent the low half is 10. An acknowledgement of 5 lies 5 behind it and
    // means 2^32 + 5, while 0xFFFFFFF0 is above 10 and so belongs to the round before.
    const TAckedCase cases[] = {
        {1000, 1000, 1000},
        {1000, 5000, 1000},
        {0x80000000u, 0x80000000LL, 0x80000000LL}, // would be negative as a signed 32-bit count
        {5, gib4 + 10, gib4 + 5},
        {0xFFFFFFF0u, gib4 + 10, gib4 - 16}, // still behind the wrap
        {10, gib4 + 10, gib4 + 10},
        {0, 0, 0},
    };
    for (const TAckedCase& c : cases) {
        EXPECT_EQ(DCCAckedCount(c.Ack, c.Sent), c.Acked) << c.Ack << " of " << c.Sent;
    }
}

TEST(DCCRulesTest, ARecordCopiesAndStoresItsTransferFieldsButNotItsState)
{
    TOmbrelIRCDCCData source;
    source.IsSend = true;
    source.ServerName = u"ircnet";
    source.DestName = u"taro";
    source.FileName = u"a b.txt";
    source.DestFile = u"/home/u/a b.txt";
    // More than 32 bits hold, so a copy or stored record that narrowed the position would come
    // back as 7.
    source.Position = (1LL << 32) + 7;
    source.ErrorCode = 10054;
    source.ErrorDesc = u"Connection reset by peer";
    source.Visible = true;
    source.Finished = true;
    TOmbrelIRCDCCData copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.Position, source.Position);
    EXPECT_EQ(copy.DestFile, source.DestFile);
    EXPECT_FALSE(copy.Visible);
    EXPECT_FALSE(copy.Finished);

    std::stringstream stream;
    source.SaveToStream(stream);
    TOmbrelIRCDCCData read;
    read.LoadFromStream(stream);
    EXPECT_TRUE(read.IsSend);
    EXPECT_EQ(read.ServerName, u"ircnet");
    EXPECT_EQ(read.FileName, u"a b.txt");
    EXPECT_EQ(read.Position, source.Position);
    EXPECT_EQ(read.ErrorCode, 10054);
    EXPECT_EQ(read.ErrorDesc, source.ErrorDesc);
    // Loading has to consume exactly what saving wrote, or a record stored behind this one would
    // be read from the wrong place.
    EXPECT_EQ(stream.peek(), std::char_traits<char>::eof());
}

} // namespace
} // namespace ombrel
