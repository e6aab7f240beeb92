#include "readers/Automation.h"

#include "common/ComApartment.h"
#include "common/Error.h"

#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace duvelin {
namespace {

using Kind = AutoKind;

struct TextCase {
    std::string name;
    AutoValue value;
    std::optional<std::string> text; // nothing: the conversion fails
};

std::ostream& operator<<(std::ostream& out, const TextCase& c) {
    return out << c.name;
}

class ValueToTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ValueToTextTest, ConvertsByKind) {
    const TextCase& c = GetParam();
    if (c.text) {
        EXPECT_EQ(ValueToText(c.value, RegionalSettings::German()), *c.text);
        return;
    }
    try {
        ValueToText(c.value, RegionalSettings::German());
        ADD_FAILURE() << "converted";
    } catch (const Error& error) {
        EXPECT_NE(error.Kind(), "");
        EXPECT_NE(std::string(error.what()), "");
    }
}

// Automation dates count days from 30 December 1899; 45292 is 1 January 2024.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueToTextTest,
    testing::Values(
        TextCase{"empty", AutoValue(), ""},
        TextCase{"string bytes unchanged", AutoValue("M\xfcller\tC:\\x\r\n"), "M\xfcller\tC:\\x\r\n"},
        TextCase{"int8", AutoValue::Signed(Kind::Int8, -128), "-128"},
        TextCase{"uint8", AutoValue::Unsigned(Kind::UInt8, 255), "255"},
        TextCase{"int16", AutoValue::Signed(Kind::Int16, -32768), "-32768"},
        TextCase{"uint16", AutoValue::Unsigned(Kind::UInt16, 65535), "65535"},
        TextCase{"int32", AutoValue(std::int32_t{-2147483647 - 1}), "-2147483648"},
        TextCase{"uint32", AutoValue::Unsigned(Kind::UInt32, 4294967295u), "4294967295"},
        TextCase{"int64", AutoValue::Signed(Kind::Int64, std::numeric_limits<std::int64_t>::min()),
                 "-9223372036854775808"},
        TextCase{"uint64", AutoValue::Unsigned(Kind::UInt64, std::numeric_limits<std::uint64_t>::max()),
                 "18446744073709551615"},
        TextCase{"single", AutoValue::Single(-1.5f), "-1,5"},
        TextCase{"single widened to 15 digits", AutoValue::Single(0.1f), "0,100000001490116"},
        TextCase{"double", AutoValue::Double(1234567.125), "1234567,125"},
        TextCase{"double 15 digits", AutoValue::Double(1.0 / 3.0), "0,333333333333333"},
        TextCase{"double whole", AutoValue::Double(42.0), "42"},
        TextCase{"currency scaled by 10000", AutoValue::Currency(123456789), "12345,6789"},
        TextCase{"currency negative whole", AutoValue::Currency(-50000), "-5"},
        TextCase{"date with time of day", AutoValue::Date(45292.75), "01.01.2024"},
        TextCase{"date at midnight", AutoValue::Date(45292.0), "01.01.2024"},
        TextCase{"date zero", AutoValue::Date(0.0), "30.12.1899"},
        TextCase{"date before zero keeps its day", AutoValue::Date(-1.25), "29.12.1899"},
        TextCase{"leap day", AutoValue::Date(36585.5), "29.02.2000"},
        TextCase{"first date", AutoValue::Date(-657434.0), "01.01.0100"},
        TextCase{"last date", AutoValue::Date(2958465.99), "31.12.9999"},
        TextCase{"bool true", AutoValue::Bool(true), "True"},
        TextCase{"bool false", AutoValue::Bool(false), "False"},
        TextCase{"by reference", AutoValue::ByRef(AutoValue("x")), "x"},
        TextCase{"by reference to date", AutoValue::ByRef(AutoValue::Date(45292.75)), "01.01.2024"},
        TextCase{"by reference twice", AutoValue::ByRef(AutoValue::ByRef(AutoValue(std::int32_t{7}))), "7"},
        TextCase{"null", AutoValue::Null(), std::nullopt},
        TextCase{"by reference to null", AutoValue::ByRef(AutoValue::Null()), std::nullopt},
        TextCase{"decimal", AutoValue::Other("Decimal"), std::nullopt},
        TextCase{"int", AutoValue::Other("Int"), std::nullopt},
        TextCase{"array", AutoValue::Other("Array"), std::nullopt},
        TextCase{"object", AutoValue(AutoObject()), std::nullopt},
        TextCase{"date after 9999", AutoValue::Date(2958466.0), std::nullopt},
        TextCase{"date before 100", AutoValue::Date(-657435.0), std::nullopt},
        TextCase{"date not a number", AutoValue::Date(std::nan("")), std::nullopt}),
    [](const testing::TestParamInfo<TextCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(ValueToText, FollowsTheDecimalSeparatorAndDateFormat) {
    RegionalSettings us;
    us.decimalSeparator = ".";
    us.shortDateFormat = "M/d/yyyy";
    EXPECT_EQ(ValueToText(AutoValue::Double(2.5), us), "2.5");
    EXPECT_EQ(ValueToText(AutoValue::Currency(25000), us), "2.5");
    EXPECT_EQ(ValueToText(AutoValue::Date(45292.75), us), "1/1/2024");
}

TEST(ValueToInt32, ConvertsOrFails) {
    struct Case {
        std::string name;
        AutoValue value;
        std::optional<std::int32_t> number;
    };
    const Case cases[] = {
        {"empty", AutoValue(), 0},
        {"int32", AutoValue(std::int32_t{17}), 17},
        {"int64 in range", AutoValue::Signed(Kind::Int64, -2147483647 - 1), -2147483647 - 1},
        {"int64 too large", AutoValue::Signed(Kind::Int64, 2147483648), std::nullopt},
        {"uint32 in range", AutoValue::Unsigned(Kind::UInt32, 2147483647), 2147483647},
        {"uint32 too large", AutoValue::Unsigned(Kind::UInt32, 2147483648u), std::nullopt},
        {"double half to even down", AutoValue::Double(2.5), 2},
        {"double half to even up", AutoValue::Double(3.5), 4},
        {"double negative half", AutoValue::Double(-2.5), -2},
        {"double too large", AutoValue::Double(3e9), std::nullopt},
        {"double not a number", AutoValue::Double(std::nan("")), std::nullopt},
        {"date", AutoValue::Date(1.75), 2},
        {"currency half to even", AutoValue::Currency(25000), 2},
        {"currency above half", AutoValue::Currency(25001), 3},
        {"currency negative half", AutoValue::Currency(-35000), -4},
        {"bool true", AutoValue::Bool(true), -1},
        {"bool false", AutoValue::Bool(false), 0},
        {"text", AutoValue(" -42 "), -42},
        {"text smallest", AutoValue("-2147483648"), -2147483647 - 1},
        {"text too large", AutoValue("2147483648"), std::nullopt},
        {"text with a letter", AutoValue("4x"), std::nullopt},
        {"text empty", AutoValue(""), std::nullopt},
        {"text sign only", AutoValue("-"), std::nullopt},
        {"by reference", AutoValue::ByRef(AutoValue(std::int32_t{5})), 5},
        {"null", AutoValue::Null(), std::nullopt},
        {"other", AutoValue::Other("Decimal"), std::nullopt},
        {"object", AutoValue(AutoObject()), std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.number) {
            EXPECT_EQ(ValueToInt32(c.value), *c.number) << c.name;
            continue;
        }
        EXPECT_THROW(ValueToInt32(c.value), Error) << c.name;
    }
}

// An object that answers every call with the member's name.
class EchoObject : public AutoObject::Impl {
public:
    explicit EchoObject(int& released) : released_(released) {}
    ~EchoObject() override { ++released_; }
    AutoValue Call(std::string_view name, const std::vector<AutoValue>&) override {
        return std::string(name);
    }

private:
    int& released_;
};

TEST(AutoValueCall, ReachesObjectsAlsoByReferenceAndFailsOnEverythingElse) {
    int released = 0;
    {
        AutoValue object(AutoObject(std::make_shared<EchoObject>(released)));
        EXPECT_EQ(object.Call("Items").Text(), "Items");
        EXPECT_EQ(AutoValue::ByRef(object).Call("Count").Text(), "Count");
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1); // the last copy released the reference

    for (const AutoValue& value :
         {AutoValue(), AutoValue("Items"), AutoValue(AutoObject()), AutoValue::Null()}) {
        try {
            value.Call("AddressBookName");
            ADD_FAILURE() << "called on " << value.TypeName();
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find("AddressBookName"), std::string::npos) << error.what();
        }
    }
}

