#include "common/Regional.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>
#include <utility>

namespace duvelin {
namespace {

RegionalSettings WithPictures(std::string date, std::string time) {
    RegionalSettings settings = RegionalSettings::German();
    settings.shortDateFormat = std::move(date);
    settings.longTimeFormat = std::move(time);
    return settings;
}

TEST(FormatShortDate, Pictures) {
    struct Case {
        std::string picture;
        int year, month, day;
        std::string expected;
    };
    const Case cases[] = {
        {"dd.MM.yyyy", 2024, 3, 1, "01.03.2024"},
        {"dd.MM.yyyy", 1999, 12, 31, "31.12.1999"},
        {"d.M.yy", 2024, 3, 1, "1.3.24"},
        {"d.M.yyyy", 2024, 11, 22, "22.11.2024"},
        {"yyyy-MM-dd", 2005, 7, 9, "2005-07-09"},
        {"y/M/d", 2005, 7, 9, "5/7/9"},
        {"dd.MM.yyyy", 5, 1, 2, "02.01.0005"},
        {"MMM yyyy", 2024, 3, 1, "03 2024"},              // month names are not held: the number stands in
        {"dddd, dd.MM.yyyy", 2024, 3, 1, ", 01.03.2024"}, // weekday names give nothing
        {"dd 'de' MM", 2024, 3, 1, "01 de 03"},           // quoted letters are text
        {"'Tag' d", 2024, 3, 9, "Tag 9"},
        {"dd''MM", 2024, 3, 1, "01'03"}, // '' is one quote
        {"'it''s' d", 2024, 3, 1, "it's 1"},
        {"d 'offen", 2024, 3, 1, "1 offen"},    // an unclosed quote runs to the end
        {"dd. HH:mm", 2024, 3, 1, "01. HH:mm"}, // time letters are text in a date picture
        {"gg yyyy", 2024, 3, 1, " 2024"},       // eras are not shown
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatShortDate(WithPictures(c.picture, ""), c.year, c.month, c.day), c.expected)
            << c.picture;
}

TEST(FormatLongTime, Pictures) {
    struct Case {
        std::string picture, am, pm;
        int hour, minute, second;
        std::string expected;
    };
    const Case cases[] = {
        {"HH:mm:ss", "", "", 9, 5, 7, "09:05:07"},
        {"HH:mm:ss", "", "", 23, 59, 59, "23:59:59"},
        {"H:m:s", "", "", 9, 5, 7, "9:5:7"},
        {"hh:mm:ss tt", "AM", "PM", 0, 30, 0, "12:30:00 AM"},
        {"hh:mm:ss tt", "AM", "PM", 12, 0, 0, "12:00:00 PM"},
        {"h:mm tt", "AM", "PM", 13, 45, 0, "1:45 PM"},
        {"h:mm tt", "AM", "PM", 11, 59, 0, "11:59 AM"},
        {"h:mm t", "AM", "PM", 18, 5, 0, "6:05 P"},
        {"HH:mm tt", "", "", 18, 5, 0, "18:05 "}, // German designators are empty
        {"tt h:mm", "vorm.", "nachm.", 15, 0, 0, "nachm. 3:00"},
        {"HH 'Uhr' mm", "", "", 9, 5, 0, "09 Uhr 05"},
        {"HH'h'mm", "", "", 9, 5, 0, "09h05"},
        {"HH:mm dd", "", "", 9, 5, 0, "09:05 dd"}, // date letters are text in a time picture
    };
    for (const auto& c : cases) {
        RegionalSettings settings = WithPictures("", c.picture);
        settings.amDesignator = c.am;
        settings.pmDesignator = c.pm;
        EXPECT_EQ(FormatLongTime(settings, c.hour, c.minute, c.second), c.expected) << c.picture;
    }
}

TEST(FormatDateTime, DateSpaceTime) {
    EXPECT_EQ(FormatDateTime(RegionalSettings::German(), 2024, 3, 1, 14, 5, 9), "01.03.2024 14:05:09");
    EXPECT_EQ(FormatDateTime(RegionalSettings::German(), 2024, 3, 1, 0, 0, 0), "01.03.2024 00:00:00");
}

TEST(FormatFloat, GeneralFormatWithFifteenDigits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::string expected;
    };
    const Case cases[] = {
        {0.1, "0,1"},
        {1.5, "1,5"},
        {-2.25, "-2,25"},
        {3.0, "3"},
        {100.0, "100"},
        {1234.5, "1234,5"},
        {0.1 + 0.2, "0,3"}, // 0.30000000000000004 needs 17 digits; 15 give 0,3
        {1.0 / 3.0, "0,333333333333333"},
        {2.0 / 3.0, "0,666666666666667"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {-1.25e20, "-1,25E20"},
        {0.00001, "0,00001"},
        {0.000012345, "0,000012345"},
        {0.000001, "1E-6"},
        {1.5e-7, "1,5E-7"},
        {std::numeric_limits<double>::max(), "1,79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "5E-324"}, // the shortest digits that give it back
        {0.0, "0"},
        {-0.0, "0"},
        {std::nan(""), "NAN"},
        {inf, "INF"},
        {-inf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(RegionalSettings::German(), c.value), c.expected) << c.value;

    RegionalSettings point = RegionalSettings::German();
    point.decimalSeparator = ".";
    EXPECT_EQ(FormatFloat(point, 0.1), "0.1");
    EXPECT_EQ(FormatFloat(point, 1.5e-7), "1.5E-7");
}

// Single-precision values (a driver's REAL) show their own shortest digits, appended to what is there.
TEST(FormatFloat, SinglePrecisionShowsItsShortestDigits) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        std::string expected;
    };
    const Case cases[] = {
        {0.1f, "0,1"},
        {1.5f, "1,5"},
        {-0.3f, "-0,3"},
        {1.0f / 3.0f, "0,33333334"},
        {16777216.0f, "16777216"},
        {1e15f, "1E15"},
        {std::numeric_limits<float>::max(), "3,4028235E38"},
        {std::numeric_limits<float>::denorm_min(), "1E-45"},
        {-0.0f, "0"},
        {inf, "INF"},
        {-inf, "-INF"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        AppendFloat(out, RegionalSettings::German(), c.value);
        EXPECT_EQ(out, "x" + c.expected) << c.value;
    }
}

TEST(LocalizeDecimal, PointBecomesTheSeparator) {
    const std::pair<std::string, std::string> cases[] = {
        {"123.45", "123,45"}, {"-0.50", "-0,50"}, {"42", "42"}, {"", ""}};
    for (const auto& [plain, expected] : cases)
        EXPECT_EQ(LocalizeDecimal(RegionalSettings::German(), plain), expected) << plain;
}

TEST(PictureFromStrftime, Translations) {
    const std::pair<std::string, std::string> cases[] = {
        {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%m/%d/%y", "MM/dd/yy"},
        {"%H:%M:%S", "HH:mm:ss"},
        {"%I:%M:%S %p", "hh:mm:ss tt"},
        {"%r", "hh:mm:ss tt"},
        {"%T", "HH:mm:ss"},
        {"%D", "MM/dd/yy"},
        {"%F", "yyyy-MM-dd"},
        {"%e.%-m.%Y", "d.M.yyyy"},
        {"%k:%M", "H:mm"},
        {"%l:%M %P", "h:mm tt"},
        {"%Ey.%Om", "yy.MM"},
        {"%d %B %Y", "dd MM yyyy"},
        {"%Y\xe5\xb9\xb4%m\xe6\x9c\x88", "yyyy\xe5\xb9\xb4MM\xe6\x9c\x88"}, // non-ASCII text needs no quotes
        {"%Hh%M", "HH'h'mm"},
        {"%H Uhr", "HH' Uhr'"},
        {"it's %H", "'it''s 'HH"},
        {"100%%", "100%"},
        {"%a %d", " dd"},
    };
    for (const auto& [format, picture] : cases)
        EXPECT_EQ(PictureFromStrftime(format), picture) << format;
}

// Each conversion on its own, with and without the flag that drops the leading zero.
TEST(PictureFromStrftime, EveryConversion) {
    const std::pair<std::string, std::string> cases[] = {
        {"%d", "dd"},         {"%-d", "d"},
        {"%e", "d"},          {"%_e", "d"},
        {"%m", "MM"},         {"%-m", "M"},
        {"%b", "MM"},         {"%-b", "MM"},
        {"%B", "MM"},         {"%h", "MM"},
        {"%y", "yy"},         {"%-y", "yy"},
        {"%Y", "yyyy"},       {"%G", "yyyy"},
        {"%H", "HH"},         {"%_H", "H"},
        {"%k", "H"},          {"%I", "hh"},
        {"%-I", "h"},         {"%l", "h"},
        {"%M", "mm"},         {"%-M", "m"},
        {"%S", "ss"},         {"%-S", "s"},
        {"%p", "tt"},         {"%P", "tt"},
        {"%D", "MM/dd/yy"},   {"%-D", "MM/dd/yy"},
        {"%F", "yyyy-MM-dd"}, {"%T", "HH:mm:ss"},
        {"%R", "HH:mm"},      {"%r", "hh:mm:ss tt"},
        {"%n", "\n"},         {"%t", "\t"},
        {"%%", "%"},          {"%", "%"}, // a lone % at the end is text
        {"%-", ""},                       // a flag without a conversion gives nothing
        {"%a", ""},                       // weekday names are not held
        {"%A", ""},           {"%u", ""}, // neither are codes without a picture counterpart
        {"%j", ""},           {"%Z", ""},
        {"%0d", "dd"}, // flags other than - and _ keep the padding
        {"%^p", "tt"},
    };
    for (const auto& [format, picture] : cases)
        EXPECT_EQ(PictureFromStrftime(format), picture) << format;
}

// The translated picture gives what the C library gives for the original format (C locale). Not on
// Windows: the C library's formats are read only elsewhere, and msvcrt's strftime, the reference here,
// lacks %D, %F, %r and %T.
#ifndef _WIN32
TEST(PictureFromStrftime, FormatsLikeTheCLibrary) {
    const std::pair<const char*, bool> formats[] = {
        {"%d.%m.%Y", true},         {"%m/%d/%y", true},     {"%F", true},  {"%D", true},  {"day %d", true},
        {"%H:%M:%S", false},        {"%I:%M:%S %p", false}, {"%r", false}, {"%T", false}, {"%Hh%M", false},
        {"it's %H o'clock", false},
    };
    std::tm times[2] = {};
    times[0].tm_year = 2024 - 1900, times[0].tm_mon = 2, times[0].tm_mday = 1;
    times[0].tm_hour = 0, times[0].tm_min = 5, times[0].tm_sec = 9;
    times[1].tm_year = 1999 - 1900, times[1].tm_mon = 11, times[1].tm_mday = 31;
    times[1].tm_hour = 13, times[1].tm_min = 45, times[1].tm_sec = 0;
    for (const auto& [format, isDate] : formats) {
        for (const std::tm& time : times) {
            char expected[64];
            ASSERT_GT(std::strftime(expected, sizeof expected, format, &time), 0u);
            std::string picture = PictureFromStrftime(format);
            RegionalSettings settings = WithPictures(picture, picture);
            std::string actual =
                isDate ? FormatShortDate(settings, time.tm_year + 1900, time.tm_mon + 1, time.tm_mday)
                       : FormatLongTime(settings, time.tm_hour, time.tm_min, time.tm_sec);
            EXPECT_EQ(actual, expected) << format << " as " << picture;
        }
    }
}
#endif

} // namespace
} // namespace duvelin
