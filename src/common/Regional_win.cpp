#include "common/Regional.h"

#include <windows.h>

namespace duvelin {

namespace {

// One text of the user's locale in the ANSI code page; `fallback` when the locale has none.
std::string LocaleText(LCTYPE type, const char* fallback) {
    int size = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, nullptr, 0);
    if (size <= 0)
        return fallback;
    std::string text(static_cast<std::size_t>(size), '\0');
    size = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text.data(), size);
    if (size <= 0)
        return fallback;
    text.resize(static_cast<std::size_t>(size - 1)); // the count includes the terminating NUL
    return text;
}

} // namespace

RegionalSettings UserRegionalSettings() {
    RegionalSettings settings;
    settings.decimalSeparator = LocaleText(LOCALE_SDECIMAL, ",");
    settings.shortDateFormat = LocaleText(LOCALE_SSHORTDATE, "dd.MM.yyyy");
    settings.longTimeFormat = LocaleText(LOCALE_STIMEFORMAT, "HH:mm:ss");
    settings.amDesignator = LocaleText(LOCALE_S1159, "");
    settings.pmDesignator = LocaleText(LOCALE_S2359, "");
    return settings;
}

} // namespace duvelin
