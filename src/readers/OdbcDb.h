#pragma once

#include "common/Regional.h"
#include "readers/OdbcDiagnostic.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace duvelin {

// The data source that the database reader reads.
inline constexpr std::string_view DefaultDataSourceName = "duvelin";

enum class OdbcFetchMode;

// A connection to an ODBC data source, made by SQLDriverConnect with the connection string
// "DSN=<name>;" and nothing else: the data source supplies whatever else the database asks for. The
// connection is set to read-only where the driver accepts that; nothing is ever committed or rolled
// back. Failures throw Error (OdbcErrorKind) whose message holds every diagnostic record.
class OdbcConnection {
public:
    // `loginTimeoutSeconds` above zero bounds the connect where the driver honours
    // SQL_ATTR_LOGIN_TIMEOUT; zero leaves the data source's own setting.
    // With `waiting`, the connect runs on a thread of its own while this one asks it about every
    // OdbcWaitTick whether to go on; an answer of false cannot stop the connect, but leaves the
    // connection Cancelled() once it returns.
    explicit OdbcConnection(std::string_view dataSourceName = DefaultDataSourceName,
                            unsigned loginTimeoutSeconds = 0, const std::function<bool()>& waiting = {});
    bool Cancelled() const;
    ~OdbcConnection();
    OdbcConnection(OdbcConnection&&) noexcept;
    OdbcConnection& operator=(OdbcConnection&&) noexcept;

    // Warnings (success with information) that the driver gave so far, handed over once.
    OdbcDiagnostics TakeWarnings();

private:
    friend class OdbcQuery;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

OdbcConnection Connect(std::string_view dataSourceName = DefaultDataSourceName);

// One statement run over a connection, its result read forward only, each value as the text of the
// export file's value rules (NULL empty, numbers with the regional decimal separator, dates and times in
// the regional forms, "True"/"False", text unchanged). The connection must outlive the query.
class OdbcQuery {
public:
    // Executes `statementText` as it stands. Throws Error (OdbcErrorKind) when the driver rejects it,
    // and Error (DatabaseErrorKind) when it gives no result set.
    //
    // With `waiting`, the execution and every wait for rows run while this thread asks it about every
    // OdbcWaitTick whether to go on (the window handles its events there); false cancels the statement
    // (SQLCancel), after which the query has no result (Cancelled(), FieldNames() empty, Next() false).
    OdbcQuery(OdbcConnection& connection, std::string_view statementText, const RegionalSettings& regional,
              std::function<bool()> waiting = {});
    ~OdbcQuery();
    OdbcQuery(OdbcQuery&&) noexcept;
    OdbcQuery& operator=(OdbcQuery&&) noexcept;

    // The names of the result's fields, in the result's order, as the driver reports them.
    const std::vector<std::string>& FieldNames() const;
    // Moves to the next record (the first on the first call); false when there is none. Throws Error
    // (OdbcErrorKind) when the driver fails to deliver it.
    bool Next();
    // The current record's value of a field, by position or by name (the first field of that name,
    // letters compared without regard to case). Valid until the next call of Next. An unknown name throws
    // Error (DatabaseErrorKind) naming the field.
    std::string_view Value(std::size_t field);
    std::string_view FieldByName(std::string_view name);
    // The position of the first field of that name; throws like FieldByName.
    std::size_t FieldIndex(std::string_view name) const;

    // Whether `waiting` cancelled the statement.
    bool Cancelled() const;

    // Warnings (success with information) given so far by the statement, handed over once.
    OdbcDiagnostics TakeWarnings();
    // How the rows travel from the driver, and how many come in one fetch.
    OdbcFetchMode FetchMode() const;
    std::size_t RowsetSize() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What RunOdbcStatement reports while it reads. Every member may be left empty.
struct OdbcStatementSink {
    // The result's field names, once the statement runs.
    std::function<void(const std::vector<std::string>& names)> fieldNames;
    // Asked before each record; false stops the reading (the dialog handles its pending events here and
    // answers whether Cancel was pressed).
    std::function<bool()> keepGoing;
    std::function<void()> recordBegun;
    std::function<void(std::string_view text)> value;
    std::function<void()> recordEnded;
    // A warning of the driver manager or the driver, as soon as it is known.
    std::function<void(const OdbcDiagnostic& warning)> warning;
    // Asked about every OdbcWaitTick while the statement is executed and while rows are awaited (the
    // dialog handles its pending events here); false cancels the statement and ends the reading as
    // keepGoing does. When empty, those waits are not interrupted.
    std::function<bool()> waiting;
    // Passed to the connection (OdbcConnection).
    unsigned loginTimeoutSeconds = 0;
};

// Runs one statement as the database reader does, with its own connection made and released here:
// field names first, then for each record "begun", its values in field order and "ended". An error
// throws Error after everything read before it was reported, so a record that broke off has been
// begun and has the values read so far, but is not ended.
void RunOdbcStatement(std::string_view dataSourceName, std::string_view statementText,
                      const RegionalSettings& regional, const OdbcStatementSink& sink);

} // namespace duvelin
