/*
 * Turns the result set of an executed statement into rows of text. The constructor describes the
 * columns, settles how rows are fetched and binds buffers where that mode uses them. The first
 * Next creates the row fetcher, which delivers batches; Next then steps through a batch and asks
 * for another when it is used up, while Value formats the current row's cells on demand. Warnings
 * and errors stay with their batch until reading reaches their row, so they surface in row order.
 */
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
    // The order counts: ChooseMode needs the column kinds and widths that Describe finds.
    Describe();
    ChooseMode(getDataSupport, bufferBytes);
    values_.resize(columns_.size());
}

OdbcResult::~OdbcResult() {
    // The fetching thread stops first; the driver must not write into the buffers once they are gone.
    fetcher_.reset();
    // Closing ends the cursor and unbinding drops the column addresses, but neither clears the two
    // pointer attributes. They are reset separately because the statement handle is not freed here
    // and would keep addresses of members that are going away.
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
        // Holds names of up to 127 bytes and their terminator. A longer one is reported with its
        // full length and state 01004, which is passed as handled; a name of 200 bytes is then
        // asked for again with 201.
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
        // Cuts the terminator and the unused rest. The limits keep a negative length, or one
        // beyond the buffer, from giving a wrong size.
        name.resize(
            std::min(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLength, 0)), name.size() - 1));
        names_.push_back(std::move(name));

        SqlColumnInfo info{type, size};
        // Only types whose plan depends on the sign cost this extra driver call.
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

    // Leaves before anything is bound, with the rowset still at one row.
    if (variable && !getDataBound) {
        mode_ = OdbcFetchMode::Piecewise;
        return;
    }
    std::size_t rows = 1;
    if (!variable || getDataBlock) {
        // One row costs a status entry plus a cell and a length for each column. Two 8-byte
        // columns with 8-byte lengths take 2 + 2 * 16 = 34 bytes, so 256 KiB would hold 7710 rows
        // and the limit makes it 4096. A row larger than the whole budget still gives a rowset of
        // one.
        std::size_t rowBytes = sizeof(SQLUSMALLINT);
        for (const Column& column : columns_)
            rowBytes += static_cast<std::size_t>(column.width) + sizeof(SQLLEN);
        rows = std::clamp<std::size_t>(bufferBytes / rowBytes, 1, MaxRowsetSize);
    }
    rowsetSize_ = SetRowsetSize(rows);
    // Decided by the size the driver took, not the one asked for: a driver that refuses blocks
    // ends up in Row mode.
    mode_ = rowsetSize_ > 1 ? OdbcFetchMode::Block : OdbcFetchMode::Row;
    if (!BindAll()) {
        // A driver that cannot bind one of the C types may still convert it in SQLGetData.
        SQLFreeStmt(statement_, SQL_UNBIND);
        // The bound cells are given up, so the rowset must not stay at the block size chosen
        // before.
        rowsetSize_ = SetRowsetSize(1);
        mode_ = OdbcFetchMode::Piecewise;
    }
}

// Returns the size in force, which can differ from `rows`. BindAll sizes its arrays from it, so a
// driver that took more rows than the buffers hold would write past their end.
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
    // Only a block needs the row counter and the status array; for a single row rowStatus_ stays
    // null, and Binding passes that on.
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
        // Each column has its own run of cells and of lengths: row r of a column starts at r *
        // width. Both are left unset because the driver fills them.
        column.cells =
            std::make_unique_for_overwrite<std::byte[]>(static_cast<std::size_t>(column.width) * rowsetSize_);
        column.lengths = std::make_unique_for_overwrite<SQLLEN[]>(rowsetSize_);
        SQLRETURN rc = SQLBindCol(statement_, static_cast<SQLUSMALLINT>(i + 1), column.cType,
                                  column.cells.get(), column.width, column.lengths.get());
        // A refusal is returned, not thrown, so that ChooseMode can fall back to Piecewise; Check
        // below sees only codes that succeeded.
        if (!SQL_SUCCEEDED(rc))
            return false;
        Check(rc, ColumnAction("Binden", i));
    }
    return true;
}

// Hands out addresses of this object's buffers, not copies, so the mode and the buffers must be
// final before it is called.
OdbcBinding OdbcResult::Binding() const {
    OdbcBinding binding;
    binding.mode = mode_;
    binding.rowsetSize = rowsetSize_;
    for (const Column& column : columns_) {
        binding.columns.push_back(
            {column.cType, column.width, IsVariable(column.kind), column.cells.get(), column.lengths.get()});
    }
    binding.rowsFetched = &rowsFetched_;
    binding.rowStatus = rowStatus_.get();
    return binding;
}

// Relies on the batch's warnings being ordered by row and stops at the first later one. With
// warnings at rows 0, 0 and 2, a call for row 1 passes on two; warningsPassed_ keeps them from
// being passed on twice.
void OdbcResult::ReleaseWarnings(std::size_t upToRow) {
    const auto& warnings = batch_->warnings;
    for (; warningsPassed_ < warnings.size() && warnings[warningsPassed_].first <= upToRow; ++warningsPassed_)
        warnings_.push_back(warnings[warningsPassed_].second);
}

