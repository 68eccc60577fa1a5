/*
 * Checks the record lists and the pointer and number lists under them: growth, bounds, deep
 * copies, error texts and the exact bytes of the saved form. Most record tests build a tree of
 * servers and channels with FillServers, pass it through Assign or a stream, and compare the
 * results field by field or through Saved. Failures are compared by their full message, which
 * ErrorText catches. The record lists answer null for a read outside the list, while the lists of
 * pointers and numbers raise.
 */
#include "SampleRecords.h"
#include "records/ListClone.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace ombrel {
namespace {

using sample::TTestChannel;
using sample::TTestServer;
using sample::TTestServerList;

// A list that forgets to say how its properties are copied.
class TBareList : public TSongDataArray {
public:
    const char* ClassName() const override { return "TBareList"; }

protected:
    // The items are channels without an owner. A list of servers assigned to this one therefore
    // fails at its first item, when a server is copied into a channel.
    TSongData* CreateItem(int index) override { return StoreNewItem<TTestChannel>(index); }
};

// Values differ by position so that a swapped or skipped item shows up: server 1, channel 0 is
// "#ch10". Position lies above 2^32 and ErrorCode is zero or negative, which would reveal a field
// cut to 32 bits or a lost sign.
void FillServers(TTestServerList& list, int servers, int channels)
{
    for (int s = 0; s < servers; ++s) {
        TTestServer* server = list.Add();
        server->Host = "irc" + std::to_string(s) + ".example.jp";
        for (int c = 0; c < channels; ++c) {
            TTestChannel* channel = server->Add();
            channel->Name = "#ch" + std::to_string(s) + std::to_string(c);
            channel->PassWord = "\x88\xC3\x8D\x86"; // Shift_JIS bytes are stored as they are
            channel->AutoConnect = (c % 2) == 0;
            channel->Logged = true;
            channel->FileName = "log/" + channel->Name;
            channel->Position = (std::int64_t{1} << 40) + c;
            channel->ErrorCode = -s;
        }
    }
}

// Gives the saved bytes, so that two whole trees can be compared at once. Host is not part of them
// and has to be compared separately.
std::string Saved(const TSongData& record)
{
    std::ostringstream out;
    record.SaveToStream(out);
    return out.str();
}

// Returns the message of the exception, or a marker when none is raised, so that a missing error
// fails the comparison with a readable text.
template <class Fn> std::string ErrorText(Fn fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(TSongDataArrayTest, CapacityGrowsByTheListRule)
{
    // The capacity after each add: it changes only when the list is full, so adds 1 to 4 share 4
    // and the 13th add takes 12 to 28.
    const int expected[] = {4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 28};
    TTestServer server;
    for (int i = 0; i < 13; ++i) {
        server.Add();
        EXPECT_EQ(server.Capacity(), expected[i]) << "after " << i + 1 << " adds";
    }
    EXPECT_EQ(server.Count(), 13);

    // The same rule without a list, carried further: steps of 4 up to 12, then steps of 16 up to
    // 76, then a quarter of the capacity, here 76 + 19 = 95.
    int capacity = 0;
    std::vector<int> steps;
    for (int i = 0; i < 8; ++i)
        steps.push_back(capacity = TListClone::GrownCapacity(capacity));
    EXPECT_EQ(steps, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
}

TEST(TSongDataArrayTest, AssignMakesAnIndependentDeepCopy)
{
    TTestServerList source;
    FillServers(source, 3, 2);
    TTestServerList copy;
    copy.Assign(&source);

    ASSERT_EQ(copy.Count(), 3);
    for (int s = 0; s < 3; ++s) {
        TTestServer* server = copy.Items(s);
        // Different addresses with equal contents show that the items were copied and are not
        // shared, at both levels of the tree.
        EXPECT_NE(server, source.Items(s));
        EXPECT_EQ(server->Host, source.Items(s)->Host);
        ASSERT_EQ(server->Count(), 2);
        for (int c = 0; c < 2; ++c) {
            EXPECT_NE(server->Items(c), source.Items(s)->Items(c));
            EXPECT_EQ(*server->Items(c), *source.Items(s)->Items(c));
            // The owner must be the copied server. A pointer taken over from the source would
            // dangle once the source is gone.
            EXPECT_EQ(server->Items(c)->FOwner, server);
        }
    }

    // Changes an item, a property and an item count in the copy; the source must keep all three.
    copy.Items(1)->Items(0)->Name = "#changed";
    copy.Items(1)->Host = "other";
    copy.Items(2)->Delete(1);
    EXPECT_EQ(source.Items(1)->Items(0)->Name, "#ch10");
    EXPECT_EQ(source.Items(1)->Host, "irc1.example.jp");
    EXPECT_EQ(source.Items(2)->Count(), 2);
}

TEST(TSongDataArrayTest, AssignReplacesTheDestinationAndKeepsTheCapacity)
{
    TTestServerList source;
    FillServers(source, 5, 0);
    TTestServerList dest;
    // The destination starts larger than the source, with 13 servers and capacity 28. After the
    // copy it has 5 servers and the source's capacity of 8.
    FillServers(dest, 13, 1);
    dest.Assign(&source);
    EXPECT_EQ(dest.Count(), 5);
    EXPECT_EQ(dest.Capacity(), source.Capacity());
    // The old server 4 had one channel. None is left, so items are replaced and not merged.
    EXPECT_EQ(dest.Items(4)->Count(), 0);
}

TEST(TSongDataArrayTest, AssignToItselfKeepsTheItems)
{
    TTestServerList list;
    FillServers(list, 2, 2);
    const std::string before = Saved(list);
    // An Assign that emptied the destination before reading the source would lose everything here.
    list.Assign(&list);
    EXPECT_EQ(Saved(list), before);
}

TEST(TSongDataArrayTest, AssignmentErrorsNameBothClasses)
{
    TTestServerList list;
    FillServers(list, 1, 1);
    TTestChannel channel;
    TTestServer server;
    TBareList bare;

    // Each message names the source class first and then the destination class, with nil in place
    // of a null pointer. The list cases fail in the property copy, which the source list runs:
    // TTestServer accepts only another TTestServer, and TBareList leaves the base version in
    // place.
    const std::pair<std::string, std::string> cases[] = {
        {ErrorText([&] { channel.Assign(&list); }), "TTestServerList を TTestChannel に代入することはできません"},
        {ErrorText([&] { channel.Assign(nullptr); }), "nil を TTestChannel に代入することはできません"},
        {ErrorText([&] { channel.AssignTo(nullptr); }), "TTestChannel を nil に代入することはできません"},
        {ErrorText([&] { server.Assign(&channel); }), "TTestChannel を TTestServer に代入することはできません"},
        {ErrorText([&] { list.Assign(&server); }), "TTestServer を TTestServerList に代入することはできません"},
        {ErrorText([&] {
             TBareList other;
             other.Assign(&bare);
         }),
         "TBareList を TBareList に代入することはできません"},
        // The destination makes channels, and a server cannot be copied into one.
        {ErrorText([&] {
             TTestServerList one;
             FillServers(one, 1, 0);
             bare.Assign(&one);
         }),
         "TTestServer を TTestChannel に代入することはできません"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);
    // ErrorText compares only the message, so the exception type is checked here.
    EXPECT_THROW(channel.Assign(&list), EConvertError);
}

TEST(TSongDataArrayTest, ItemAccessOutsideTheListAnswersNullOrRaises)
{
    TTestServer server;
    EXPECT_EQ(server.Items(0), nullptr);
    server.Add()->Name = "#a";
    server.Add()->Name = "#b";
    server.Add()->Name = "#c";
    EXPECT_EQ(server.Items(-1), nullptr);
    // With three items the capacity is 4, so index 3 is an allocated slot without an item. It must
    // answer null just like an index past the capacity.
    EXPECT_EQ(server.Items(server.Count()), nullptr);
    EXPECT_EQ(server.Items(server.Capacity()), nullptr);

    TTestChannel source;
    source.Name = "#new";
    TTestChannel* kept = server.Items(1);
    // SetItems copies the values into the item already in the list. The item keeps its address and
    // its owner, and the source stays with the caller.
    server.SetItems(1, &source);
    EXPECT_EQ(server.Items(1), kept);
    EXPECT_EQ(kept->Name, "#new");
    EXPECT_EQ(kept->FOwner, &server);
    // Unlike a read with Items, a change outside the list raises.
    EXPECT_EQ(ErrorText([&] { server.SetItems(3, &source); }), "リストのインデックスが範囲を超えています (3)");
    EXPECT_EQ(ErrorText([&] { server.Delete(-1); }), "リストのインデックスが範囲を超えています (-1)");

    // The later items move down by one, and the slot left at the end reads as null again.
    server.Delete(0);
    ASSERT_EQ(server.Count(), 2);
    EXPECT_EQ(server.Items(0)->Name, "#new");
    EXPECT_EQ(server.Items(1)->Name, "#c");
    EXPECT_EQ(server.Items(2), nullptr);
}

TEST(TSongDataArrayTest, CapacityChangesFreeOrKeepItems)
{
    TTestServer server;
    for (int i = 0; i < 6; ++i)
        server.Add()->Name = "#" + std::to_string(i);
    server.SetCapacity(20);
    EXPECT_EQ(server.Count(), 6);
    // Shrinking below the count drops the items from index 2 on. TListClone refuses the same
    // request with an error.
    server.SetCapacity(2);
    EXPECT_EQ(server.Count(), 2);
    EXPECT_EQ(server.Capacity(), 2);
    EXPECT_EQ(server.Items(1)->Name, "#1");
    EXPECT_THROW(server.SetCapacity(-1), EListError);
    // The list is full at 2, and the growth rule adds 4 to a small capacity, which gives 6.
    server.Add();
    EXPECT_EQ(server.Capacity(), 6);
    server.Clear();
    EXPECT_EQ(server.Count(), 0);
    EXPECT_EQ(server.Capacity(), 0);
}

TEST(TSongDataArrayTest, StreamRoundTripReplacesTheItems)
{
    TTestServerList source;
    FillServers(source, 3, 2);
    std::istringstream in(Saved(source));
    TTestServerList loaded;
    // The target holds more servers and channels than the stream, so any item that survived the
    // load would change the count or the saved bytes.
    FillServers(loaded, 4, 3);
    loaded.LoadFromStream(in);
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(Saved(loaded), Saved(source));
    EXPECT_EQ(*loaded.Items(2)->Items(1), *source.Items(2)->Items(1));
    EXPECT_EQ(loaded.Items(2)->Items(1)->FOwner, loaded.Items(2));
    // The load must stop exactly behind the last record. There is no end mark, so a caller could
    // otherwise not read on from the same stream.
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
}

TEST(TSongDataArrayTest, StreamLayoutIsLittleEndianWithoutHeaders)
{
    TTestServer empty;
    // An empty list is saved as its count alone, four zero bytes.
    EXPECT_EQ(Saved(empty), std::string(4, '\0'));

    TTestServer server;
    TTestChannel* channel = server.Add();
    channel->Name = "#a";
    channel->AutoConnect = true;
    channel->FileName = "f";
    channel->Position = 0x0102030405060708;
    channel->ErrorCode = -2;
    // The 25 bytes are 4 for the count, 3 for Name, 1 for PassWord, 2 for the booleans, 3 for
    // FileName, 8 for Position and 4 for ErrorCode. The length is given because the text contains
    // NULs, and "f" is a separate literal because it would otherwise be read as another digit of
    // the hex escape before it.
    const std::string expected("\x01\x00\x00\x00" // count
                               "\x02#a"           // Name
                               "\x00"             // PassWord
                               "\x01\x00"         // AutoConnect, Logged
                               "\x01\x00"
                               "f"                                // FileName
                               "\x08\x07\x06\x05\x04\x03\x02\x01" // Position
                               "\xFE\xFF\xFF\xFF",                // ErrorCode
                               25);
    EXPECT_EQ(Saved(server), expected);
}

TEST(StreamIOTest, StringsKeepTheirBytesOrAreCutToTheField)
{
    struct Case {
        std::string text;
        std::size_t lengthBytes;
        std::size_t writtenLength;
    };
    // Each width is tried with an empty text, with the longest that fits and with one that is too
    // long. With one length byte, 300 characters are cut to 255; with two, 70000 are cut to 65535.
    const Case cases[] = {
        {"", 1, 0}, {std::string(255, 'x'), 1, 255},     {std::string(300, 'y'), 1, 255},
        {"", 2, 0}, {std::string(65535, 'w'), 2, 65535}, {std::string(70000, 'z'), 2, 65535},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        if (c.lengthBytes == 1)
            StreamIO::WriteShortString(out, c.text);
        else
            StreamIO::WriteWordString(out, c.text);
        const std::string bytes = out.str();
        ASSERT_EQ(bytes.size(), c.lengthBytes + c.writtenLength) << c.text.size();
        // The cast keeps a length byte of 0xFF at 255; a signed char would turn it into a huge
        // size.
        std::size_t length = static_cast<unsigned char>(bytes[0]);
        if (c.lengthBytes == 2)
            length |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[1])) << 8;
        EXPECT_EQ(length, c.writtenLength);

        std::istringstream in(bytes);
        const std::string read = c.lengthBytes == 1 ? StreamIO::ReadShortString(in) : StreamIO::ReadWordString(in);
        EXPECT_EQ(read, c.text.substr(0, c.writtenLength));
    }
}

TEST(StreamIOTest, ReadingEndsTextAtZeroAndAcceptsAnyTrueByte)
{
    // The first field has length 4 but its text ends at the zero after "ab". The whole field is
    // still consumed, or the next read would start at the c and take it for a length. The last
    // byte, 7, counts as true, and after it the stream is empty.
    std::istringstream in(std::string("\x04"
                                      "ab\0c"
                                      "\x03\x00"
                                      "d\0e"
                                      "\x07",
                                      11));
    EXPECT_EQ(StreamIO::ReadShortString(in), "ab");
    EXPECT_EQ(StreamIO::ReadWordString(in), "d");
    EXPECT_TRUE(StreamIO::ReadBool(in));
    EXPECT_THROW(StreamIO::ReadBool(in), EReadError);
}

TEST(TSongDataArrayTest, EveryTruncatedStreamRaisesAReadError)
{
    TTestServerList source;
    FillServers(source, 2, 2);
    const std::string bytes = Saved(source);
    // Covers every possible cut, from an empty stream to one missing byte. A cut between two
    // records fails as well, because the count at the start promises more of them.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        std::istringstream in(bytes.substr(0, cut));
        TTestServerList list;
        EXPECT_THROW(list.LoadFromStream(in), EReadError) << "cut at " << cut;
    }
}

TEST(TSongDataArrayTest, ImpossibleCountsRaiseWithoutReservingMemory)
{
    const std::string cases[] = {
        std::string("\xFF\xFF\xFF\xFF", 4), // -1
        std::string("\x00\x00\x00\x80", 4), // most negative
        std::string("\xFF\xFF\xFF\x7F"
                    "\x02#a",
                    7), // 2^31-1 items, one half of a record
    };
    for (const std::string& bytes : cases) {
        std::istringstream in(bytes);
        TTestServer server;
        EXPECT_THROW(server.LoadFromStream(in), EReadError);
        // A capacity of at most 4 shows that room is made as items are read and not from the
        // count, which in the last case claims over two billion.
        EXPECT_LE(server.Capacity(), 4);
    }
}

class TSongDataArrayFileTest : public ::testing::Test {
protected:
    testing::TTempFolder folder;
};

TEST_F(TSongDataArrayFileTest, FileRoundTripReplacesAnOlderFile)
{
    const std::string name = folder.File("Servers.dat");
    TTestServerList big;
    // The first file is the larger one. Bytes left over from it might go unnoticed by the load, so
    // the file size is compared too.
    FillServers(big, 4, 4);
    big.SaveToFile(name);
    TTestServerList source;
    FillServers(source, 1, 2);
    source.SaveToFile(name);

    TTestServerList loaded;
    loaded.LoadFromFile(name);
    EXPECT_EQ(Saved(loaded), Saved(source));
    EXPECT_EQ(std::filesystem::file_size(name), Saved(source).size());
}

TEST_F(TSongDataArrayFileTest, FilesThatCannotBeOpenedRaise)
{
    TTestServerList list;
    EXPECT_THROW(list.LoadFromFile(folder.File("missing.dat")), EFileError);
    // The folder "no" does not exist, and saving does not create it.
    EXPECT_THROW(list.SaveToFile(folder.File("no/such.dat")), EFileError);
}

// Records every notification so that the hook's calls can be checked.
class TRecordingList : public TListClone {
public:
    std::vector<std::pair<void*, TListNotification>> calls;

protected:
    void Notify(void* entry, TListNotification action) override { calls.emplace_back(entry, action); }
};

TEST(TListCloneTest, InsertAcceptsPositionsUpToTheCount)
{
    int a = 1, b = 2, c = 3;
    TListClone list;
    list.Add(&a);
    // A position equal to the count appends, so this gives a, c. The next two calls make it a, b,
    // c and then null, a, b, c; a null entry takes a place like any other.
    list.Insert(1, &c);
    list.Insert(1, &b);
    list.Insert(0, nullptr);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(0), nullptr);
    EXPECT_EQ(list.Items(1), &a);
    EXPECT_EQ(list.Items(2), &b);
    EXPECT_EQ(list.Items(3), &c);
    EXPECT_EQ(ErrorText([&] { list.Insert(5, &a); }), "リストのインデックスが範囲を超えています (5)");
    EXPECT_EQ(ErrorText([&] { list.Insert(-1, &a); }), "リストのインデックスが範囲を超えています (-1)");
    // Index 4 is valid for Insert but not for Items or Delete, which need an existing entry.
    EXPECT_EQ(ErrorText([&] { list.Items(4); }), "リストのインデックスが範囲を超えています (4)");
    EXPECT_EQ(ErrorText([&] { list.Delete(4); }), "リストのインデックスが範囲を超えています (4)");
    EXPECT_THROW(list.Items(-1), EListError);

