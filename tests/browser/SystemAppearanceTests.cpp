// The desktop's light or dark style as the pages follow it: read at once
// and a quarter second after each change notice, told only when it changed.
#include "support/ManualScheduler.h"
#include "browser/SystemAppearance.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;

TEST(SystemAppearance, OnlyDarkInAnyCaseMeansDark)
{
    EXPECT_EQ(SystemAppearance::styleFrom(std::string("Dark")), PageAppearance::Style::dark);
    EXPECT_EQ(SystemAppearance::styleFrom(std::string("dark")), PageAppearance::Style::dark);
    EXPECT_EQ(SystemAppearance::styleFrom(std::string("Light")), PageAppearance::Style::light);
    EXPECT_EQ(SystemAppearance::styleFrom(std::nullopt), PageAppearance::Style::light);
}

TEST(SystemAppearance, AChangeIsReadAtOnceAndAgainLaterAndToldOnce)
{
    ManualScheduler scheduler;
    std::optional<std::string> desktop;
    int reads = 0;
    SystemAppearance appearance([&] {
        ++reads;
        return desktop;
    }, scheduler.scheduleFunction());
    int told = 0;
    appearance.styleChanged.connect([&] { ++told; });
    EXPECT_EQ(appearance.style(), PageAppearance::Style::light);

    // The desktop settles only after its notice: the late read sees it.
    appearance.scheduleRereads();
    scheduler.advance(0s);
    EXPECT_EQ(told, 0);
    desktop = "Dark";
    scheduler.advance(250ms);
    EXPECT_EQ(appearance.style(), PageAppearance::Style::dark);
    EXPECT_EQ(told, 1);

    // Two notices in a row leave only the latest pair of reads.
    reads = 0;
    appearance.scheduleRereads();
    scheduler.advance(100ms);
    appearance.scheduleRereads();
    scheduler.advance(1s);
    EXPECT_EQ(reads, 3) << "one at once for each notice, one late read for the second";
    EXPECT_EQ(told, 1) << "nothing changed";
}
