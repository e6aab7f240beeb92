#include "readers/OdbcRowFetcher.h"

#include <algorithm>

namespace duvelin {

namespace {

// A cell for the first piece of a value read whole whose size is not known beforehand.
constexpr std::size_t FirstPieceBytes = 256;

std::string ColumnAction(const char* what, std::size_t column) {
    return std::string(what) + " der Spalte " + std::to_string(column + 1);
}

} // namespace

void OdbcRowBatch::Clear() {
    bytes.clear();
    cells.clear();
    rows = 0;
    warnings.clear();
    error = nullptr;
    end = false;
}

OdbcRowFetcher::OdbcRowFetcher(SQLHSTMT statement, OdbcBinding binding)
    : statement_(statement), binding_(std::move(binding)), rowsetNow_(binding_.rowsetSize), rowsetWanted_(1) {
}

OdbcRowFetcher::~OdbcRowFetcher() {
    stop_ = true;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

const OdbcRowBatch* OdbcRowFetcher::Next(const std::function<bool()>& waiting) {
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { Run(); });
        Request(0);
    }
    std::size_t ready;
    {
        std::unique_lock lock(mutex_);
        auto filled = [this] {
            return !requested_;
        };
        if (!waiting) {
            changed_.wait(lock, filled);
        } else {
            // At a cancel the thread stops after the row it is at. A fetch that is still under way (a
            // database that delivers nothing) ends with SQLCancel, CancelGraceTicks later. Not earlier:
            // some drivers (SQLite's) free the statement's rows under a fetch that another thread is
            // making, and a fetch that returns soon needs none.
            const OdbcWaitEnd wait =
                WaitCancellable(lock, changed_, filled, waiting, {statement_, CancelGraceTicks, 0, false},
                                [this] { stop_ = true; });
            if (wait.failure)
                std::rethrow_exception(wait.failure);
            if (wait.cancelled)
                return nullptr;
        }
        ready = filling_;
    }
    const OdbcRowBatch& batch = batches_[ready];
    // The other batch is the one the reader had until now: fill it with the rows after these.
    if (!batch.end && !batch.error)
        Request(1 - ready);
    return &batch;
}

void OdbcRowFetcher::Request(std::size_t batch) {
    {
        std::lock_guard lock(mutex_);
        filling_ = batch;
        requested_ = true;
    }
    changed_.notify_all();
}

void OdbcRowFetcher::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return requested_ || quit_; });
        if (quit_)
            return;
        OdbcRowBatch& batch = batches_[filling_];
        lock.unlock();
        Fill(batch);
        lock.lock();
        requested_ = false;
        changed_.notify_all();
    }
}

void OdbcRowFetcher::Fill(OdbcRowBatch& batch) {
    batch.Clear();
    // The first rows of a result are handed over as soon as they are there.
    const auto handOver =
        std::chrono::steady_clock::now() + (firstBatch_ ? std::chrono::milliseconds(0) : HandOverAfter);
    firstBatch_ = false;
    bool rowBegun = false;
    try {
        // The limits are checked before the next row is fetched: a row once fetched goes into this batch.
        while (batch.bytes.size() < BatchBytes && batch.rows < BatchRows && !stop_ &&
               (batch.rows == 0 || fetchedAt_ < handOver)) {
            if (!NextRow(batch)) {
                batch.end = true;
                return;
            }
            rowBegun = true;
            CopyRow(batch);
            rowBegun = false;
        }
    } catch (...) {
        batch.error = std::current_exception();
        // A row broken off by the error still counts, even one whose first value failed: its cells
        // before the failed one are kept.
        if (rowBegun)
            ++batch.rows;
    }
}

SQLRETURN OdbcRowFetcher::Check(OdbcRowBatch& batch, SQLRETURN rc, std::string_view action,
                                std::string_view handledState) {
    OdbcDiagnostics warnings;
    SQLRETURN result = CheckOdbc(rc, SQL_HANDLE_STMT, statement_, action, warnings, handledState);
    for (OdbcDiagnostic& warning : warnings)
        batch.warnings.emplace_back(batch.rows, std::move(warning));
    return result;
}