    list.Delete(1);
    EXPECT_EQ(list.Items(1), &b);
    EXPECT_EQ(list.Count(), 3);
}

TEST(TListCloneTest, CapacityAndCountStayInTheirBounds)
{
    int a = 1;
    TListClone list;
    for (int i = 0; i < 13; ++i)
        list.Add(&a);
    // From here on 13 entries sit in a capacity of 28. A capacity of 12 is therefore below the
    // count and refused, while 13 is accepted.
    EXPECT_EQ(list.Capacity(), 28);

    const std::pair<std::string, std::string> cases[] = {
        {ErrorText([&] { list.SetCapacity(12); }), "リストの容量が超えました (12)"},
        {ErrorText([&] { list.SetCapacity(TListClone::MaxListSize + 1); }), "リストの容量が超えました (134217728)"},
        {ErrorText([&] { list.SetCount(-1); }), "リストの個数を超えました (-1)"},
        {ErrorText([&] { list.SetCount(TListClone::MaxListSize + 1); }), "リストの個数を超えました (134217728)"},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected);

    list.SetCapacity(13);
    EXPECT_EQ(list.Capacity(), 13);
    // SetCount raises the capacity to exactly the count asked for, not by the growth rule, and
    // fills the new places with null.
    list.SetCount(40);
    EXPECT_EQ(list.Capacity(), 40);
    EXPECT_EQ(list.Items(13), nullptr);
    EXPECT_EQ(list.Items(39), nullptr);
    list.SetCount(2);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1), &a);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(TListCloneTest, NotifyReportsOnlyRealEntries)
{
    int a = 1, b = 2;
    TRecordingList list;
    list.Add(&a);
    list.Add(nullptr);
    list.Insert(0, &b);
    // The list is now b, a, null. Cutting it to one entry removes a and the null, but only a is
    // reported.
    list.SetCount(1);
    using N = TListNotification;
    const std::vector<std::pair<void*, N>> expected = {{&a, N::lnAdded}, {&b, N::lnAdded}, {&a, N::lnDeleted}};
    EXPECT_EQ(list.calls, expected);
}

TEST(TNumericListTest, KeepsValuesInOrder)
{
    TNumericList list;
    EXPECT_EQ(list.IndexOf(0), -1);
    list.Add(50220);
    list.Add(65001);
    list.Add(50220);
    EXPECT_EQ(list.IndexOf(50220), 0);
    EXPECT_EQ(list.IndexOf(65001), 1);
    EXPECT_EQ(list.IndexOf(932), -1);

    // Position 3 equals the count and appends. With 932 put in front, the list reads 932, 50220,
    // 65001, 50220, -5.
    list.Insert(3, -5);
    list.Insert(0, 932);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Items(0), 932);
    EXPECT_EQ(list.Items(4), -5);
    EXPECT_EQ(ErrorText([&] { list.Items(5); }), "リストのインデックスが範囲を超えています (5)");
    // The highest valid position is now 5. The refused insert must leave the count as it was.
    EXPECT_THROW(list.Insert(7, 1), EListError);
    EXPECT_EQ(list.Count(), 5);

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOf(932), -1);
}

} // namespace
} // namespace ombrel
