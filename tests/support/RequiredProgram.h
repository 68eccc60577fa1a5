#pragma once
// What a test does when a program it needs (a Debian IRC server, a second client, the keyring daemon, a
// font) is missing: in CI (CI=true, as .ci/run sets it) the test fails and names what is missing; in a
// user's plain run it is skipped with that reason. A program that is there but does not start always fails.
#include <cstdlib>
#include <string_view>

namespace ombrel::testing {

inline bool MissingProgramsFail()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

} // namespace ombrel::testing

// For GoogleTest (in a test body or SetUp): `fixture` has Start(), Missing() and Error().
#define OMBREL_GTEST_START(fixture)                                                                                    \
    do {                                                                                                               \
        if (!(fixture).Start()) {                                                                                      \
            if ((fixture).Missing() && !::ombrel::testing::MissingProgramsFail()) {                                    \
                GTEST_SKIP() << (fixture).Error();                                                                     \
            }                                                                                                          \
            FAIL() << (fixture).Error();                                                                               \
        }                                                                                                              \
    } while (false)

// For Qt Test: skip or fail for a missing program named by `reason` (a C string).
#define OMBREL_QTEST_MISSING(reason)                                                                                   \
    do {                                                                                                               \
        if (::ombrel::testing::MissingProgramsFail()) {                                                                \
            QFAIL(reason);                                                                                             \
        }                                                                                                              \
        QSKIP(reason);                                                                                                 \
    } while (false)

// For Qt Test: starts `fixture` (Start(), Missing(), Error()), skipping or failing as above.
#define OMBREL_QTEST_START(fixture)                                                                                    \
    do {                                                                                                               \
        if (!(fixture).Start()) {                                                                                      \
            if ((fixture).Missing()) {                                                                                 \
                OMBREL_QTEST_MISSING((fixture).Error().c_str());                                                       \
            }                                                                                                          \
            QFAIL((fixture).Error().c_str());                                                                          \
        }                                                                                                              \
    } while (false)
