// The regional settings as Windows reports them for the current user.

#include "common/Regional.h"

#include <gtest/gtest.h>
#include <vector>
#include <windows.h>

namespace duvelin {
namespace {

std::string LocaleValue(LCTYPE type) {
    char text[128] = {};
    int size = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text, sizeof text);
    return size > 0 ? std::string(text) : std::string();
}

// Under Wine the user locale follows LC_ALL or LANG (LC_ALL=de_DE.UTF-8).
TEST(UserRegionalSettings, GermanLocale) {
    const std::string locale = LocaleValue(LOCALE_SNAME);
    if (locale != "de-DE")
        GTEST_SKIP() << "The user locale is " << locale << ", not de-DE";
    const RegionalSettings settings = UserRegionalSettings();
    EXPECT_EQ(settings.decimalSeparator, ",");
    EXPECT_EQ(settings.longTimeFormat, "HH:mm:ss");
    EXPECT_EQ(FormatLongTime(settings, 9, 5, 7), "09:05:07");
    EXPECT_EQ(FormatFloat(settings, -1234.5), "-1234,5");
    // Windows writes German short dates with two-digit day and month, Wine with as few digits as needed.
    const std::string date = FormatShortDate(settings, 2024, 3, 1);
    EXPECT_TRUE(date == "01.03.2024" || date == "1.3.2024") << settings.shortDateFormat;
    EXPECT_EQ(FormatShortDate(settings, 1999, 12, 31), "31.12.1999");
}

// Sets the user's own choices for some locale values, as the Control Panel does, and puts the earlier
// ones back at the end.
class UserLocaleChoices {
public:
    void Set(LCTYPE type, const char* value) {
        saved_.push_back({type, LocaleValue(type)});
        ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, type, value)) << GetLastError();
    }
    ~UserLocaleChoices() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            SetLocaleInfoA(LOCALE_USER_DEFAULT, it->first, it->second.c_str());
    }

private:
    std::vector<std::pair<LCTYPE, std::string>> saved_;
};

// The user's choices win over the locale's defaults.
TEST(UserRegionalSettings, FollowsTheUsersOwnChoices) {
    UserLocaleChoices choices;
    choices.Set(LOCALE_SDECIMAL, "#");
    choices.Set(LOCALE_SSHORTDATE, "yyyy-MM-dd");
    choices.Set(LOCALE_STIMEFORMAT, "H.mm.ss");
    const RegionalSettings settings = UserRegionalSettings();
    EXPECT_EQ(settings.decimalSeparator, "#");
    EXPECT_EQ(settings.shortDateFormat, "yyyy-MM-dd");
    EXPECT_EQ(settings.longTimeFormat, "H.mm.ss");
    EXPECT_EQ(FormatDateTime(settings, 2024, 3, 1, 9, 5, 7), "2024-03-01 9.05.07");
    EXPECT_EQ(FormatFloat(settings, 0.5), "0#5");
}

} // namespace
} // namespace duvelin
