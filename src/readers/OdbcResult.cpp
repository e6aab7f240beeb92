#include "readers/OdbcResult.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace duvelin {

namespace {

std::string ColumnAction(const char* what, std::size_t column) {
    return std::string(what) + " der Spalte " + std::to_string(column + 1);
}

} // namespace

OdbcResult::OdbcResult(SQLHSTMT statement, SQLUINTEGER getDataSupport, const RegionalSettings& regional,
                       OdbcDiagnostics& warnings, std::size_t bufferBytes)
    : statement_(statement), regional_(regional), warnings_(warnings) {
    Describe();
    ChooseMode(getDataSupport, bufferBytes);
    values_.resize(columns_.size());
}

OdbcResult::~OdbcResult() {
    // The driver must not write into the buffers once they are gone.
    SQLFreeStmt(statement_, SQL_CLOSE);
    SQLFreeStmt(statement_, SQL_UNBIND);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

SQLRETURN OdbcResult::Check(SQLRETURN rc, std::string_view action, std::string_view handledState) {
    return CheckOdbc(rc, SQL_HANDLE_STMT, statement_, action, warnings_, handledState);
}

void OdbcResult::Describe() {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(statement_, &count), "Zählen der Spalten des Ergebnisses");
    if (count <= 0)
        throw Error(DatabaseErrorKind, "Die Anweisung hat keine Ergebnismenge geliefert.");

    for (SQLUSMALLINT number = 1; number <= static_cast<SQLUSMALLINT>(count); ++number) {
        std::string name(128, '\0');
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        auto describe = [&] {
            Check(SQLDescribeCol(statement_, number, reinterpret_cast<SQLCHAR*>(name.data()),
                                 static_cast<SQLSMALLINT>(name.size()), &nameLength, &type, &size, &digits,
                                 &nullable),
                  ColumnAction("Beschreiben", number - 1u), "01004");
        };
        describe();
        if (nameLength >= static_cast<SQLSMALLINT>(name.size())) {
            name.resize(static_cast<std::size_t>(nameLength) + 1);
            describe();
        }
        name.resize(
            std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)), name.size() - 1));
        names_.push_back(std::move(name));

        SqlColumnInfo info{type, size};
        if (FetchPlanNeedsSignedness(type)) {
            SQLLEN isUnsigned = SQL_FALSE;
            Check(SQLColAttribute(statement_, number, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned),
                  ColumnAction("Beschreiben", number - 1u));
            info.isUnsigned = isUnsigned == SQL_TRUE;
        }
        const FetchPlan plan = FetchPlanFor(info);
        Column column;
        column.kind = plan.kind;
        column.cType = plan.cType;
        column.width = plan.width;
        columns_.push_back(std::move(column));
    }
}

void OdbcResult::ChooseMode(SQLUINTEGER getDataSupport, std::size_t bufferBytes) {
    bool variable =
        std::any_of(columns_.begin(), columns_.end(), [](const Column& c) { return IsVariable(c.kind); });
    bool getDataBound = (getDataSupport & SQL_GD_BOUND) != 0;
    bool getDataBlock = (getDataSupport & SQL_GD_BLOCK) != 0;

    if (variable && !getDataBound) {
        mode_ = OdbcFetchMode::Piecewise;
        return;
    }
    std::size_t rows = 1;
    if (!variable || getDataBlock) {
        std::size_t rowBytes = sizeof(SQLUSMALLINT);
        for (const Column& column : columns_)
            rowBytes += static_cast<std::size_t>(column.width) + sizeof(SQLLEN);
        rows = std::clamp<std::size_t>(bufferBytes / rowBytes, 1, MaxRowsetSize);
    }
    rowsetSize_ = SetRowsetSize(rows);
    mode_ = rowsetSize_ > 1 ? OdbcFetchMode::Block : OdbcFetchMode::Row;
    if (!BindAll()) {
        // A driver that cannot bind one of the C types may still convert it in SQLGetData.
        SQLFreeStmt(statement_, SQL_UNBIND);
        rowsetSize_ = SetRowsetSize(1);
        mode_ = OdbcFetchMode::Piecewise;
    }
}

std::size_t OdbcResult::SetRowsetSize(std::size_t rows) {
    SQLRETURN rc = SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0);
    if (!SQL_SUCCEEDED(rc))
        return 1; // the driver fetches one row at a time only
    if (rc == SQL_SUCCESS_WITH_INFO) {
        // The driver chose another size (01S02): use the one it took.
        SQLULEN taken = 1;
        Check(SQLGetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, &taken, 0, nullptr),
              "Lesen der Blockgröße");
        rows = std::max<SQLULEN>(taken, 1);
    }
    return rows;
}

