#pragma once

#include "common/Error.h"
#include "common/Regional.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace duvelin {

// The kind name that SQLite failures carry (Error::Kind()).
inline constexpr const char* SqliteErrorKind = "ESQLiteException";

// How long a read waits for a lock that another program (the mail program itself) holds on the file
// before it fails with "database is locked".
inline constexpr int SqliteBusyTimeoutMs = 5000;

// One SQLite database file, opened read-only. Opening never creates a file: a missing one is an error.
class SqliteDatabase {
public:
    // `path` is in the system's 8-bit code page, as the settings give it. Throws Error (SqliteErrorKind)
    // with SQLite's message and the path.
    explicit SqliteDatabase(std::string path, int busyTimeoutMs = SqliteBusyTimeoutMs);

    sqlite3* Handle() const { return db_.get(); }
    const std::string& Path() const { return path_; }

    // An Error for the connection's last failure: SQLite's message, then the path in parentheses.
    Error LastError() const;

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    std::string path_;
    std::unique_ptr<sqlite3, Closer> db_;
};

// One query over an open database, moved forward row by row. Values come as text by the kind of their
// column's declared type: BOOLEAN columns give "True" or "False", DATE, DATETIME, TIME and TIMESTAMP
// columns give ISO texts in the regional short-date and long-time forms; in every column whole numbers
// are decimal, floating-point numbers follow FormatFloat, and text and blobs are the bytes as stored.
class SqliteQuery {
public:
    // Prepares `sql` and moves to the first row (the query is open). Throws Error on failure.
    SqliteQuery(SqliteDatabase& db, std::string_view sql, RegionalSettings regional);

    // The result's column names, in order.
    const std::vector<std::string>& FieldNames() const { return names_; }
    // Whether a row is current.
    bool HasRow() const { return hasRow_; }
    // Moves to the next row; throws Error when SQLite fails on it.
    void Next();

    // The current row's value in `column` as text. Valid until the next call of ValueText or Next.
    std::string_view ValueText(int column);

private:
    enum class ColumnKind { Plain, Boolean, DateTime };
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };

    void Step();

    SqliteDatabase& db_;
    RegionalSettings regional_;
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
    std::vector<std::string> names_;
    std::vector<ColumnKind> kinds_;
    std::string scratch_;
    bool hasRow_ = false;
};

} // namespace duvelin