// The state is set before the throw: afterwards Next returns false and Value reports that there is
// no current row. Warnings that came before the error are handed on first.
void OdbcResult::RaiseBatchError() {
    finished_ = true;
    current_ = false;
    ReleaseWarnings(batch_->rows);
    std::rethrow_exception(batch_->error);
}

bool OdbcResult::Next(const std::function<bool()>& waiting) {
    // Drops the values of the row being left, also when no further row follows.
    ready_ = 0;
    if (finished_)
        return false;
    if (current_ && row_ + 1 < batch_->rows) {
        ReleaseWarnings(++row_);
        return true;
    }
    current_ = false;
    // A batch may hold no rows and bring only warnings, an error or the end, so the loop goes
    // round again and the checks at its top deal with these.
    for (;;) {
        if (batch_) {
            // The batch is read to its end: what came after its last row follows.
            ReleaseWarnings(batch_->rows);
            // The rows before the error have been read by now, so it is raised where the next row
            // would have been.
            if (batch_->error)
                RaiseBatchError();
            if (batch_->end) {
                finished_ = true;
                return false;
            }
        }
        if (!fetcher_)
            fetcher_ = std::make_unique<OdbcRowFetcher>(statement_, Binding());
        batch_ = fetcher_->Next(waiting);
        warningsPassed_ = 0;
        // No batch means that the wait was cancelled. batch_ is null from here on, which finished_
        // and current_ keep Next and Value from using.
        if (!batch_) {
            cancelled_ = true;
            finished_ = true;
            return false;
        }
        if (batch_->rows > 0) {
            row_ = 0;
            current_ = true;
            ReleaseWarnings(0);
            return true;
        }
    }
}

std::string_view OdbcResult::Value(std::size_t column) {
    if (column >= columns_.size())
        throw Error(DatabaseErrorKind, "Column " + std::to_string(column + 1) + " is not in the result.");
    if (!current_)
        throw Error(DatabaseErrorKind, "Es gibt keinen aktuellen Datensatz.");
    // The batch keeps its cells row after row: with 5 columns, row 2 starts at cell 10.
    const std::size_t first = row_ * columns_.size();
    // Formats each cell once, in column order. With ready_ at 1, asking for column 3 formats
    // columns 1, 2 and 3; asking for column 2 afterwards only returns the stored view.
    while (ready_ <= column) {
        // A row that an error broke off lacks the cells from the failed one on.
        if (first + ready_ >= batch_->cells.size())
            RaiseBatchError();
        values_[ready_] = Format(columns_[ready_], batch_->cells[first + ready_]);
        ++ready_;
    }
    return values_[column];
}

std::string_view OdbcResult::Format(Column& column, const OdbcRowBatch::Cell& cell) {
    // Must come before the length is used: the NULL marker is negative and would turn into an
    // enormous size.
    if (cell.length == SQL_NULL_DATA)
        return {};
    const char* bytes = batch_->bytes.data() + cell.offset;
    // Text is returned as a view into the batch, without a copy, so it lasts only as long as the
    // batch does.
    if (IsVariable(column.kind))
        return FormatText(column, std::string_view(bytes, static_cast<std::size_t>(cell.length)));
    return FormatFixed(column, reinterpret_cast<const std::byte*>(bytes));
}

std::string_view OdbcResult::FormatText(Column& column, std::string_view text) {
    if (column.kind != Kind::Decimal)
        return text;
    // LocalizeDecimal in place: the column's text keeps its room from value to value. The value may
    // be that text itself when it was read whole.
    const std::size_t point = text.find('.');
    // A number without a point, such as 12, needs no change and is not copied.
    if (point == std::string_view::npos)
        return text;
    if (text.data() != column.text.data())
        column.text.assign(text);
    // With a comma as separator, 12.50 becomes 12,50. A separator of several bytes works too,
    // since replace makes room for it.
    column.text.replace(point, 1, regional_.decimalSeparator);
    return column.text;
}

std::string_view OdbcResult::FormatFixed(Column& column, const std::byte* cell) {
    // The longest 64-bit number has 20 characters, sign included, so to_chars cannot run out of
    // room and its error code is not looked at.
    char digits[32];
    switch (column.kind) {
    case Kind::Signed: {
        SQLBIGINT value;
        // Copying the bytes, here and in the cases below, works wherever the cell lies; reading
        // through a cast pointer would need it to be aligned for the type.
        std::memcpy(&value, cell, sizeof value);
        column.text.assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        break;
    }
    // Needs a case of its own: values above 9223372036854775807 would come out negative as signed.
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
        // The text goes down to seconds; the fraction in the structure is not passed on.
        column.text = FormatDateTime(regional_, value.year, value.month, value.day, value.hour, value.minute,
                                     value.second);
        break;
    }
    case Kind::Bit:
        // The literals last as long as the program, so column.text is not needed here.
        return std::to_integer<unsigned char>(cell[0]) != 0 ? "True" : "False";
    // Format sends these two kinds to FormatText, so they do not arrive here.
    case Kind::Decimal:
    case Kind::Text:
        break;
    }
    return column.text;
}

} // namespace duvelin