bool OdbcRowFetcher::NextRow(OdbcRowBatch& batch) {
    if (row_ + 1 < rowsValid_) {
        ++row_;
        positioned_ = false;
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
        if (!Fetch(batch)) {
            finished_ = true;
            return false;
        }
        if (rowsValid_ > 0)
            return true;
    }
}

void OdbcRowFetcher::ResizeRowset() {
    if (binding_.rowsetSize <= 1 || rowsetWanted_ == rowsetNow_)
        return;
    SQLRETURN rc = SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE,
                                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rowsetWanted_)), 0);
    SQLULEN taken = rowsetWanted_;
    if (rc == SQL_SUCCESS_WITH_INFO)
        SQLGetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, &taken, 0, nullptr);
    if (SQL_SUCCEEDED(rc) && taken >= 1 && taken <= binding_.rowsetSize)
        rowsetNow_ = taken;
    else // the driver keeps the size it has: so does the fetcher
        SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rowsetNow_)), 0);
    rowsetWanted_ = rowsetNow_;
}

void OdbcRowFetcher::AdaptRowset(std::chrono::steady_clock::duration took) {
    // A fetch that returns at once may take more rows; one that keeps the thread away from its stop
    // request and the reader from its rows for long takes fewer.
    if (took < FastFetch && rowsValid_ == rowsetNow_)
        rowsetWanted_ = std::min(binding_.rowsetSize, rowsetNow_ * 2);
    else if (took > SlowFetch && rowsetNow_ > 1)
        rowsetWanted_ = rowsetNow_ / 2;
}

bool OdbcRowFetcher::Fetch(OdbcRowBatch& batch) {
    positioned_ = false;
    ResizeRowset();
    const std::size_t rowsetSize = rowsetNow_;
    if (binding_.rowsetSize > 1)
        std::fill_n(binding_.rowStatus, rowsetSize, static_cast<SQLUSMALLINT>(SQL_ROW_SUCCESS));
    // Truncation (01004) is not a warning here: every cell's length is checked when it is copied.
    OdbcDiagnostics records;
    const auto started = std::chrono::steady_clock::now();
    const SQLRETURN rc = SQLFetch(statement_);
    fetchedAt_ = std::chrono::steady_clock::now();
    const auto took = fetchedAt_ - started;
    if (CheckOdbc(rc, SQL_HANDLE_STMT, statement_, "Abrufen der Zeilen", records, "01004") == SQL_NO_DATA) {
        for (OdbcDiagnostic& record : records)
            batch.warnings.emplace_back(batch.rows, std::move(record));
        return false;
    }
    rowsValid_ = binding_.rowsetSize == 1 ? 1 : std::min<std::size_t>(*binding_.rowsFetched, rowsetSize);
    AdaptRowset(took);
    for (std::size_t row = 0; binding_.rowsetSize > 1 && row < rowsValid_; ++row) {
        if (binding_.rowStatus[row] == SQL_ROW_NOROW) {
            rowsValid_ = row;
            break;
        }
        if (binding_.rowStatus[row] == SQL_ROW_ERROR) {
            // The rows before it are good; the error is raised when the failed row is reached, and the
            // fetch's records belong to that error rather than to the warnings.
            pendingError_.emplace(OdbcErrorKind, DescribeOdbcFailure("Abrufen der Zeilen", records));
            rowsValid_ = row;
            return true;
        }
    }
    for (OdbcDiagnostic& record : records)
        batch.warnings.emplace_back(batch.rows, std::move(record));
    return true;
}

void OdbcRowFetcher::CopyRow(OdbcRowBatch& batch) {
    for (std::size_t index = 0; index < binding_.columns.size(); ++index) {
        if (binding_.mode == OdbcFetchMode::Piecewise)
            CopyUnbound(batch, index);
        else
            CopyBound(batch, index);
    }
    ++batch.rows;
}