bool OdbcResult::BindAll() {
    if (rowsetSize_ > 1) {
        rowStatus_ = std::make_unique<SQLUSMALLINT[]>(rowsetSize_);
        Check(SQLSetStmtAttr(statement_, SQL_ATTR_ROW_BIND_TYPE,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_BIND_BY_COLUMN)), 0),
              "Wählen der spaltenweisen Bindung");
        Check(SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0),
              "Setzen des Zeilenzählers");
        Check(SQLSetStmtAttr(statement_, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.get(), 0),
              "Setzen des Zeilenstatus");
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& column = columns_[i];
        column.cells =
            std::make_unique_for_overwrite<std::byte[]>(static_cast<std::size_t>(column.width) * rowsetSize_);
        column.lengths = std::make_unique_for_overwrite<SQLLEN[]>(rowsetSize_);
        SQLRETURN rc = SQLBindCol(statement_, static_cast<SQLUSMALLINT>(i + 1), column.cType,
                                  column.cells.get(), column.width, column.lengths.get());
        if (!SQL_SUCCEEDED(rc))
            return false;
        Check(rc, ColumnAction("Binden", i));
    }
    return true;
}

bool OdbcResult::Fetch() {
    rowsFetched_ = 0;
    positioned_ = false;
    if (rowStatus_)
        std::fill_n(rowStatus_.get(), rowsetSize_, static_cast<SQLUSMALLINT>(SQL_ROW_SUCCESS));
    std::size_t warningsBefore = warnings_.size();
    // Truncation (01004) is not a warning here: every cell's length is checked when it is read.
    if (Check(SQLFetch(statement_), "Abrufen der Zeilen", "01004") == SQL_NO_DATA)
        return false;
    if (rowsetSize_ == 1) {
        rowsValid_ = 1;
        return true;
    }
    rowsValid_ = std::min<std::size_t>(rowsFetched_, rowsetSize_);
    for (std::size_t row = 0; row < rowsValid_; ++row) {
        if (rowStatus_[row] == SQL_ROW_NOROW) {
            rowsValid_ = row;
            break;
        }
        if (rowStatus_[row] == SQL_ROW_ERROR) {
            // The rows before it are good; the error is raised when the failed row is reached, and the
            // fetch's records belong to that error rather than to the warnings.
            OdbcDiagnostics records(warnings_.begin() + static_cast<std::ptrdiff_t>(warningsBefore),
                                    warnings_.end());
            warnings_.resize(warningsBefore);
            pendingError_.emplace(OdbcErrorKind, DescribeOdbcFailure("Abrufen der Zeilen", records));
            rowsValid_ = row;
            break;
        }
    }
    return true;
}

bool OdbcResult::Next() {
    ready_ = 0;
    if (row_ + 1 < rowsValid_) {
        ++row_;
        return true;
    }
    for (;;) {
        if (pendingError_) {
            Error error = std::move(*pendingError_);
            pendingError_.reset();
            finished_ = true;
            throw error;
        }
        if (finished_)
            return false;
        row_ = 0;
        rowsValid_ = 0;
        if (!Fetch()) {
            finished_ = true;
            return false;
        }
        if (rowsValid_ > 0)
            return true;
    }
}

std::string_view OdbcResult::Value(std::size_t column) {
    if (column >= columns_.size())
        throw Error(DatabaseErrorKind, "Column " + std::to_string(column + 1) + " is not in the result.");
    if (rowsValid_ == 0)
        throw Error(DatabaseErrorKind, "Es gibt keinen aktuellen Datensatz.");
    while (ready_ <= column) {
        values_[ready_] = ReadCell(ready_);
        ++ready_;
    }
    return values_[column];
}

