#pragma once

#include <string>
#include <string_view>

namespace duvelin {

// The user's regional settings that number, date and time texts follow. The formats use the Windows
// picture letters: d dd M MM yy yyyy for dates; H HH (24 h), h hh (12 h), m mm, s ss and tt (AM/PM)
// for times; text in single quotes and every other character stand for themselves.
struct RegionalSettings {
    std::string decimalSeparator = ",";
    std::string shortDateFormat = "dd.MM.yyyy";
    std::string longTimeFormat = "HH:mm:ss";
    std::string amDesignator = "AM";
    std::string pmDesignator = "PM";

    // German settings, as tests pass them.
    static RegionalSettings German() { return {}; }

    friend bool operator==(const RegionalSettings&, const RegionalSettings&) = default;
};

// The settings of the user running the program, from the platform (the Windows locale; elsewhere the
// C library's locale from the environment).
RegionalSettings UserRegionalSettings();

// Date pictures know d, dd (day), M, MM (month; longer runs give MM, month names are not held),
// y, yy (two-digit year) and yyy, yyyy (full year); ddd and dddd (weekday names) give nothing.
std::string FormatShortDate(const RegionalSettings& regional, int year, int month, int day);
// Time pictures know h, hh (12 h, 0 shown as 12), H, HH, m, mm, s, ss, t (first character of the
// designator) and tt (the whole AM or PM designator).
std::string FormatLongTime(const RegionalSettings& regional, int hour, int minute, int second);
// The short date, a space and the long time.
std::string FormatDateTime(const RegionalSettings& regional, int year, int month, int day, int hour,
                           int minute, int second);
// General decimal format with at most 15 significant digits: the shortest digits that give the value
// back, else the value rounded to 15 digits. Fixed-point for 0.00001 <= |value| < 1E15, otherwise
// "d,dddE[-]x"; negative zero is "0", and NaN and infinities are "NAN", "INF" and "-INF".
std::string FormatFloat(const RegionalSettings& regional, double value);
// FormatFloat appended to `out`: no allocation once `out` has room, for formatting value after value.
void AppendFloat(std::string& out, const RegionalSettings& regional, double value);
// A single-precision value with the shortest digits that give it back (0.1f is "0,1", not the double
// 0.100000001490116), in FormatFloat's layout.
void AppendFloat(std::string& out, const RegionalSettings& regional, float value);
// A decimal number written with "." (as drivers deliver fixed-point values) in the user's form.
std::string LocalizeDecimal(const RegionalSettings& regional, std::string_view plainDecimal);

// A strftime format (as the C library's D_FMT and T_FMT give it) as a Windows picture. %a and %A
// (weekday names) are dropped, %b, %B and %h become MM; codes without a picture counterpart are dropped.
std::string PictureFromStrftime(std::string_view format);

} // namespace duvelin
