#pragma once

#include "common/Regional.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace duvelin {

class AutoValue;

// A reference to one late-bound automation object (an IDispatch on Windows). Copies share the
// reference; it is released when the last copy goes. An empty AutoObject refers to nothing, as a
// member that returned "Nothing" gives it.
class AutoObject {
public:
    // What a platform (or a test) puts behind a reference.
    class Impl {
    public:
        virtual ~Impl() = default;
        // Calls the member `name` with positional arguments; a name the object does not know, or a
        // failed call, throws Error.
        virtual AutoValue Call(std::string_view name, const std::vector<AutoValue>& args) = 0;
    };

    AutoObject() = default;
    explicit AutoObject(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

    // Throws Error as Impl::Call does, and when the reference is empty.
    AutoValue Call(std::string_view name, const std::vector<AutoValue>& args) const;
    // A call without arguments. (An overload, not a default argument: AutoValue is not complete
    // here, and clang will not build an empty vector of it in a declaration.)
    AutoValue Call(std::string_view name) const;

    bool Empty() const { return impl_ == nullptr; }
    void Release() { impl_.reset(); }

private:
    std::shared_ptr<Impl> impl_;
};

// The kinds of value an automation call gives or takes, after the VARIANT types: VT_EMPTY, VT_NULL,
// VT_BSTR, VT_I1 .. VT_UI8, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_DISPATCH, VT_BYREF and every
// other type (VT_INT, VT_UINT, VT_DECIMAL, VT_UNKNOWN, VT_ERROR, arrays) as Other.
enum class AutoKind {
    Empty,
    Null,
    String,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    UInt64,
    Single,
    Double,
    Currency,
    Date,
    Bool,
    Object,
    ByRef,
    Other,
};

// The kind's name as error messages show it ("Null", "String", "Integer", "Double", ...).
std::string_view KindName(AutoKind kind);

// One value. Strings are bytes in the system's ANSI code page; a currency is the amount times 10000;
// a date is an automation date (days since 30 December 1899, the time of day as the fraction); a
// by-reference value holds the value it refers to.
class AutoValue {
public:
    AutoValue() = default;
    AutoValue(std::string text) : kind_(AutoKind::String), data_(std::move(text)) {}
    AutoValue(const char* text) : AutoValue(std::string(text)) {}
    AutoValue(std::int32_t value) : kind_(AutoKind::Int32), data_(std::int64_t{value}) {}
    AutoValue(AutoObject object) : kind_(AutoKind::Object), data_(std::move(object)) {}
    // Booleans and floating-point numbers have their own kinds: use Bool, Single or Double.
    AutoValue(bool) = delete;
    AutoValue(double) = delete;

    static AutoValue Null();
    // Int8, Int16, Int32 or Int64; the value must fit the kind.
    static AutoValue Signed(AutoKind kind, std::int64_t value);
    // UInt8, UInt16, UInt32 or UInt64; the value must fit the kind.
    static AutoValue Unsigned(AutoKind kind, std::uint64_t value);
    static AutoValue Single(float value);
    static AutoValue Double(double value);
    static AutoValue Currency(std::int64_t tenThousandths);
    static AutoValue Date(double automationDate);
    static AutoValue Bool(bool value);
    static AutoValue ByRef(AutoValue target);
    // A value of a type the program does not convert; `typeName` names it in error messages.
    static AutoValue Other(std::string typeName);

    AutoKind Kind() const { return kind_; }
    // The held value, for the kind that holds it.
    const std::string& Text() const { return std::get<std::string>(data_); }
    std::int64_t SignedValue() const { return std::get<std::int64_t>(data_); }
    std::uint64_t UnsignedValue() const { return std::get<std::uint64_t>(data_); }
    double Real() const { return std::get<double>(data_); }
    bool Boolean() const { return std::get<bool>(data_); }
    const AutoObject& Object() const { return std::get<AutoObject>(data_); }
    const AutoValue& Target() const { return *std::get<std::shared_ptr<const AutoValue>>(data_); }
    // The type name: KindName, or the name given to Other.
    std::string TypeName() const;

    // Calls a member of the object this value holds (also by reference). Throws Error when the value
    // holds no object or an empty one, or when the call fails.
    AutoValue Call(std::string_view name, const std::vector<AutoValue>& args = {}) const;

private:
    using Data = std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, double, bool,
                              AutoObject, std::shared_ptr<const AutoValue>>;
    AutoValue(AutoKind kind, Data data) : kind_(kind), data_(std::move(data)) {}

    AutoKind kind_ = AutoKind::Empty;
    Data data_;
};

// The value as text: empty for Empty; the bytes of a String; integers in decimal; Single, Double and
// Currency in the general format of FormatFloat; a Date in the short-date form without the time of
// day; a Bool as "True" or "False"; a by-reference value as its target. Throws Error for Null,
// Object and Other, and for a date out of the range 1 January 100 .. 31 December 9999.
std::string ValueToText(const AutoValue& value, const RegionalSettings& regional);

// The value as a signed 32-bit integer: Empty is 0; floating-point, currency and date values are
// rounded half to even; a Bool is -1 or 0; a String must hold a decimal integer. Throws Error for
// Null, Object and Other, for text that is no integer, and for a value out of range.
std::int32_t ValueToInt32(const AutoValue& value);

// Creates an automation object from a program identifier ("Outlook.Application"); throws Error when
// that fails. The program passes the platform's CreateOleObject; tests pass an object model of their own.
using AutomationFactory = std::function<AutoObject(const std::string& progId)>;

// The platform's automation: COM on Windows; elsewhere every creation fails with a message that the
// automation is not available on this system.
AutoObject CreateOleObject(const std::string& progId);

} // namespace duvelin
