/*
 * Runs one SQL statement over ODBC and hands its result to a sink of optional callbacks.
 * RunOdbcStatement connects, executes the statement through OdbcQuery, passes on the field names
 * and then each row field by field. The connection and the query each collect driver warnings in a
 * list of their own, which is emptied into the sink between the steps. A cancel through the
 * waiting callback is no error: it shows in Cancelled() and ends the run quietly, whereas failures
 * are thrown.
 */
#include "readers/OdbcDb.h"

#include "common/Error.h"
#include "common/Text.h"
#include "readers/OdbcHandle.h"
#include "readers/OdbcResult.h"

namespace duvelin {

struct OdbcConnection::Impl {
    OdbcDiagnostics warnings; // before the link, which reports into it
    OdbcLink link;
    SQLUINTEGER getDataSupport = 0;

    Impl(std::string_view dataSourceName, unsigned loginTimeoutSeconds, const std::function<bool()>& waiting)
        : link(dataSourceName, warnings, loginTimeoutSeconds, waiting) {
        // After a cancelled connect there is no connection to ask for its abilities.
        if (link.Cancelled())
            return;
        // The connection is the data source's, as it is set up: no access mode or other attribute is
        // set, since a statement file may legitimately write temporary data.
        link.Handle().Check(
            SQLGetInfo(link.Get(), SQL_GETDATA_EXTENSIONS, &getDataSupport, sizeof getDataSupport, nullptr),
            "Abfragen der SQLGetData-Fähigkeiten des Treibers", warnings);
    }
};

OdbcConnection::OdbcConnection(std::string_view dataSourceName, unsigned loginTimeoutSeconds,
                               const std::function<bool()>& waiting)
    : impl_(std::make_unique<Impl>(dataSourceName, loginTimeoutSeconds, waiting)) {}
bool OdbcConnection::Cancelled() const {
    return impl_->link.Cancelled();
}
OdbcConnection::~OdbcConnection() = default;
OdbcConnection::OdbcConnection(OdbcConnection&&) noexcept = default;
OdbcConnection& OdbcConnection::operator=(OdbcConnection&&) noexcept = default;

OdbcDiagnostics OdbcConnection::TakeWarnings() {
    // The exchange leaves an empty list behind, so a warning is handed out once however often this
    // is called.
    return std::exchange(impl_->warnings, {});
}

OdbcConnection Connect(std::string_view dataSourceName) {
    return OdbcConnection(dataSourceName);
}

struct OdbcQuery::Impl {
    OdbcDiagnostics warnings; // before the handle and the result, which report into it
    OdbcStatementHandle statement;
    std::unique_ptr<OdbcResult> result; // declared last: releases its buffers before the handle goes
    std::function<bool()> waiting;
    bool cancelled = false;
    std::vector<std::string> noNames;

    Impl(OdbcConnection::Impl& connection, std::string_view statementText, const RegionalSettings& regional,
         std::function<bool()> waitingFunction)
        : statement(connection.link.Get(), warnings), waiting(std::move(waitingFunction)) {
        // Forward-only and read-only are the defaults; they are asked for all the same. A driver that keeps
        // a setting of its own (SQLite answers 01S02 to the concurrency) is still read forward only.
        SQLSetStmtAttr(statement.Get(), SQL_ATTR_CURSOR_TYPE,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_CURSOR_FORWARD_ONLY)), 0);
        SQLSetStmtAttr(statement.Get(), SQL_ATTR_CONCURRENCY,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_CONCUR_READ_ONLY)), 0);
        // The API wants a non-const pointer, so the statement is copied; its length is passed
        // along instead of relying on a terminator.
        std::string text(statementText);
        SQLRETURN executed = SQL_SUCCESS;
        // On false the return code is not looked at and result stays null, so a cancel is not
        // mistaken for a failed statement. FieldNames then returns the empty noNames and Next
        // returns false.
        if (!RunCancellable(statement.Get(), waiting, [&] {
                executed = SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()),
                                         static_cast<SQLINTEGER>(text.size()));
            })) {
            cancelled = true;
            return;
        }
        statement.Check(executed, "Ausführen der Anweisung", warnings);
        result = std::make_unique<OdbcResult>(statement.Get(), connection.getDataSupport, regional, warnings);
    }
};

