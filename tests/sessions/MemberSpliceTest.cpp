// A splice applied in place gives the rows of a plain rebuild, and every kept row is where SplicedRow says.
#include "sessions/MemberSplice.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace ombrel {
namespace {

// The rows the splice stands for, built the plain way: before each old row its inserts, then the row unless
// it was removed.
std::vector<std::u16string> Rebuilt(const std::vector<std::u16string>& rows, const std::vector<int>& removed,
                                    const std::vector<TMemberRowInsert>& added)
{
    // The rows are walked by their old numbers, which is what Index and removed refer to. With
    // rows ra, rb, row 0 removed and n0 inserted at 1, row 0 gives nothing and row 1 gives n0,
    // then rb.
    std::vector<std::u16string> result;
    // Runs one step past the last row, so that inserts with an Index equal to the row count land
    // at the end. The bounds check below keeps that extra step from reading a row.
    for (std::size_t row = 0; row <= rows.size(); ++row) {
        for (const TMemberRowInsert& insert : added) {
            if (static_cast<std::size_t>(insert.Index) == row) {
                result.push_back(insert.Row.Caption);
            }
        }
        if (row < rows.size() && std::find(removed.begin(), removed.end(), static_cast<int>(row)) == removed.end()) {
            result.push_back(rows[row]);
        }
    }
    return result;
}

TEST(MemberSpliceTest, InPlaceSpliceMatchesARebuild)
{
    // The fixed seed makes every run draw the same rounds, so the round number printed on failure
    // is enough to find the case again.
    std::mt19937 random(20261225);
    for (int round = 0; round < 2000; ++round) {
        const int count = static_cast<int>(random() % 12);
        std::vector<std::u16string> rows;
        for (int i = 0; i < count; ++i) {
            // Captions are unique within a round: ra to rk for old rows, n0 to n4 for inserts.
            // Comparing captions further down therefore identifies a row, not just its text.
            rows.push_back(u"r" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
        }
        std::vector<int> removed;
        for (int i = 0; i < count; ++i) {
            if (random() % 3 == 0) {
                removed.push_back(i);
            }
        }
        std::vector<TMemberRowInsert> added;
        for (int i = 0, inserts = static_cast<int>(random() % 6); i < inserts; ++i) {
            // The index may equal count, which means after the last row. The added one also keeps
            // the modulus above zero when there are no rows.
            added.push_back({static_cast<int>(random() % static_cast<unsigned>(count + 1)),
                             {u"n" + std::u16string(1, static_cast<char16_t>(u'0' + i)), -1}});
        }
        // Inserts are put in ascending Index order, and those for the same place keep the order
        // they were drawn in. The caption callback below indexes this sorted list.
        std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.Index < b.Index; });
        const std::vector<std::u16string> wanted = Rebuilt(rows, removed, added);

        std::vector<std::u16string> spliced = rows;
        SpliceRows(spliced, removed, InsertIndexes(added), [&](std::size_t i) { return added[i].Row.Caption; });
        ASSERT_EQ(spliced, wanted) << "round " << round;
        for (int row = 0; row < count; ++row) {
            // A negative place is accepted only for a removed row. A removed row given a place
            // fails too: its caption is no longer in the result, so the comparison finds another
            // one or at() throws.
            const int moved = SplicedRow(row, removed, added);
            if (moved < 0) {
                EXPECT_NE(std::find(removed.begin(), removed.end(), row), removed.end());
            } else {
                EXPECT_EQ(spliced.at(static_cast<std::size_t>(moved)), rows[static_cast<std::size_t>(row)]);
            }
        }
    }
}

} // namespace
} // namespace ombrel
