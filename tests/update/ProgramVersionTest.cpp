/*
 * Checks that ApplicationTitle pads the release to two digits right behind the minor number: 1.1
 * and 8 give 1.108.
 */
#include "update/ProgramVersion.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

TEST(ProgramVersionTest, TitleShowsTheReleaseWithAtLeastTwoDigits)
{
    EXPECT_EQ(ApplicationTitle(1, 1, 8), u"OmbrelIRC ver.1.108");
    EXPECT_EQ(ApplicationTitle(2, 0, 12), u"OmbrelIRC ver.2.012");
}

} // namespace
} // namespace ombrel