std::string_view OdbcResult::ReadCell(std::size_t index) {
    if (mode_ == OdbcFetchMode::Piecewise)
        return ReadUnbound(index);
    Column& column = columns_[index];
    const std::byte* cell = column.cells.get() + static_cast<std::size_t>(column.width) * row_;
    SQLLEN length = column.lengths[row_];
    if (length == SQL_NULL_DATA)
        return {};
    if (!IsVariable(column.kind))
        return FormatFixed(column, cell);
    if (length != SQL_NO_TOTAL && length < column.width)
        return FormatText(
            column, std::string_view(reinterpret_cast<const char*>(cell), static_cast<std::size_t>(length)));

    // Longer than its cell, or of unknown length: read it whole. The mode guarantees that the driver
    // allows SQLGetData here; inside a rowset the cursor is first positioned on the row.
    if (rowsetSize_ > 1 && !(positioned_ && positionedRow_ == row_)) {
        Check(SQLSetPos(statement_, static_cast<SQLSETPOSIROW>(row_ + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
              "Positionieren auf eine Zeile");
        positioned_ = true;
        positionedRow_ = row_;
    }
    if (!ReadWhole(index, length == SQL_NO_TOTAL ? 0 : static_cast<std::size_t>(length)))
        return {};
    return FormatText(column, column.text);
}

std::string_view OdbcResult::ReadUnbound(std::size_t index) {
    Column& column = columns_[index];
    if (IsVariable(column.kind))
        return ReadWhole(index, 0) ? FormatText(column, column.text) : std::string_view();
    alignas(SQL_TIMESTAMP_STRUCT) alignas(SQLBIGINT) alignas(double) std::byte cell[32];
    SQLLEN length = 0;
    Check(SQLGetData(statement_, static_cast<SQLUSMALLINT>(index + 1), column.cType, cell, sizeof cell,
                     &length),
          ColumnAction("Lesen", index));
    return length == SQL_NULL_DATA ? std::string_view() : FormatFixed(column, cell);
}

bool OdbcResult::ReadWhole(std::size_t index, std::size_t sizeHint) {
    std::string& out = columns_[index].text;
    out.resize(std::max<std::size_t>(sizeHint + 1, static_cast<std::size_t>(UnknownTextWidth)));
    std::size_t have = 0;
    for (;;) {
        SQLLEN room = static_cast<SQLLEN>(out.size() - have);
        SQLLEN indicator = 0;
        SQLRETURN rc = Check(SQLGetData(statement_, static_cast<SQLUSMALLINT>(index + 1), SQL_C_CHAR,
                                        out.data() + have, room, &indicator),
                             ColumnAction("Lesen", index), "01004");
        if (rc == SQL_NO_DATA) // every piece was read
            break;
        if (indicator == SQL_NULL_DATA) {
            out.clear();
            return false;
        }
        bool truncated = rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= room);
        if (!truncated) {
            have += static_cast<std::size_t>(std::clamp<SQLLEN>(indicator, 0, room - 1));
            break;
        }
        // A full piece arrived, ended by a NUL; the indicator gives what was left before it, if known.
        have += static_cast<std::size_t>(room - 1);
        std::size_t rest =
            indicator == SQL_NO_TOTAL ? out.size() : static_cast<std::size_t>(indicator - (room - 1));
        out.resize(have + rest + 1);
    }
    out.resize(have);
    return true;
}

std::string_view OdbcResult::FormatText(Column& column, std::string_view text) {
    if (column.kind != Kind::Decimal)
        return text;
    // LocalizeDecimal in place: the column's text keeps its room from value to value. The value may
    // be that text itself when it was read whole.
    const std::size_t point = text.find('.');
    if (point == std::string_view::npos)
        return text;
    if (text.data() != column.text.data())
        column.text.assign(text);
    column.text.replace(point, 1, regional_.decimalSeparator);
    return column.text;
}

std::string_view OdbcResult::FormatFixed(Column& column, const std::byte* cell) {
    char digits[32];
    switch (column.kind) {
    case Kind::Signed: {
        SQLBIGINT value;
        std::memcpy(&value, cell, sizeof value);
        column.text.assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        break;
    }
    case Kind::Unsigned: {
        SQLUBIGINT value;
        std::memcpy(&value, cell, sizeof value);
        column.text.assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        break;
    }
    case Kind::Double: {
        SQLDOUBLE value;
        std::memcpy(&value, cell, sizeof value);
        column.text.clear();
        AppendFloat(column.text, regional_, value);
        break;
    }
    case Kind::Real: {
        // The shortest digits of the single-precision value, so 0.1 stays 0.1 and does not become the
        // double 0.100000001490116.
        SQLREAL value;
        std::memcpy(&value, cell, sizeof value);
        column.text.clear();
        AppendFloat(column.text, regional_, value);
        break;
    }
    case Kind::Date: {
        SQL_DATE_STRUCT value;
        std::memcpy(&value, cell, sizeof value);
        column.text = FormatShortDate(regional_, value.year, value.month, value.day);
        break;
    }
    case Kind::Time: {
        SQL_TIME_STRUCT value;
        std::memcpy(&value, cell, sizeof value);
        column.text = FormatLongTime(regional_, value.hour, value.minute, value.second);
        break;
    }
    case Kind::Timestamp: {
        SQL_TIMESTAMP_STRUCT value;
        std::memcpy(&value, cell, sizeof value);
        column.text = FormatDateTime(regional_, value.year, value.month, value.day, value.hour, value.minute,
                                     value.second);
        break;
    }
    case Kind::Bit:
        return std::to_integer<unsigned char>(cell[0]) != 0 ? "True" : "False";
    case Kind::Decimal:
    case Kind::Text:
        break;
    }
    return column.text;
}

} // namespace duvelin
