#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docstore/docstore.h"
#include "docstore/template_format.h"

namespace docstore::templates {
namespace {

struct FormatCase {
    const char* value;
    const char* format;
    const char* expected;
};

void ExpectFormats(const std::vector<FormatCase>& cases) {
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatValue(c.value, c.format), c.expected)
            << '"' << c.value << "\" with \"" << c.format << '"';
    }
}

TEST(TemplateFormat, TextFormatsByFirstThreeLetters) {
    ExpectFormats({
        {"hello WORLD", "sen", "Hello world"},
        {"hello  wORLD x", "title", "Hello  World X"},
        {"Mixed 1", "upper", "MIXED 1"},
        {"Mixed 1", "low", "mixed 1"},
        {"", "sen", ""},
    });
}

TEST(TemplateFormat, NumberPatterns) {
    ExpectFormats({
        {"7", "000", "007"},
        {"2.5", "#.##", "2.5"},
        {"5", "#.##", "5"},
        {"0.5", "#.00", ".50"},
        {"2.345", "0.00", "2.35"},
        {"-2.345", "0.00", "-2.35"},
        {"0.999", "0.00", "1.00"},
        {"99.5", "0", "100"},
        {"1234567", "#,##0", "1,234,567"},
        {"1234.5", "#,##0.00", "1,234.50"},
        {"123", "#,##0", "123"},
        {"0.25", "0%", "25%"},
        {"0.1234", "0.0%", "12.3%"},
        {"-0.001", "0.00", "0.00"},
        {"12345", "0", "12345"},
        {"12345", "00", "12345"},
        {" 42 ", "\\#0", "#42"},
        {"42", "$ 0.00 total", "$ 42.00 total"},
        {"1e3", "0", "1000"},
        {"5551234", "###-####", "555-1234"},
        {"0", "#", ""},
        {"0", "0", "0"},
        {"abc", "0.00", "abc"},
        {"12", "abc", "12"},
    });
}

TEST(TemplateFormat, DatePatterns) {
    ExpectFormats({
        {"2024-01-05 07:09:03", "yyyy-mm-dd", "2024-01-05"},
        {"2024-01-05 07:09:03", "dd/mm/yy", "05/01/24"},
        {"2024-01-05 07:09:03", "hh:nn:ss", "07:09:03"},
        {"2024-01-05 07:09:03", "h:n:s", "7:9:3"},
        {"2024-01-05 07:09:03", "hh:mm", "07:09"},
        {"2024-01-05 07:09:03", "dddd d mmmm", "Friday 5 January"},
        {"2024-01-05 07:09:03", "ddd, mmm", "Fri, Jan"},
        {"2024-01-05", "yyyy-mm-dd hh:nn", "2024-01-05 00:00"},
        {"2024-01-05", "\\d\\a\\y d", "day 5"},
        {"2024-02-30", "yyyy", "2024-02-30"},  // not a calendar day
        {"2024-01-05 24:00:00", "yyyy", "2024-01-05 24:00:00"},
        {"2024-01-05", "0.00", "2024-01-05"},
    });
}

TEST(TemplateFormat, WeekdayAndWeekOfYearStartOnSunday) {
    struct Case {
        const char* date;
        const char* weekday;
        const char* week;
    };
    const std::vector<Case> cases = {
        {"2024-01-01", "2", "1"},                              // a Monday: week 1 holds 1 January
        {"2024-01-06", "7", "1"},                              // Saturday
        {"2024-01-07", "1", "2"},                              // Sunday starts week 2
        {"2023-01-01", "1", "1"},                              // 1 January on a Sunday
        {"2023-12-31", "1", "53"}, {"2022-12-31", "7", "53"},  // 1 January 2022 was a Saturday
        {"2000-02-29", "3", "10"},                             // 1 January 2000 was a Saturday
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatValue(c.date, "w"), c.weekday) << c.date;
        EXPECT_EQ(FormatValue(c.date, "ww"), c.week) << c.date;
    }
}

TEST(TemplateFormat, ThroughAFieldTagThePatternIsLowerCased) {
    auto node = std::make_shared<Document>();
    node->Fields().AddField("when", "2024-03-09 18:30:00");
    node->Fields().AddField("amount", "1234.5");
    EXPECT_EQ(node->HTMLExport("<@field ID=\"when\" for=\"DD MMM YYYY HH:NN\">"), "09 Mar 2024 18:30");
    EXPECT_EQ(node->HTMLExport("<@field ID=\"amount\" for=\"#,##0.00\">"), "1,234.50");
    EXPECT_EQ(node->Fields().Field("amount")->Value(), "1,234.50") << "the formatted value is written back";
}

}  // namespace
}  // namespace docstore::templates
