/*
 * Checks the message records and their lists: taking a message by destination, the saved bytes,
 * and copying between the plain kind and the kind with an ID. Both kinds share destination and
 * message, but a plain record saves these two while the other saves only its ID.
 */
#include "sessions/CSpTalk.h"

#include <gtest/gtest.h>
#include <sstream>

namespace ombrel {
namespace {

void AddMessage(TExtMessageList& list, const char* dest, const char* message)
{
    TExtMessage* item = list.Add();
    item->SetDest(dest);
    item->SetMessage(message);
}

TEST(CSpTalkTest, TakeMessageTakesTheFirstExactMatch)
{
    TExtMessageList list;
    AddMessage(list, "#a", "first");
    AddMessage(list, "#A", "other case");
    AddMessage(list, "#a", "second");
    // The match is case-sensitive, and the message found is removed from the list. That is why the
    // same call later gives "second" and then an empty string.
    EXPECT_EQ(list.TakeMessage("#a"), "first");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->Message(), "other case");
    EXPECT_EQ(list.TakeMessage("#a"), "second");
    EXPECT_EQ(list.TakeMessage("#a"), "");
    EXPECT_EQ(list.TakeMessage("#b"), "");
    EXPECT_EQ(list.Count(), 1);
}

TEST(CSpTalkTest, ExtMessageStreamRoundTrip)
{
    TExtMessageList list;
    AddMessage(list, "#\x93\xFA\x96\x7B", "hi");
    // 255 characters are the most that a one-byte length can describe.
    AddMessage(list, "", std::string(255, 'x').c_str());
    std::ostringstream out;
    list.SaveToStream(out);
    // The 13 bytes are the count of 2, then the first record: a length of 5 with its text and a
    // length of 2 with "hi".
    EXPECT_EQ(out.str().substr(0, 4 + 1 + 5 + 1 + 2), std::string("\x02\x00\x00\x00\x05#\x93\xFA\x96\x7B\x02hi", 13));

    TExtMessageList again;
    AddMessage(again, "#old", "dropped");
    std::istringstream in(out.str());
    again.LoadFromStream(in);
    ASSERT_EQ(again.Count(), 2);
    EXPECT_EQ(again.Items(0)->Dest(), "#\x93\xFA\x96\x7B");
    EXPECT_EQ(again.Items(1)->Message(), std::string(255, 'x'));
}

TEST(CSpTalkTest, DexMessageRecordHoldsTheIdAlone)
{
    TDexMessageList list;
    TDexMessage* item = list.Add();
    item->SetDest("#a");
    item->SetMessage("hi");
    item->SetID(0x01020304);
    std::ostringstream out;
    list.SaveToStream(out);
    // Four bytes of count and four of ID, lowest byte first. Dest is therefore empty after
    // loading.
    EXPECT_EQ(out.str(), std::string("\x01\x00\x00\x00\x04\x03\x02\x01", 8));

    TDexMessageList again;
    std::istringstream in(out.str());
    again.LoadFromStream(in);
    ASSERT_EQ(again.Count(), 1);
    EXPECT_EQ(again.Items(0)->ID(), 0x01020304);
    EXPECT_EQ(again.Items(0)->Dest(), "");
}

TEST(CSpTalkTest, AssignCopiesAsFarAsTheDestinationReaches)
{
    TDexMessage dex;
    dex.SetDest("#a");
    dex.SetMessage("hi");
    dex.SetID(3);
    TDexMessage dexCopy;
    dexCopy.Assign(&dex);
    EXPECT_EQ(dexCopy.Dest(), "#a");
    EXPECT_EQ(dexCopy.ID(), 3);

    TExtMessage ext;
    ext.Assign(&dex);
    EXPECT_EQ(ext.Message(), "hi");

    TDexMessage fromExt;
    // Set beforehand to show that the copy leaves the ID alone and does not reset it.
    fromExt.SetID(9);
    fromExt.Assign(&ext);
    EXPECT_EQ(fromExt.Dest(), "#a");
    EXPECT_EQ(fromExt.ID(), 9) << "a plain message carries no ID";

    TExtMessageList extList;
    AddMessage(extList, "#a", "x");
    TDexMessageList converted;
    // The destination list creates items of its own kind, and each is filled from a plain message.
    converted.Assign(&extList);
    ASSERT_EQ(converted.Count(), 1);
    EXPECT_EQ(converted.Items(0)->Message(), "x");

    TExtMessageList list;
    EXPECT_THROW(ext.Assign(&list), EConvertError);
}

} // namespace
} // namespace ombrel
