// An address a test writes out. One that does not parse fails the test and
// gives an empty address.
#pragma once

#include "platform/Url.h"

#include <gtest/gtest.h>

namespace tavro::testing {

inline Url address(const char* text)
{
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Url();
}

} // namespace tavro::testing
