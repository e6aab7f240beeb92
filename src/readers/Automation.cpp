#include "readers/Automation.h"

#include "common/Error.h"

#include <cmath>
#include <limits>

namespace duvelin {

namespace {

[[noreturn]] void ThrowNoObject(std::string_view member) {
    throw Error("EOleError",
                "Aufruf von '" + std::string(member) + "' nicht möglich: kein Automatisierungsobjekt");
}

[[noreturn]] void ThrowCannotConvert(const AutoValue& value, std::string_view target) {
    throw Error("EVariantTypeCastError", "Variante des Typs (" + value.TypeName() +
                                             ") konnte nicht in Typ (" + std::string(target) +
                                             ") konvertiert werden");
}

[[noreturn]] void ThrowOverflow(const AutoValue& value, std::string_view target) {
    throw Error("EVariantOverflowError", "Überlauf bei Konvertierung einer Variante des Typs (" +
                                             value.TypeName() + ") in Typ (" + std::string(target) + ")");
}

// Follows references to the value they end at.
const AutoValue& Deref(const AutoValue& value) {
    const AutoValue* v = &value;
    while (v->Kind() == AutoKind::ByRef)
        v = &v->Target();
    return *v;
}

// Automation dates run from 1 January 100 to the end of 31 December 9999.
constexpr double FirstDate = -657434.0;
constexpr double EndDate = 2958466.0;

// The civil date of a day counted from 1 January 1970 (proleptic Gregorian calendar).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

std::string DateText(const AutoValue& value, const RegionalSettings& regional) {
    const double date = value.Real();
    if (!(date >= FirstDate && date < EndDate))
        ThrowOverflow(value, "String");
    // The whole days count from 30 December 1899, also before it: -1.25 is 29 December, 6 o'clock.
    const auto days = static_cast<std::int64_t>(std::trunc(date));
    int year = 0, month = 0, day = 0;
    CivilFromDays(days - 25569, year, month, day);
    return FormatShortDate(regional, year, month, day);
}

// Rounds to the nearest integer, halves to the even one, as automation rounds to integers.
double RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double rest = value - floor;
    if (rest > 0.5)
        return floor + 1;
    if (rest < 0.5)
        return floor;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

std::int64_t RoundCurrency(std::int64_t tenThousandths) {
    std::int64_t whole = tenThousandths / 10000;
    const std::int64_t rest = tenThousandths % 10000;
    const bool odd = whole % 2 != 0;
    if (rest > 5000 || (rest == 5000 && odd))
        ++whole;
    else if (rest < -5000 || (rest == -5000 && odd))
        --whole;
    return whole;
}

std::int32_t CheckedInt32(const AutoValue& value, std::int64_t number) {
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        ThrowOverflow(value, "Integer");
    return static_cast<std::int32_t>(number);
}

std::int32_t Int32FromText(const AutoValue& value) {
    const std::string& text = value.Text();
    std::size_t pos = text.find_first_not_of(' ');
    const std::size_t end = text.find_last_not_of(' ') + 1;
    if (pos == std::string::npos)
        ThrowCannotConvert(value, "Integer");
    bool negative = false;
    if (text[pos] == '-' || text[pos] == '+')
        negative = text[pos++] == '-';
    if (pos == end)
        ThrowCannotConvert(value, "Integer");
    std::int64_t number = 0;
    for (; pos < end; ++pos) {
        if (text[pos] < '0' || text[pos] > '9')
            ThrowCannotConvert(value, "Integer");
        number = number * 10 + (text[pos] - '0');
        if (number > std::int64_t{1} << 32)
            ThrowOverflow(value, "Integer");
    }
    return CheckedInt32(value, negative ? -number : number);
}

} // namespace

AutoValue AutoObject::Call(std::string_view name, const std::vector<AutoValue>& args) const {
    if (!impl_)
        ThrowNoObject(name);
    return impl_->Call(name, args);
}

AutoValue AutoObject::Call(std::string_view name) const {
    return Call(name, std::vector<AutoValue>{});
}

std::string_view KindName(AutoKind kind) {
    switch (kind) {
    case AutoKind::Empty:
        return "Empty";
    case AutoKind::Null:
        return "Null";
    case AutoKind::String:
        return "String";
    case AutoKind::Int8:
        return "ShortInt";
    case AutoKind::UInt8:
        return "Byte";
    case AutoKind::Int16:
        return "SmallInt";
    case AutoKind::UInt16:
        return "Word";
    case AutoKind::Int32:
        return "Integer";
    case AutoKind::UInt32:
        return "LongWord";
    case AutoKind::Int64:
        return "Int64";
    case AutoKind::UInt64:
        return "UInt64";
    case AutoKind::Single:
        return "Single";
    case AutoKind::Double:
        return "Double";
    case AutoKind::Currency:
        return "Currency";
    case AutoKind::Date:
        return "Date";
    case AutoKind::Bool:
        return "Boolean";
    case AutoKind::Object:
        return "Dispatch";
    case AutoKind::ByRef:
        return "ByRef";
    case AutoKind::Other:
        return "Unknown";
    }
    return "Unknown";
}

AutoValue AutoValue::Null() {
    return AutoValue(AutoKind::Null, std::monostate{});
}

AutoValue AutoValue::Signed(AutoKind kind, std::int64_t value) {
    return AutoValue(kind, value);
}

AutoValue AutoValue::Unsigned(AutoKind kind, std::uint64_t value) {
    return AutoValue(kind, value);
}

AutoValue AutoValue::Single(float value) {
    return AutoValue(AutoKind::Single, double{value});
}

AutoValue AutoValue::Double(double value) {
    return AutoValue(AutoKind::Double, value);
}

AutoValue AutoValue::Currency(std::int64_t tenThousandths) {
    return AutoValue(AutoKind::Currency, tenThousandths);
}

AutoValue AutoValue::Date(double automationDate) {
    return AutoValue(AutoKind::Date, automationDate);
}

AutoValue AutoValue::Bool(bool value) {
    return AutoValue(AutoKind::Bool, value);
}

AutoValue AutoValue::ByRef(AutoValue target) {
    return AutoValue(AutoKind::ByRef, std::make_shared<const AutoValue>(std::move(target)));
}

AutoValue AutoValue::Other(std::string typeName) {
    return AutoValue(AutoKind::Other, std::move(typeName));
}

std::string AutoValue::TypeName() const {
    if (kind_ == AutoKind::Other)
        return Text();
    return std::string(KindName(kind_));
}

AutoValue AutoValue::Call(std::string_view name, const std::vector<AutoValue>& args) const {
    const AutoValue& value = Deref(*this);
    if (value.Kind() != AutoKind::Object)
        ThrowNoObject(name);
    return value.Object().Call(name, args);
}

std::string ValueToText(const AutoValue& reference, const RegionalSettings& regional) {
    const AutoValue& value = Deref(reference);
    switch (value.Kind()) {
    case AutoKind::Empty:
        return {};
    case AutoKind::String:
        return value.Text();
    case AutoKind::Int8:
    case AutoKind::Int16:
    case AutoKind::Int32:
    case AutoKind::Int64:
        return std::to_string(value.SignedValue());
    case AutoKind::UInt8:
    case AutoKind::UInt16:
    case AutoKind::UInt32:
    case AutoKind::UInt64:
        return std::to_string(value.UnsignedValue());
    case AutoKind::Single:
    case AutoKind::Double:
        return FormatFloat(regional, value.Real());
    case AutoKind::Currency:
        return FormatFloat(regional, static_cast<double>(value.SignedValue()) / 10000.0);
    case AutoKind::Date:
        return DateText(value, regional);
    case AutoKind::Bool:
        return value.Boolean() ? "True" : "False";
    case AutoKind::Null:
    case AutoKind::Object:
    case AutoKind::ByRef:
    case AutoKind::Other:
        break;
    }
    ThrowCannotConvert(value, "String");
}

std::int32_t ValueToInt32(const AutoValue& reference) {
    const AutoValue& value = Deref(reference);
    switch (value.Kind()) {
    case AutoKind::Empty:
        return 0;
    case AutoKind::String:
        return Int32FromText(value);
    case AutoKind::Int8:
    case AutoKind::Int16:
    case AutoKind::Int32:
    case AutoKind::Int64:
        return CheckedInt32(value, value.SignedValue());
    case AutoKind::UInt8:
    case AutoKind::UInt16:
    case AutoKind::UInt32:
    case AutoKind::UInt64:
        if (value.UnsignedValue() > std::uint64_t{std::numeric_limits<std::int32_t>::max()})
            ThrowOverflow(value, "Integer");
        return static_cast<std::int32_t>(value.UnsignedValue());
    case AutoKind::Single:
    case AutoKind::Double:
    case AutoKind::Date: {
        const double rounded = RoundHalfEven(value.Real());
        if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
              rounded <= std::numeric_limits<std::int32_t>::max()))
            ThrowOverflow(value, "Integer");
        return static_cast<std::int32_t>(rounded);
    }
    case AutoKind::Currency:
        return CheckedInt32(value, RoundCurrency(value.SignedValue()));
    case AutoKind::Bool:
        return value.Boolean() ? -1 : 0;
    case AutoKind::Null:
    case AutoKind::Object:
    case AutoKind::ByRef:
    case AutoKind::Other:
        break;
    }
    ThrowCannotConvert(value, "Integer");
}

} // namespace duvelin
