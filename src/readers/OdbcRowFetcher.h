#pragma once

#include "common/Error.h"
#include "readers/OdbcHandle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace duvelin {

// How the rows of a result travel from the driver.
enum class OdbcFetchMode {
    // Rowsets of many rows into bound column arrays. A value longer than its cell is fetched whole by
    // positioning on its row and reading it with SQLGetData.
    Block,
    // One row per fetch into bound columns; a value longer than its cell is read whole with SQLGetData.
    Row,
    // One row per fetch with nothing bound; every value is read with SQLGetData.
    Piecewise,
};

// The columns as they are bound (or, piecewise, read) and the statement's rowset buffers.
struct OdbcBinding {
    struct Column {
        SQLSMALLINT cType = SQL_C_CHAR;
        SQLLEN width = 0;      // bytes of one cell
        bool variable = false; // text whose length is only known when it arrives
        const std::byte* cells = nullptr;
        const SQLLEN* lengths = nullptr;
    };
    OdbcFetchMode mode = OdbcFetchMode::Piecewise;
    std::size_t rowsetSize = 1;
    std::vector<Column> columns;
    const SQLULEN* rowsFetched = nullptr; // Block mode: the statement's rows-fetched and row-status
    SQLUSMALLINT* rowStatus = nullptr;    // buffers
};

// Rows as the fetching thread hands them over: the raw bytes of every value (its C struct, or its text)
// in one buffer, row after row in column order.
struct OdbcRowBatch {
    struct Cell {
        std::size_t offset = 0;
        SQLLEN length = 0; // SQL_NULL_DATA for NULL
    };
    std::string bytes;
    std::vector<Cell> cells;
    // Rows begun in this batch. When `error` broke a row off, the last one lacks the cells from the one
    // that failed on.
    std::size_t rows = 0;
    // Warnings, each with the row of this batch it was given for; a row equal to `rows` means after the
    // last row.
    std::vector<std::pair<std::size_t, OdbcDiagnostic>> warnings;
    std::exception_ptr error; // raised after the rows, or at the missing cell of a broken-off row
    bool end = false;         // the result has no rows after these

    void Clear();
};

// Fetches the rows of an executed statement on a thread of its own, one batch ahead of the reader, so
// that the driver fetches while the reader formats and writes the rows before. Every ODBC call on the
// statement after the binding is made on that thread, one at a time, never while the reader could
// make one (SQLCancel aside, which is meant to be called while a fetch runs); long values are read
// whole there too. Rows, values, warnings and errors arrive in the order the driver gives them;
// fetching stops after the batch in which an error or the end came.
class OdbcRowFetcher {
public:
    // A batch ends after this many bytes of values or rows, whichever comes first, and once it holds a
    // row and has been filled for HandOverAfter (the first batch of a result: at once): a slow driver
    // must not keep the reader from its rows until a whole batch is there.
    static constexpr std::size_t BatchBytes = 256 * 1024;
    static constexpr std::size_t BatchRows = 4096;
    static constexpr std::chrono::milliseconds HandOverAfter{50};

    // A rowset starts at one row and doubles while fetches return within FastFetch; it halves when one
    // takes longer than SlowFetch. So a slow driver (one that makes each row as it is fetched) is
    // asked for few rows at a time, and their hand-over and a stop request wait for little, while a
    // fast one soon fetches whole rowsets of the size bound.
    static constexpr std::chrono::milliseconds FastFetch{5};
    static constexpr std::chrono::milliseconds SlowFetch{25};

    // `binding.rowsetSize` is the rowset size set on the statement and the room of its buffers.
    OdbcRowFetcher(SQLHSTMT statement, OdbcBinding binding);
    // Stops fetching; waits for a fetch under way, so that the statement may then be closed.
    ~OdbcRowFetcher();
    OdbcRowFetcher(const OdbcRowFetcher&) = delete;
    OdbcRowFetcher& operator=(const OdbcRowFetcher&) = delete;

    // The next batch, valid until the next call. Call no more after a batch with `end` or `error`.
    // With `waiting`, the wait for the batch asks it about every OdbcWaitTick whether to go on; when it
    // answers false the fetch is cancelled (SQLCancel) and the result is null once the fetching thread
    // has stopped. Call no more after that either.
    const OdbcRowBatch* Next(const std::function<bool()>& waiting = {});

private:
    // How many waiting ticks a cancelled read gives the fetch under way to return by itself before the
    // statement is cancelled under it.
    static constexpr int CancelGraceTicks = 4;
    void Run();
    void Request(std::size_t batch);
    void Fill(OdbcRowBatch& batch);
    bool NextRow(OdbcRowBatch& batch);
    bool Fetch(OdbcRowBatch& batch);
    void ResizeRowset();
    void AdaptRowset(std::chrono::steady_clock::duration took);
    void CopyRow(OdbcRowBatch& batch);
    void CopyBound(OdbcRowBatch& batch, std::size_t index);
    void CopyUnbound(OdbcRowBatch& batch, std::size_t index);
    void ReadWhole(OdbcRowBatch& batch, std::size_t index, std::size_t sizeHint);
    SQLRETURN Check(OdbcRowBatch& batch, SQLRETURN rc, std::string_view action,
                    std::string_view handledState = {});

    SQLHSTMT statement_;
    OdbcBinding binding_;

    // The fetching thread's place in the result.
    std::size_t row_ = 0;                             // the current row within the rowset
    std::size_t rowsValid_ = 0;                       // rows of the rowset that can be read
    bool positioned_ = false;                         // the cursor is positioned on row_ for SQLGetData
    std::size_t rowsetNow_;                           // the statement's rowset size
    std::size_t rowsetWanted_;                        // the size for the next fetch
    std::chrono::steady_clock::time_point fetchedAt_; // when the last fetch returned
    bool finished_ = false;
    bool firstBatch_ = true;
    std::optional<Error> pendingError_; // a row of the rowset failed: raised when it is reached

    // Two batches: the reader reads one while the thread fills the other.
    OdbcRowBatch batches_[2];
    std::size_t filling_ = 0;
    bool requested_ = false; // the thread fills batches_[filling_]
    bool quit_ = false;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

} // namespace duvelin
