#include "common/Regional.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace duvelin {

namespace {

struct PictureFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

enum class PictureKind { Date, Time };

void AppendNumber(std::string& out, int value, int minDigits) {
    char buffer[16];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
    if (value < 0)
        out += '-';
    for (int digits = static_cast<int>(end - buffer); digits < minDigits; ++digits)
        out += '0';
    out.append(buffer, end);
}

// The first character of a designator, whole even when it is a multi-byte UTF-8 sequence.
std::string_view FirstCharacter(std::string_view text) {
    if (text.empty())
        return text;
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return text.substr(0, length);
}

enum class PictureField { Day, Month, Year, Era, Hour12, Hour24, Minute, Second, Designator };

struct PictureLetter {
    char letter;
    PictureKind kind;
    PictureField field;
};

// The letters of Windows date and time pictures. In a picture of the other kind, and for every other
// character, a letter stands for itself.
constexpr PictureLetter PictureLetters[] = {
    {'d', PictureKind::Date, PictureField::Day},        {'M', PictureKind::Date, PictureField::Month},
    {'y', PictureKind::Date, PictureField::Year},       {'g', PictureKind::Date, PictureField::Era},
    {'h', PictureKind::Time, PictureField::Hour12},     {'H', PictureKind::Time, PictureField::Hour24},
    {'m', PictureKind::Time, PictureField::Minute},     {'s', PictureKind::Time, PictureField::Second},
    {'t', PictureKind::Time, PictureField::Designator},
};

const PictureLetter* FindPictureLetter(char c, PictureKind kind) {
    for (const PictureLetter& entry : PictureLetters) {
        if (entry.letter == c && entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

// One run of a picture letter, `run` letters long.
void AppendField(std::string& out, PictureField field, int run, const PictureFields& f,
                 const RegionalSettings& r) {
    int two = run >= 2 ? 2 : 1;
    switch (field) {
    case PictureField::Day:
        if (run <= 2)
            AppendNumber(out, f.day, two);
        break; // ddd and dddd name the weekday, which the settings hold no names for
    case PictureField::Month:
        AppendNumber(out, f.month, two);
        break;
    case PictureField::Year:
        if (run <= 2)
            AppendNumber(out, f.year % 100, two);
        else
            AppendNumber(out, f.year, 4);
        break;
    case PictureField::Era:
        break; // eras are not shown
    case PictureField::Hour12:
        AppendNumber(out, f.hour % 12 == 0 ? 12 : f.hour % 12, two);
        break;
    case PictureField::Hour24:
        AppendNumber(out, f.hour, two);
        break;
    case PictureField::Minute:
        AppendNumber(out, f.minute, two);
        break;
    case PictureField::Second:
        AppendNumber(out, f.second, two);
        break;
    case PictureField::Designator: {
        const std::string& designator = f.hour < 12 ? r.amDesignator : r.pmDesignator;
        out += run >= 2 ? std::string_view(designator) : FirstCharacter(designator);
        break;
    }
    }
}

// Expands a Windows date or time picture. Text in single quotes is copied ('' inside quotes or
// outside gives one quote); an unclosed quote runs to the end.
std::string FormatPicture(std::string_view picture, PictureKind kind, const PictureFields& fields,
                          const RegionalSettings& regional) {
    std::string out;
    std::size_t i = 0;
    while (i < picture.size()) {
        char c = picture[i];
        if (c == '\'' && i + 1 < picture.size() && picture[i + 1] == '\'') {
            out += '\'';
            i += 2;
        } else if (c == '\'') {
            ++i;
            while (i < picture.size()) {
                if (picture[i] == '\'') {
                    if (i + 1 < picture.size() && picture[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += picture[i++];
            }
        } else if (const PictureLetter* letter = FindPictureLetter(c, kind)) {
            int run = 0;
            while (i < picture.size() && picture[i] == c) {
                ++run;
                ++i;
            }
            AppendField(out, letter->field, run, fields, regional);
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The significant digits of a finite, non-zero magnitude and its exponent: d1.d2d3... * 10^exponent.
// Kept in a fixed buffer, as numbers are formatted once per value of a large read.
struct DecimalDigits {
    char digits[24];
    std::size_t count = 0;
    int exponent = 0;

    std::string_view Digits() const { return {digits, count}; }
};

// Scientific digits of to_chars, "d[.ddd]e[+-]xx", taken apart in one pass.
template <typename Number> DecimalDigits Decompose(Number magnitude, int precision) {
    char buffer[64];
    auto result = precision > 0 ? std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                                std::chars_format::scientific, precision - 1)
                                : std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                                std::chars_format::scientific);
    DecimalDigits d;
    const char* p = buffer;
    const char* const end = result.ptr;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.' && d.count < sizeof d.digits)
            d.digits[d.count++] = *p;
    }
    bool negative = false;
    if (p != end)
        ++p; // the 'e'
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    for (; p != end; ++p)
        d.exponent = d.exponent * 10 + (*p - '0');
    if (negative)
        d.exponent = -d.exponent;
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    return d;
}

// The layout of FormatFloat for a double or a float; a float shows the shortest digits that give the
// float back, which are those of the double that those digits make.
template <typename Number>
void AppendGeneral(std::string& out, const RegionalSettings& regional, Number value) {
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-INF" : "INF";
        return;
    }
    if (value == 0) {
        out += '0';
        return;
    }

    constexpr int Precision = 15;
    Number magnitude = std::fabs(value);
    DecimalDigits d = Decompose(magnitude, 0);
    if (d.count > Precision)
        d = Decompose(magnitude, Precision);
    const std::string_view digits = d.Digits();

    if (value < 0)
        out += '-';
    int intDigits = d.exponent + 1;
    if (intDigits <= Precision && d.exponent >= -5) {
        if (intDigits <= 0) {
            out += '0';
            out += regional.decimalSeparator;
            out.append(static_cast<std::size_t>(-intDigits), '0');
            out += digits;
        } else if (digits.size() <= static_cast<std::size_t>(intDigits)) {
            out += digits;
            out.append(static_cast<std::size_t>(intDigits) - digits.size(), '0');
        } else {
            out += digits.substr(0, static_cast<std::size_t>(intDigits));
            out += regional.decimalSeparator;
            out += digits.substr(static_cast<std::size_t>(intDigits));
        }
        return;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += regional.decimalSeparator;
        out += digits.substr(1);
    }
    out += 'E';
    AppendNumber(out, d.exponent, 1);
}

// strftime conversions and the picture each stands for, as the C library writes them and with the
// "-" or "_" flag (no leading zero or space). Conversions not listed give nothing.
struct StrftimePicture {
    char code;
    std::string_view padded;
    std::string_view unpadded;
};

constexpr StrftimePicture StrftimePictures[] = {
    {'d', "dd", "d"},
    {'e', "d", "d"},
    {'m', "MM", "M"},
    {'b', "MM", "MM"}, // month names are not held: the number stands in
    {'B', "MM", "MM"},
    {'h', "MM", "MM"},
    {'y', "yy", "yy"},
    {'Y', "yyyy", "yyyy"},
    {'G', "yyyy", "yyyy"},
    {'H', "HH", "H"},
    {'k', "H", "H"},
    {'I', "hh", "h"},
    {'l', "h", "h"},
    {'M', "mm", "m"},
    {'S', "ss", "s"},
    {'p', "tt", "tt"},
    {'P', "tt", "tt"},
    {'D', "MM/dd/yy", "MM/dd/yy"},
    {'F', "yyyy-MM-dd", "yyyy-MM-dd"},
    {'T', "HH:mm:ss", "HH:mm:ss"},
    {'R', "HH:mm", "HH:mm"},
    {'r', "hh:mm:ss tt", "hh:mm:ss tt"},
};

const StrftimePicture* FindStrftimePicture(char code) {
    for (const StrftimePicture& entry : StrftimePictures) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

// Conversions that stand for literal text.
constexpr std::pair<char, char> StrftimeLiterals[] = {{'n', '\n'}, {'t', '\t'}, {'%', '%'}};

// The character a conversion gives when it stands for literal text, else 0.
char StrftimeLiteral(char code) {
    for (const auto& [literalCode, text] : StrftimeLiterals) {
        if (literalCode == code)
            return text;
    }
    return 0;
}

} // namespace

std::string FormatShortDate(const RegionalSettings& regional, int year, int month, int day) {
    return FormatPicture(regional.shortDateFormat, PictureKind::Date, {year, month, day, 0, 0, 0}, regional);
}

std::string FormatLongTime(const RegionalSettings& regional, int hour, int minute, int second) {
    return FormatPicture(regional.longTimeFormat, PictureKind::Time, {0, 0, 0, hour, minute, second},
                         regional);
}

std::string FormatDateTime(const RegionalSettings& regional, int year, int month, int day, int hour,
                           int minute, int second) {
    return FormatShortDate(regional, year, month, day) + ' ' + FormatLongTime(regional, hour, minute, second);
}

void AppendFloat(std::string& out, const RegionalSettings& regional, double value) {
    AppendGeneral(out, regional, value);
}

void AppendFloat(std::string& out, const RegionalSettings& regional, float value) {
    AppendGeneral(out, regional, value);
}

std::string FormatFloat(const RegionalSettings& regional, double value) {
    std::string out;
    AppendFloat(out, regional, value);
    return out;
}

std::string LocalizeDecimal(const RegionalSettings& regional, std::string_view plainDecimal) {
    std::string out(plainDecimal);
    auto point = out.find('.');
    if (point != std::string::npos)
        out.replace(point, 1, regional.decimalSeparator);
    return out;
}

std::string PictureFromStrftime(std::string_view format) {
    std::string out;
    std::string literal; // pending literal text, quoted when it holds a letter or a quote
    auto flushLiteral = [&] {
        bool quote = false;
        for (char c : literal)
            quote = quote || c == '\'' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!quote) {
            out += literal;
        } else {
            out += '\'';
            for (char c : literal)
                out += c == '\'' ? std::string("''") : std::string(1, c);
            out += '\'';
        }
        literal.clear();
    };
    auto picture = [&](std::string_view text) {
        flushLiteral();
        out += text;
    };

    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            literal += format[i];
            continue;
        }
        ++i;
        bool unpadded = false;
        while (i < format.size() &&
               (format[i] == '-' || format[i] == '_' || format[i] == '0' || format[i] == '^' ||
                format[i] == '#' || format[i] == 'E' || format[i] == 'O')) {
            unpadded = unpadded || format[i] == '-' || format[i] == '_';
            ++i;
        }
        if (i == format.size())
            break;
        if (const StrftimePicture* entry = FindStrftimePicture(format[i]))
            picture(unpadded ? entry->unpadded : entry->padded);
        else if (const char text = StrftimeLiteral(format[i]))
            literal += text;
        // anything else names a weekday or has no picture counterpart: it is dropped
    }
    flushLiteral();
    return out;
}

} // namespace duvelin
