#include "readers/SqliteDb.h"

#include "common/CodePage.h"

#include <charconv>
#include <optional>
#include <sqlite3.h>

namespace duvelin {

namespace {

// A URI for the path that opens it read-only. Every byte but the unreserved ones is percent-encoded, so
// "?", "#", "%" and a leading "//" in a folder name stay part of the path (SQLite is built to read
// "file:" names as URIs, so a plain path could be taken for one).
std::string ReadOnlyUri(const std::string& path) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += Hex[c >> 4];
            uri += Hex[c & 0x0F];
        }
    }
    return uri + "?mode=ro";
}

struct IsoDateTime {
    bool hasDate = false, hasTime = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool TakeNumber(std::string_view& text, std::size_t digits, int& value) {
    if (text.size() < digits)
        return false;
    for (std::size_t i = 0; i < digits; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    std::from_chars(text.data(), text.data() + digits, value);
    text.remove_prefix(digits);
    return true;
}

bool TakeChar(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

int DaysInMonth(int year, int month) {
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : Days[month - 1];
}

// "HH:MM[:SS[.fff]]"; the fraction of a second is not shown in the long-time form.
bool TakeTime(std::string_view& text, IsoDateTime& value) {
    if (!TakeNumber(text, 2, value.hour) || !TakeChar(text, ':') || !TakeNumber(text, 2, value.minute))
        return false;
    if (TakeChar(text, ':')) {
        if (!TakeNumber(text, 2, value.second))
            return false;
        if (TakeChar(text, '.')) {
            std::size_t digits = 0;
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
                ++digits;
            if (digits == 0)
                return false;
            text.remove_prefix(digits);
        }
    }
    value.hasTime = true;
    return value.hour <= 23 && value.minute <= 59 && value.second <= 59;
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (or with "T"), or a time alone; nothing for other texts.
std::optional<IsoDateTime> ParseIsoDateTime(std::string_view text) {
    IsoDateTime value;
    if (text.size() >= 10 && text[4] == '-') {
        if (!TakeNumber(text, 4, value.year) || !TakeChar(text, '-') || !TakeNumber(text, 2, value.month) ||
            !TakeChar(text, '-') || !TakeNumber(text, 2, value.day))
            return std::nullopt;
        if (value.month < 1 || value.month > 12 || value.day < 1 ||
            value.day > DaysInMonth(value.year, value.month))
            return std::nullopt;
        value.hasDate = true;
        if (!text.empty() && !((TakeChar(text, ' ') || TakeChar(text, 'T')) && TakeTime(text, value)))
            return std::nullopt;
    } else if (!TakeTime(text, value)) {
        return std::nullopt;
    }
    if (!text.empty())
        return std::nullopt;
    return value;
}

} // namespace

void SqliteDatabase::Closer::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

SqliteDatabase::SqliteDatabase(std::string path, int busyTimeoutMs) : path_(std::move(path)) {
    sqlite3* handle = nullptr;
    // One thread uses the connection, so SQLite need not lock it around every call (a read asks for
    // each value's type and text: two locks per value otherwise).
    // SQLite takes file names in UTF-8; the path comes in the system's 8-bit code page (on Windows the
    // ANSI path from the registry, which differs from UTF-8 for every letter outside ASCII).
    int rc = sqlite3_open_v2(ReadOnlyUri(path_).c_str(), &handle,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(handle);
    if (rc != SQLITE_OK) {
        if (!db_)
            throw Error(SqliteErrorKind, std::string(sqlite3_errstr(rc)) + " (" + PathDisplayText(path_) + ")");
        throw LastError();
    }
    sqlite3_busy_timeout(db_.get(), busyTimeoutMs);
}

Error SqliteDatabase::LastError() const {
    return Error(SqliteErrorKind, std::string(sqlite3_errmsg(db_.get())) + " (" + PathDisplayText(path_) + ")");
}

void SqliteQuery::Finalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

SqliteQuery::SqliteQuery(SqliteDatabase& db, std::string_view sql, RegionalSettings regional)
    : db_(db), regional_(std::move(regional)) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    statement_.reset(statement);
    if (rc != SQLITE_OK)
        throw db.LastError();
    if (!statement_)
        throw Error(SqliteErrorKind, "the query holds no statement (" + db.Path() + ")");

    int columns = sqlite3_column_count(statement);
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        names_.emplace_back(name ? name : "");
        std::string declared =
            sqlite3_column_decltype(statement, i) ? sqlite3_column_decltype(statement, i) : "";
        for (char& c : declared)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        if (declared.find("BOOL") != std::string::npos)
            kinds_.push_back(ColumnKind::Boolean);
        else if (declared.find("DATE") != std::string::npos || declared.find("TIME") != std::string::npos)
            kinds_.push_back(ColumnKind::DateTime);
        else
            kinds_.push_back(ColumnKind::Plain);
    }
    Step();
}

void SqliteQuery::Step() {
    int rc = sqlite3_step(statement_.get());
    hasRow_ = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw db_.LastError();
}

void SqliteQuery::Next() {
    if (hasRow_)
        Step();
}

std::string_view SqliteQuery::ValueText(int column) {
    sqlite3_stmt* statement = statement_.get();
    ColumnKind kind = kinds_.at(static_cast<std::size_t>(column));
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: {
        sqlite3_int64 value = sqlite3_column_int64(statement, column);
        if (kind == ColumnKind::Boolean)
            return value != 0 ? "True" : "False";
        char buffer[24];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        scratch_.assign(buffer, end);
        return scratch_;
    }
    case SQLITE_FLOAT: {
        double value = sqlite3_column_double(statement, column);
        if (kind == ColumnKind::Boolean)
            return value != 0 ? "True" : "False";
        scratch_.clear();
        AppendFloat(scratch_, regional_, value);
        return scratch_;
    }
    case SQLITE_TEXT: {
        const unsigned char* text = sqlite3_column_text(statement, column);
        int bytes = sqlite3_column_bytes(statement, column);
        if (!text) {
            if (bytes == 0 && sqlite3_errcode(db_.Handle()) != SQLITE_NOMEM)
                return {};
            throw db_.LastError();
        }
        std::string_view value(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes));
        if (kind == ColumnKind::DateTime) {
            if (auto parts = ParseIsoDateTime(value)) {
                if (parts->hasDate && parts->hasTime)
                    scratch_ = FormatDateTime(regional_, parts->year, parts->month, parts->day, parts->hour,
                                              parts->minute, parts->second);
                else if (parts->hasDate)
                    scratch_ = FormatShortDate(regional_, parts->year, parts->month, parts->day);
                else
                    scratch_ = FormatLongTime(regional_, parts->hour, parts->minute, parts->second);
                return scratch_;
            }
        }
        return value;
    }
    case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(statement, column);
        int bytes = sqlite3_column_bytes(statement, column);
        if (!data) {
            if (bytes == 0 && sqlite3_errcode(db_.Handle()) != SQLITE_NOMEM)
                return {};
            throw db_.LastError();
        }
        return {static_cast<const char*>(data), static_cast<std::size_t>(bytes)};
    }
    default: // SQLITE_NULL
        return {};
    }
}

} // namespace duvelin