#ifdef _WIN32
// The COM layer against an automation server every Windows has: arguments reach the server in their
// order, strings cross in the ANSI code page, and object results can be called in turn.
TEST(CreateOleObject, CallsAWindowsAutomationServer) {
    ComApartment apartment;
    const RegionalSettings regional = RegionalSettings::German();
    AutoObject files = CreateOleObject("Scripting.FileSystemObject");

    EXPECT_EQ(ValueToText(files.Call("BuildPath", {AutoValue("links"), AutoValue("rechts")}), regional),
              "links\\rechts");
    EXPECT_EQ(ValueToText(files.Call("GetBaseName", {AutoValue("C:\\Gr\xf6\xdf"
                                                               "e.txt")}),
                          regional),
              "Gr\xf6\xdf"
              "e"); // bytes of the ANSI code page cross both ways unchanged
    const AutoValue drive = files.Call("GetDrive", {AutoValue("C:")});
    EXPECT_EQ(drive.Kind(), AutoKind::Object);
    EXPECT_EQ(ValueToText(drive.Call("DriveLetter"), regional), "C");

    try {
        files.Call("KeinMitglied");
        ADD_FAILURE() << "called an unknown member";
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), "EOleError");
        EXPECT_STREQ(error.what(),
                     "Methode 'KeinMitglied' wird vom Automatisierungsobjekt nicht unterstützt");
    }
    try {
        CreateOleObject("Duvelin.GibtEsNicht");
        ADD_FAILURE() << "created an unknown class";
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), "EOleSysError");
        EXPECT_NE(std::string(error.what()).find("(Duvelin.GibtEsNicht)"), std::string::npos) << error.what();
    }
}
#else
TEST(CreateOleObject, SaysThatTheAutomationIsNotAvailableHere) {
    struct Case {
        std::string progId, message;
    };
    const Case cases[] = {
        {"Outlook.Application",
         "Outlook-Automatisierung ist auf diesem System nicht verfügbar (Outlook.Application)."},
        {"Word.Application",
         "Word-Automatisierung ist auf diesem System nicht verfügbar (Word.Application)."},
        {"Outlook", "Automatisierung ist auf diesem System nicht verfügbar (Outlook)."},
    };
    for (const auto& c : cases) {
        try {
            CreateOleObject(c.progId);
            ADD_FAILURE() << "created " << c.progId;
        } catch (const Error& error) {
            EXPECT_EQ(error.Kind(), "EOleSysError");
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}
#endif

} // namespace
} // namespace duvelin
