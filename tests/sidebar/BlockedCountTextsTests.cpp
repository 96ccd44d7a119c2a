#include "sidebar/BlockedCountTexts.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

// A pinned tile's help text; the count texts themselves are tested with the
// sidebar's rules.
TEST(BlockedCountTexts, TitleGainsTheHelpSentenceOnlyForACount)
{
    EXPECT_EQ(titleWithBlockedCount("Inbox", 0), "Inbox");
    EXPECT_EQ(titleWithBlockedCount("Inbox", -1), "Inbox");
    EXPECT_EQ(titleWithBlockedCount("Inbox", 1), "Inbox, 1 pop-up or redirect blocked");
    EXPECT_EQ(titleWithBlockedCount("Inbox", 3), "Inbox, 3 pop-ups or redirects blocked");
    EXPECT_EQ(titleWithBlockedCount("Inbox", 250), "Inbox, 250 pop-ups or redirects blocked");
}

} // namespace
} // namespace tavro
