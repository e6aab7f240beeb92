#include "common/Regional.h"

#include <langinfo.h>
#include <locale.h>

namespace duvelin {

namespace {

// The locale the environment names (LC_ALL, LC_*, LANG), released on every path.
class EnvironmentLocale {
public:
    EnvironmentLocale() : locale_(newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr))) {
        // A name the C library does not know (a locale that is not installed) falls back to "C".
        if (locale_ == static_cast<locale_t>(nullptr))
            locale_ = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    }
    ~EnvironmentLocale() {
        if (locale_ != static_cast<locale_t>(nullptr))
            freelocale(locale_);
    }
    EnvironmentLocale(const EnvironmentLocale&) = delete;
    EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;

    // The locale's text for `item`; `fallback` when it has none (an empty text is a valid answer for
    // the AM/PM designators, so only `emptyIsNone` items treat it as none).
    std::string Item(nl_item item, const char* fallback, bool emptyIsNone = false) const {
        const char* text = locale_ != static_cast<locale_t>(nullptr) ? nl_langinfo_l(item, locale_) : nullptr;
        return text && !(emptyIsNone && *text == '\0') ? std::string(text) : std::string(fallback);
    }

private:
    locale_t locale_;
};

} // namespace

RegionalSettings UserRegionalSettings() {
    EnvironmentLocale locale;
    RegionalSettings settings;
    settings.decimalSeparator = locale.Item(RADIXCHAR, ".", true);
    settings.shortDateFormat = PictureFromStrftime(locale.Item(D_FMT, "%m/%d/%y"));
    settings.longTimeFormat = PictureFromStrftime(locale.Item(T_FMT, "%H:%M:%S"));
    settings.amDesignator = locale.Item(AM_STR, "AM");
    settings.pmDesignator = locale.Item(PM_STR, "PM");
    return settings;
}

} // namespace duvelin