void OdbcRowFetcher::CopyBound(OdbcRowBatch& batch, std::size_t index) {
    const OdbcBinding::Column& column = binding_.columns[index];
    const std::byte* cell = column.cells + static_cast<std::size_t>(column.width) * row_;
    const SQLLEN length = column.lengths[row_];
    if (length == SQL_NULL_DATA) {
        batch.cells.push_back({batch.bytes.size(), SQL_NULL_DATA});
        return;
    }
    if (!column.variable || (length != SQL_NO_TOTAL && length < column.width)) {
        // A fixed-size value is its C struct; text that fits is its bytes.
        const SQLLEN size = column.variable ? length : column.width;
        batch.cells.push_back({batch.bytes.size(), size});
        batch.bytes.append(reinterpret_cast<const char*>(cell), static_cast<std::size_t>(size));
        return;
    }
    // Longer than its cell, or of unknown length: read it whole. The mode guarantees that the driver
    // allows SQLGetData here; inside a rowset the cursor is first positioned on the row.
    if (binding_.rowsetSize > 1 && !positioned_) {
        Check(batch,
              SQLSetPos(statement_, static_cast<SQLSETPOSIROW>(row_ + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE),
              "Positionieren auf eine Zeile");
        positioned_ = true;
    }
    ReadWhole(batch, index, length == SQL_NO_TOTAL ? 0 : static_cast<std::size_t>(length));
}

void OdbcRowFetcher::CopyUnbound(OdbcRowBatch& batch, std::size_t index) {
    const OdbcBinding::Column& column = binding_.columns[index];
    if (column.variable) {
        ReadWhole(batch, index, 0);
        return;
    }
    alignas(SQL_TIMESTAMP_STRUCT) alignas(SQLBIGINT) alignas(double) std::byte cell[32];
    SQLLEN length = 0;
    Check(batch,
          SQLGetData(statement_, static_cast<SQLUSMALLINT>(index + 1), column.cType, cell, sizeof cell,
                     &length),
          ColumnAction("Lesen", index));
    if (length == SQL_NULL_DATA) {
        batch.cells.push_back({batch.bytes.size(), SQL_NULL_DATA});
        return;
    }
    batch.cells.push_back({batch.bytes.size(), column.width});
    batch.bytes.append(reinterpret_cast<const char*>(cell), static_cast<std::size_t>(column.width));
}

void OdbcRowFetcher::ReadWhole(OdbcRowBatch& batch, std::size_t index, std::size_t sizeHint) {
    // The pieces go straight to the end of the batch's bytes.
    std::string& out = batch.bytes;
    const std::size_t start = out.size();
    out.resize(start + std::max(sizeHint + 1, FirstPieceBytes));
    std::size_t have = start;
    for (;;) {
        SQLLEN room = static_cast<SQLLEN>(out.size() - have);
        SQLLEN indicator = 0;
        SQLRETURN rc = Check(batch,
                             SQLGetData(statement_, static_cast<SQLUSMALLINT>(index + 1), SQL_C_CHAR,
                                        out.data() + have, room, &indicator),
                             ColumnAction("Lesen", index), "01004");
        if (rc == SQL_NO_DATA) // every piece was read
            break;
        if (indicator == SQL_NULL_DATA) {
            out.resize(start);
            batch.cells.push_back({start, SQL_NULL_DATA});
            return;
        }
        bool truncated = rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= room);
        if (!truncated) {
            have += static_cast<std::size_t>(std::clamp<SQLLEN>(indicator, 0, room - 1));
            break;
        }
        // A full piece arrived, ended by a NUL; the indicator gives what was left before it, if known.
        have += static_cast<std::size_t>(room - 1);
        std::size_t rest =
            indicator == SQL_NO_TOTAL ? out.size() - start : static_cast<std::size_t>(indicator - (room - 1));
        out.resize(have + rest + 1);
    }
    out.resize(have);
    batch.cells.push_back({start, static_cast<SQLLEN>(have - start)});
}

} // namespace duvelin