OdbcQuery::OdbcQuery(OdbcConnection& connection, std::string_view statementText,
                     const RegionalSettings& regional, std::function<bool()> waiting)
    : impl_(std::make_unique<Impl>(*connection.impl_, statementText, regional, std::move(waiting))) {}
OdbcQuery::~OdbcQuery() = default;
OdbcQuery::OdbcQuery(OdbcQuery&&) noexcept = default;
OdbcQuery& OdbcQuery::operator=(OdbcQuery&&) noexcept = default;

const std::vector<std::string>& OdbcQuery::FieldNames() const {
    return impl_->result ? impl_->result->Names() : impl_->noNames;
}
bool OdbcQuery::Next() {
    if (!impl_->result)
        return false;
    const bool next = impl_->result->Next(impl_->waiting);
    // A cancel during a fetch is recorded here and stays set, so after Next has returned false the
    // caller can tell it from the end of the rows.
    impl_->cancelled = impl_->cancelled || impl_->result->Cancelled();
    return next;
}
bool OdbcQuery::Cancelled() const {
    return impl_->cancelled;
}
// Needs a query that was not cancelled while executing, since result is null otherwise; the same
// goes for FetchMode and RowsetSize.
std::string_view OdbcQuery::Value(std::size_t field) {
    return impl_->result->Value(field);
}
std::string_view OdbcQuery::FieldByName(std::string_view name) {
    return Value(FieldIndex(name));
}

// Searches from the front, so of two fields named "ID" and "id" the first is found for either
// spelling. An unknown name throws.
std::size_t OdbcQuery::FieldIndex(std::string_view name) const {
    const std::vector<std::string>& names = FieldNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (EqualsIgnoringAsciiCase(names[i], name))
            return i;
    }
    throw Error(DatabaseErrorKind, "Feld nicht gefunden: \"" + std::string(name) + "\"");
}

OdbcDiagnostics OdbcQuery::TakeWarnings() {
    return std::exchange(impl_->warnings, {});
}
OdbcFetchMode OdbcQuery::FetchMode() const {
    return impl_->result->Mode();
}
std::size_t OdbcQuery::RowsetSize() const {
    return impl_->result->RowsetSize();
}

void RunOdbcStatement(std::string_view dataSourceName, std::string_view statementText,
                      const RegionalSettings& regional, const OdbcStatementSink& sink) {
    // Without a warning handler the list is simply dropped.
    auto pass = [&sink](OdbcDiagnostics warnings) {
        if (sink.warning) {
            for (const OdbcDiagnostic& warning : warnings)
                sink.warning(warning);
        }
    };

    // Declared before the query and so destroyed after it, because the query's statement handle
    // belongs to this connection.
    OdbcConnection connection(dataSourceName, sink.loginTimeoutSeconds, sink.waiting);
    pass(connection.TakeWarnings());
    if (connection.Cancelled())
        return;
    OdbcQuery query(connection, statementText, regional, sink.waiting);
    pass(query.TakeWarnings());
    if (query.Cancelled())
        return;
    // Called before the first fetch, so a statement that yields no rows still delivers its field
    // names.
    if (sink.fieldNames)
        sink.fieldNames(query.FieldNames());

    const std::size_t fields = query.FieldNames().size();
    try {
        while (query.Next()) {
            // Asked once per fetched row, before recordBegun, so that stopping here never leaves a
            // record half delivered.
            if (sink.keepGoing && !sink.keepGoing())
                break;
            if (sink.recordBegun)
                sink.recordBegun();
            // Fields are read in ascending order, the one order SQLGetData supports with every
            // driver.
            for (std::size_t field = 0; field < fields; ++field) {
                std::string_view text = query.Value(field);
                if (sink.value)
                    sink.value(text);
            }
            if (sink.recordEnded)
                sink.recordEnded();
            pass(query.TakeWarnings());
        }
    } catch (...) {
        // Warnings from before the failure reach the sink first, then the exception goes on to the
        // caller.
        pass(query.TakeWarnings());
        throw;
    }
    // Hands on what the last call of Next reported, whether the rows ended, the fetch was
    // cancelled or keepGoing stopped the loop.
    pass(query.TakeWarnings());
}

} // namespace duvelin
