#pragma once
// Names the cases of a parameterised suite after their Name field, so a failure says which row of the table
// failed instead of a number.
#include <gtest/gtest.h>
#include <string>

namespace ombrel::testing {

struct TCaseName {
    template <class TCase> std::string operator()(const ::testing::TestParamInfo<TCase>& info) const
    {
        return info.param.Name;
    }
};

} // namespace ombrel::testing
