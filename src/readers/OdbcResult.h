#pragma once

#include "common/Error.h"
#include "common/Regional.h"
#include "readers/OdbcFetchPlan.h"
#include "readers/OdbcHandle.h"
#include "readers/OdbcRowFetcher.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duvelin {

// The rows of an executed statement's result, each value as the text of the export file's value rules:
// NULL empty, whole numbers in decimal, floating and fixed point with the regional decimal separator,
// dates, times and timestamps in the regional forms, truth values "True" or "False", text unchanged.
//
// Numbers, dates, times and truth values are fetched in their own C types and have a fixed size; every
// other column (text, fixed-point numbers as text, anything unknown) is fetched as text whose length
// is only known when it arrives, whatever size the driver reports. Such a value may be longer than its
// bound cell; the result must then read it whole with SQLGetData. That is possible inside a rowset only
// when the driver supports SQLGetData on bound columns of a block cursor (SQL_GD_BLOCK and
// SQL_GD_BOUND), and for a single-row fetch when it supports SQL_GD_BOUND. The mode is chosen from
// these bits and the column kinds before the first fetch, so no value is ever lost to a cell that was
// too small and the statement is executed only once (running it again could give other rows).
class OdbcResult {
public:
    // Bytes of bound buffers that one rowset may take, and the most rows in one rowset. A rowset that
    // stays in the processor's caches while it is read is faster than a larger one that does not (with
    // 2 MiB the export of a million numeric rows took some 8 % longer).
    static constexpr std::size_t DefaultBufferBytes = 256 * 1024;
    static constexpr std::size_t MaxRowsetSize = 4096;

    // `statement` has just been executed; `getDataSupport` holds the driver's SQL_GETDATA_EXTENSIONS
    // bits. Throws Error (DatabaseErrorKind) when the statement gave no result set.
    OdbcResult(SQLHSTMT statement, SQLUINTEGER getDataSupport, const RegionalSettings& regional,
               OdbcDiagnostics& warnings, std::size_t bufferBytes = DefaultBufferBytes);
    ~OdbcResult();
    // The driver holds addresses of the members: the object stays where it was made.
    OdbcResult(const OdbcResult&) = delete;
    OdbcResult& operator=(const OdbcResult&) = delete;

    const std::vector<std::string>& Names() const { return names_; }
    OdbcFetchMode Mode() const { return mode_; }
    std::size_t RowsetSize() const { return rowsetSize_; }

    // Moves to the next row (the first row on the first call); false when there is none. With
    // `waiting`, a wait for rows asks it about every OdbcWaitTick whether to go on; false cancels the
    // fetch, and Next returns false from then on with Cancelled() true.
    bool Next(const std::function<bool()>& waiting = {});
    bool Cancelled() const { return cancelled_; }
    // The current row's value of `column` as text, valid until the next call of Next. Values are read
    // in column order, so asking for one column reads those before it too.
    std::string_view Value(std::size_t column);

private:
    using Kind = FetchPlan::Kind;
    struct Column {
        Kind kind = Kind::Text;
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLLEN width = 0; // bytes of one cell
        std::unique_ptr<std::byte[]> cells;
        std::unique_ptr<SQLLEN[]> lengths;
        std::string text; // the formatted value, or a value read whole
    };

    static bool IsVariable(Kind kind) { return kind == Kind::Decimal || kind == Kind::Text; }

    void Describe();
    void ChooseMode(SQLUINTEGER getDataSupport, std::size_t bufferBytes);
    std::size_t SetRowsetSize(std::size_t rows);
    bool BindAll();
    OdbcBinding Binding() const;
    void ReleaseWarnings(std::size_t upToRow);
    [[noreturn]] void RaiseBatchError();
    std::string_view Format(Column& column, const OdbcRowBatch::Cell& cell);
    std::string_view FormatText(Column& column, std::string_view text);
    std::string_view FormatFixed(Column& column, const std::byte* cell);
    SQLRETURN Check(SQLRETURN rc, std::string_view action, std::string_view handledState = {});

    SQLHSTMT statement_;
    RegionalSettings regional_;
    OdbcDiagnostics& warnings_;
    std::vector<std::string> names_;
    std::vector<Column> columns_;
    OdbcFetchMode mode_ = OdbcFetchMode::Piecewise;
    std::size_t rowsetSize_ = 1;
    SQLULEN rowsFetched_ = 0;
    std::unique_ptr<SQLUSMALLINT[]> rowStatus_;

    // Declared after the buffers it fetches into, so that it stops before they go.
    std::unique_ptr<OdbcRowFetcher> fetcher_;
    const OdbcRowBatch* batch_ = nullptr; // the rows being read
    std::size_t row_ = 0;                 // the current row within the batch
    std::size_t warningsPassed_ = 0;      // the batch's warnings already handed on
    bool current_ = false;                // there is a current row
    bool finished_ = false;
    bool cancelled_ = false;

    std::vector<std::string_view> values_; // the current row's values read so far
    std::size_t ready_ = 0;
};

} // namespace duvelin
