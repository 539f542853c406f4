/*
 * Pins the number helpers: a lenient reader that takes the leading number, two strict readers that
 * return nullopt for unsuitable text, rounding to the even neighbour, and the conversion back to
 * text.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

namespace tamix {
namespace {

// Text without a leading number gives 0, not an error. A second point ends the number, and so does
// an e, which makes "1e5" read as 1 and not 100000.
TEST(NumberTextTest, LeadingNumberReadsUpToTheFirstOtherCharacter) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"12a", 12}, {"a", 0},           {"", 0},     {"  42", 42}, {"-3x", -3}, {"+7", 7}, {"1.5.5", 1.5},
        {".5", 0.5}, {"2500.5", 2500.5}, {" 1 2", 1}, {"-", 0},     {"1e5", 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
    }
}

// A half goes to the even neighbour: 7500.5 down to 7500 but 7501.5 up to 7502. std::round would
// give 7501 for the first.
TEST(NumberTextTest, RoundsHalvesToEven) {
    EXPECT_EQ(RoundHalfEven(2500.5), 2500);
    EXPECT_EQ(RoundHalfEven(7500.5), 7500);
    EXPECT_EQ(RoundHalfEven(7501.5), 7502);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.6), 3);
}

TEST(NumberTextTest, WholeTextMustBeOneNumber) {
    EXPECT_EQ(WholeTextToInt32(" 3 "), 3);
    // Here a fraction is accepted and rounded, whereas ParseInt32 below refuses "6900.5".
    EXPECT_EQ(WholeTextToInt32("2.5"), 2);
    EXPECT_EQ(WholeTextToInt32("abc"), std::nullopt);
    EXPECT_EQ(WholeTextToInt32("3x"), std::nullopt);
    EXPECT_EQ(WholeTextToInt32(""), std::nullopt);
    EXPECT_EQ(WholeTextToInt32("99999999999"), std::nullopt);
}

TEST(NumberTextTest, ParseInt32TakesDigitsWithBlanksAround) {
    EXPECT_EQ(ParseInt32("6900"), 6900);
    EXPECT_EQ(ParseInt32(" 6900 "), 6900);
    EXPECT_EQ(ParseInt32("\t-1"), -1);
    EXPECT_EQ(ParseInt32("6900 // x"), std::nullopt);
    EXPECT_EQ(ParseInt32(""), std::nullopt);
    EXPECT_EQ(ParseInt32("6900.5"), std::nullopt);
    EXPECT_EQ(ParseInt32("+-5"), std::nullopt);
    // One more than the largest int32_t, 2147483647, so it is refused instead of wrapping round.
    EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
}

TEST(NumberTextTest, NumberTextShowsAFractionOnlyWhenThereIsOne) {
    EXPECT_EQ(NumberText(12), "12");
    EXPECT_EQ(NumberText(1.5), "1.5");
    EXPECT_EQ(NumberText(0.5), "0.5");
    EXPECT_EQ(NumberText(-3), "-3");
    EXPECT_EQ(NumberText(0), "0");
    EXPECT_EQ(NumberText(2.5), "2.5");
}

}  // namespace
}  // namespace tamix
