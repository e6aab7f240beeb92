#pragma once

#include "readers/OdbcHandle.h"

namespace duvelin {

// What the driver reports of one result column that decides how its values are fetched.
struct SqlColumnInfo {
    SQLSMALLINT type = SQL_UNKNOWN_TYPE; // the SQL type from SQLDescribeCol
    SQLULEN size = 0;                    // the column size from SQLDescribeCol; 0 when unknown
    bool isUnsigned = false;             // SQL_DESC_UNSIGNED, asked only where it matters
};

// How one column's values travel from the driver and become the export file's text.
struct FetchPlan {
    enum class Kind : unsigned char {
        Signed,    // whole numbers, as 64-bit integers
        Unsigned,  // unsigned 64-bit whole numbers
        Double,    // double-precision floating point
        Real,      // single precision, shown with its own shortest digits
        Decimal,   // fixed point, as the driver's text with the regional separator
        Date,      // the regional short date
        Time,      // the regional long time
        Timestamp, // short date, a space, long time
        Bit,       // "True" or "False"
        Text       // the driver's text as it stands
    };

    Kind kind = Kind::Text;
    SQLSMALLINT cType = SQL_C_CHAR; // the C type the values are bound or read as
    SQLLEN width = 0;               // bytes of one bound cell
};

// Cells for text: the width for a column whose driver reports no size, and the bounds for one with a
// reported size. Longer values are read whole, so a cell only has to fit the common case.
inline constexpr SQLLEN UnknownTextWidth = 256;
inline constexpr SQLLEN MinTextWidth = 64;
inline constexpr SQLLEN MaxTextWidth = 1024;

// Whether the plan for a column of this SQL type depends on its signedness (SQL_DESC_UNSIGNED): only a
// 64-bit integer does not fit a signed 64-bit cell when it is unsigned.
bool FetchPlanNeedsSignedness(SQLSMALLINT type);

// The plan for a column. Numbers, dates, times and truth values are fetched in their own C types with a
// fixed width; character and binary data, fixed-point numbers and every type without a rule of its own
// (intervals, GUIDs, driver-specific types) come as the driver's text, in a cell sized from the column
// size.
FetchPlan FetchPlanFor(const SqlColumnInfo& column);

} // namespace duvelin
