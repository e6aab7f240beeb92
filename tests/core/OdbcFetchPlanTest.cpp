#include "readers/OdbcFetchPlan.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

using Kind = FetchPlan::Kind;

struct PlanCase {
    const char* name;
    SqlColumnInfo column;
    Kind kind;
    SQLSMALLINT cType;
    SQLLEN width;
};

// Every SQL type of the ODBC headers, and types they do not know, without a driver.
TEST(FetchPlanFor, EverySqlType) {
    const PlanCase cases[] = {
        // Character and binary data: the driver's text, in a cell sized from the column size.
        {"CHAR", {SQL_CHAR, 10}, Kind::Text, SQL_C_CHAR, 64},
        {"VARCHAR", {SQL_VARCHAR, 200}, Kind::Text, SQL_C_CHAR, 201},
        {"LONGVARCHAR", {SQL_LONGVARCHAR, 2147483647}, Kind::Text, SQL_C_CHAR, 1024},
        {"WCHAR", {SQL_WCHAR, 10}, Kind::Text, SQL_C_CHAR, 64},
        {"WVARCHAR", {SQL_WVARCHAR, 300}, Kind::Text, SQL_C_CHAR, 301},
        {"WLONGVARCHAR", {SQL_WLONGVARCHAR, 0}, Kind::Text, SQL_C_CHAR, 256},
        {"BINARY", {SQL_BINARY, 16}, Kind::Text, SQL_C_CHAR, 64},
        {"VARBINARY", {SQL_VARBINARY, 100}, Kind::Text, SQL_C_CHAR, 101},
        {"LONGVARBINARY", {SQL_LONGVARBINARY, 0}, Kind::Text, SQL_C_CHAR, 256},
        // Fixed point: the driver's text, with room for sign, point and NUL.
        {"DECIMAL", {SQL_DECIMAL, 10}, Kind::Decimal, SQL_C_CHAR, 64},
        {"NUMERIC", {SQL_NUMERIC, 100}, Kind::Decimal, SQL_C_CHAR, 103},
        {"NUMERIC without size", {SQL_NUMERIC, 0}, Kind::Decimal, SQL_C_CHAR, 256},
        // Whole numbers in a 64-bit cell; only BIGINT looks at its signedness.
        {"TINYINT", {SQL_TINYINT, 3}, Kind::Signed, SQL_C_SBIGINT, 8},
        {"TINYINT unsigned", {SQL_TINYINT, 3, true}, Kind::Signed, SQL_C_SBIGINT, 8},
        {"SMALLINT", {SQL_SMALLINT, 5}, Kind::Signed, SQL_C_SBIGINT, 8},
        {"INTEGER", {SQL_INTEGER, 10}, Kind::Signed, SQL_C_SBIGINT, 8},
        {"INTEGER unsigned", {SQL_INTEGER, 10, true}, Kind::Signed, SQL_C_SBIGINT, 8},
        {"BIGINT", {SQL_BIGINT, 19}, Kind::Signed, SQL_C_SBIGINT, 8},
        {"BIGINT unsigned", {SQL_BIGINT, 20, true}, Kind::Unsigned, SQL_C_UBIGINT, 8},
        // Floating point.
        {"REAL", {SQL_REAL, 7}, Kind::Real, SQL_C_FLOAT, 4},
        {"FLOAT", {SQL_FLOAT, 15}, Kind::Double, SQL_C_DOUBLE, 8},
        {"DOUBLE", {SQL_DOUBLE, 15}, Kind::Double, SQL_C_DOUBLE, 8},
        // Truth values, dates and times, in the ODBC 3 and the ODBC 2 codes.
        {"BIT", {SQL_BIT, 1}, Kind::Bit, SQL_C_BIT, 1},
        {"TYPE_DATE", {SQL_TYPE_DATE, 10}, Kind::Date, SQL_C_TYPE_DATE, 6},
        {"DATE", {SQL_DATE, 10}, Kind::Date, SQL_C_TYPE_DATE, 6},
        {"TYPE_TIME", {SQL_TYPE_TIME, 8}, Kind::Time, SQL_C_TYPE_TIME, 6},
        {"TIME", {SQL_TIME, 8}, Kind::Time, SQL_C_TYPE_TIME, 6},
        {"TYPE_TIMESTAMP", {SQL_TYPE_TIMESTAMP, 23}, Kind::Timestamp, SQL_C_TYPE_TIMESTAMP, 16},
        {"TIMESTAMP", {SQL_TIMESTAMP, 23}, Kind::Timestamp, SQL_C_TYPE_TIMESTAMP, 16},
        // Types without a rule of their own: the driver's text.
        {"GUID", {SQL_GUID, 36}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_YEAR", {SQL_INTERVAL_YEAR, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_MONTH", {SQL_INTERVAL_MONTH, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_DAY", {SQL_INTERVAL_DAY, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_HOUR", {SQL_INTERVAL_HOUR, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_MINUTE", {SQL_INTERVAL_MINUTE, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_SECOND", {SQL_INTERVAL_SECOND, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_YEAR_TO_MONTH", {SQL_INTERVAL_YEAR_TO_MONTH, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_DAY_TO_HOUR", {SQL_INTERVAL_DAY_TO_HOUR, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_DAY_TO_MINUTE", {SQL_INTERVAL_DAY_TO_MINUTE, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_DAY_TO_SECOND", {SQL_INTERVAL_DAY_TO_SECOND, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_HOUR_TO_MINUTE", {SQL_INTERVAL_HOUR_TO_MINUTE, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_HOUR_TO_SECOND", {SQL_INTERVAL_HOUR_TO_SECOND, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"INTERVAL_MINUTE_TO_SECOND", {SQL_INTERVAL_MINUTE_TO_SECOND, 9}, Kind::Text, SQL_C_CHAR, 64},
        {"UNKNOWN_TYPE", {SQL_UNKNOWN_TYPE, 0}, Kind::Text, SQL_C_CHAR, 256},
        {"driver's own (SQL Server sql_variant)", {-150, 8000}, Kind::Text, SQL_C_CHAR, 1024},
        {"driver's own (SQL Server time)", {-154, 16}, Kind::Text, SQL_C_CHAR, 64},
        {"driver's own, unsigned (MySQL)", {-155, 34, true}, Kind::Text, SQL_C_CHAR, 64},
        {"beyond every code", {32000, 5}, Kind::Text, SQL_C_CHAR, 64},
    };
    for (const PlanCase& c : cases) {
        const FetchPlan plan = FetchPlanFor(c.column);
        EXPECT_EQ(plan.kind, c.kind) << c.name;
        EXPECT_EQ(plan.cType, c.cType) << c.name;
        EXPECT_EQ(plan.width, c.width) << c.name;
    }
}

// A text cell holds the column size and its NUL between the lower and the upper bound; a fixed-point
// cell two bytes more for sign and point. A column size the driver does not know gets a middle cell.
TEST(FetchPlanFor, TextCellsFollowTheColumnSize) {
    const std::pair<SQLULEN, SQLLEN> text[] = {
        {0, 256},
        {1, 64},
        {62, 64},
        {63, 64},
        {64, 65},
        {500, 501},
        {1022, 1023},
        {1023, 1024},
        {1024, 1024},
        {1025, 1024},
        {4000000000u, 1024},
    };
    for (const auto& [size, width] : text)
        EXPECT_EQ(FetchPlanFor({SQL_VARCHAR, size}).width, width) << "text of " << size;

    const std::pair<SQLULEN, SQLLEN> decimal[] = {
        {0, 256}, {38, 64}, {61, 64}, {62, 65}, {1020, 1023}, {1021, 1024}, {1023, 1024}, {1024, 1024},
    };
    for (const auto& [size, width] : decimal)
        EXPECT_EQ(FetchPlanFor({SQL_DECIMAL, size}).width, width) << "decimal of " << size;
}

TEST(FetchPlanNeedsSignedness, OnlyForBigint) {
    const std::pair<SQLSMALLINT, bool> cases[] = {
        {SQL_BIGINT, true},   {SQL_INTEGER, false}, {SQL_SMALLINT, false}, {SQL_TINYINT, false},
        {SQL_DECIMAL, false}, {SQL_CHAR, false},    {-155, false},
    };
    for (const auto& [type, needed] : cases)
        EXPECT_EQ(FetchPlanNeedsSignedness(type), needed) << type;
}

} // namespace
} // namespace duvelin
