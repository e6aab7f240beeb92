#include "common/Regional.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <locale.h>
#include <map>
#include <optional>
#include <string>

namespace duvelin {
namespace {

// Sets locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment : public testing::Test {
protected:
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, CLocale) {
    const std::pair<const char*, const char*> cases[] = {
        {"C", nullptr},           // LC_ALL wins
        {nullptr, "C.UTF-8"},     // LANG alone
        {"xx_YY.keine", nullptr}, // a locale that is not installed falls back to C
    };
    for (const auto& [all, lang] : cases) {
        Set("LC_ALL", all);
        Set("LC_NUMERIC", nullptr);
        Set("LC_TIME", nullptr);
        Set("LANG", lang);
        RegionalSettings settings = UserRegionalSettings();
        EXPECT_EQ(settings.decimalSeparator, ".") << (all ? all : lang);
        EXPECT_EQ(settings.shortDateFormat, "MM/dd/yy") << (all ? all : lang);
        EXPECT_EQ(settings.longTimeFormat, "HH:mm:ss") << (all ? all : lang);
        EXPECT_EQ(settings.amDesignator, "AM");
        EXPECT_EQ(settings.pmDesignator, "PM");
    }
}

TEST_F(LocaleEnvironment, GermanLocaleWhenInstalled) {
    locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (german == static_cast<locale_t>(nullptr))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    freelocale(german);
    Set("LC_ALL", "de_DE.UTF-8");
    RegionalSettings settings = UserRegionalSettings();
    EXPECT_EQ(settings.decimalSeparator, ",");
    EXPECT_EQ(settings.shortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(settings.longTimeFormat, "HH:mm:ss");
}

} // namespace
} // namespace duvelin
