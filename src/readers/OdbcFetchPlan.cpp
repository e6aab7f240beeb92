/*
 * Maps a column's reported SQL type, size and signedness to the C type and cell width its values
 * are fetched with. The type is first reduced to a kind, which then selects the plan; only text
 * and fixed-point kinds go on to compute a width from the column size. Nothing here calls the
 * driver or keeps state.
 */
#include "readers/OdbcFetchPlan.h"

#include <algorithm>

namespace duvelin {

namespace {

using Kind = FetchPlan::Kind;

Kind KindOf(const SqlColumnInfo& column) {
    switch (column.type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        return Kind::Signed;
    case SQL_BIGINT:
        return column.isUnsigned ? Kind::Unsigned : Kind::Signed;
    case SQL_REAL:
        return Kind::Real;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return Kind::Double;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return Kind::Decimal;
    case SQL_TYPE_DATE:
    // The ODBC 2 code for the same type; SQL_TIME and SQL_TIMESTAMP below are likewise the older
    // codes.
    case SQL_DATE:
        return Kind::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return Kind::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return Kind::Timestamp;
    case SQL_BIT:
        return Kind::Bit;
    default:
        return Kind::Text;
    }
}

// A text cell for a column of `size` characters, with room for `extra` bytes besides them.
SQLLEN TextWidth(SQLULEN size, SQLULEN extra) {
    if (size == 0)
        return UnknownTextWidth;
    // Compared before `extra` is added, so a huge reported size can neither wrap around in the sum
    // nor turn negative in the cast to SQLLEN.
    if (size >= static_cast<SQLULEN>(MaxTextWidth))
        return MaxTextWidth;
    // With `extra` 1, size 10 gives 11, raised to 64; size 200 gives 201. With `extra` 3, size
    // 1023 gives 1026, cut to 1024.
    return std::clamp(static_cast<SQLLEN>(size + extra), MinTextWidth, MaxTextWidth);
}

} // namespace

// Must name each type for which KindOf reads `isUnsigned`.
bool FetchPlanNeedsSignedness(SQLSMALLINT type) {
    return type == SQL_BIGINT;
}

FetchPlan FetchPlanFor(const SqlColumnInfo& column) {
    const Kind kind = KindOf(column);
    switch (kind) {
    case Kind::Signed:
        return {kind, SQL_C_SBIGINT, sizeof(SQLBIGINT)};
    case Kind::Unsigned:
        return {kind, SQL_C_UBIGINT, sizeof(SQLUBIGINT)};
    case Kind::Double:
        return {kind, SQL_C_DOUBLE, sizeof(SQLDOUBLE)};
    case Kind::Real:
        return {kind, SQL_C_FLOAT, sizeof(SQLREAL)};
    case Kind::Date:
        return {kind, SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)};
    case Kind::Time:
        return {kind, SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)};
    case Kind::Timestamp:
        return {kind, SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    case Kind::Bit:
        return {kind, SQL_C_BIT, sizeof(SQLCHAR)};
    case Kind::Decimal: // digits, sign, point and the terminating NUL
        return {kind, SQL_C_CHAR, TextWidth(column.size, 3)};
    case Kind::Text: // the terminating NUL
        break;
    }
    return {kind, SQL_C_CHAR, TextWidth(column.size, 1)};
}

} // namespace duvelin
