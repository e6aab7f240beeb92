#include "readers/OdbcHandle.h"

#include "common/CodePage.h"
#include "common/Error.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace duvelin {

namespace {

// Drivers end some texts with a line break; the records are joined by line breaks of their own.
std::string TrimEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The message of a failed call: its records, or the return code where the driver left none.
std::string FailureMessage(std::string_view action, const OdbcDiagnostics& records, SQLRETURN rc) {
    std::string message = DescribeOdbcFailure(std::string(action), records);
    if (records.empty())
        message +=
            " Der Treiber hat keinen Diagnosedatensatz geliefert (Rückgabewert " + std::to_string(rc) + ").";
    return message;
}

} // namespace

std::string DescribeOdbcFailure(const std::string& action, const OdbcDiagnostics& records) {
    std::string message = "Fehler beim " + action + ".";
    for (const OdbcDiagnostic& record : records) {
        message += "\nSQLSTATE " + record.sqlState + ", nativer Fehler " +
                   std::to_string(record.nativeError) + ": " + AnsiToUtf8(record.text);
    }
    return message;
}

OdbcDiagnostics ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    OdbcDiagnostics records;
    if (handle == SQL_NULL_HANDLE)
        return records;
    std::string text(512, '\0');
    for (SQLSMALLINT number = 1;; ++number) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT textLength = 0;
        SQLRETURN rc =
            SQLGetDiagRec(handleType, handle, number, state, &native, reinterpret_cast<SQLCHAR*>(text.data()),
                          static_cast<SQLSMALLINT>(text.size()), &textLength);
        if (rc == SQL_SUCCESS_WITH_INFO && textLength >= static_cast<SQLSMALLINT>(text.size())) {
            // The text did not fit: read the same record again with room for all of it.
            text.resize(static_cast<std::size_t>(textLength) + 1);
            rc = SQLGetDiagRec(handleType, handle, number, state, &native,
                               reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLSMALLINT>(text.size()),
                               &textLength);
        }
        if (!SQL_SUCCEEDED(rc))
            break;
        std::size_t length = std::min<std::size_t>(
            static_cast<std::size_t>(std::max<SQLSMALLINT>(textLength, 0)), text.size() - 1);
        records.push_back({std::string(reinterpret_cast<const char*>(state)), static_cast<int>(native),
                           TrimEnd(text.substr(0, length))});
    }
    return records;
}

SQLRETURN CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view action,
                    OdbcDiagnostics& warnings, std::string_view handledState) {
    switch (rc) {
    case SQL_SUCCESS:
    case SQL_NO_DATA:
        return rc;
    case SQL_SUCCESS_WITH_INFO:
        for (OdbcDiagnostic& record : ReadDiagnostics(handleType, handle)) {
            if (handledState.empty() || record.sqlState != handledState)
                warnings.push_back(std::move(record));
        }
        return rc;
    case SQL_INVALID_HANDLE:
        throw Error(OdbcErrorKind, "Fehler beim " + std::string(action) + ": ungültiges ODBC-Handle.");
    default:
        throw Error(OdbcErrorKind, FailureMessage(action, ReadDiagnostics(handleType, handle), rc));
    }
}

OdbcWaitEnd WaitCancellable(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                            const std::function<bool()>& done, const std::function<bool()>& waiting,
                            const OdbcCancelPlan& plan, const std::function<void()>& onCancel) {
    OdbcWaitEnd end;
    int ticksSinceCancel = 0;
    bool first = plan.askAtOnce;
    while (!(first ? done() : changed.wait_for(lock, OdbcWaitTick, done))) {
        first = false;
        lock.unlock();
        bool goOn = false;
        try {
            goOn = waiting();
        } catch (...) {
            if (!end.failure)
                end.failure = std::current_exception();
        }
        if (!goOn && !end.cancelled) {
            end.cancelled = true;
            if (onCancel)
                onCancel();
        } else if (end.cancelled) {
            ++ticksSinceCancel;
        }
        const int sinceFirst = ticksSinceCancel - plan.firstAfterTicks;
        if (end.cancelled && plan.statement != SQL_NULL_HSTMT &&
            (sinceFirst == 0 ||
             (plan.repeatTicks > 0 && sinceFirst > 0 && sinceFirst % plan.repeatTicks == 0)))
            SQLCancel(plan.statement);
        lock.lock();
    }
    return end;
}

bool RunCancellable(SQLHSTMT statement, const std::function<bool()>& waiting,
                    const std::function<void()>& call) {
    if (!waiting) {
        call();
        return true;
    }
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            call();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    });
    // The first question comes at once: the wait before this one may have used up a tick already.
    // A cancel that reaches the driver before its call has begun is lost (SQLite's interrupt stops only
    // a statement that runs), so the first goes at once and it is repeated until the call returns;
    // about once a second, since some drivers open a connection to the server for each cancel.
    constexpr int CancelRepeatTicks = 20;
    OdbcWaitEnd wait;
    {
        std::unique_lock lock(mutex);
        wait = WaitCancellable(lock, ended, [&] { return done; }, waiting,
                               {statement, 0, CancelRepeatTicks, true});
    }
    worker.join();
    if (wait.failure)
        std::rethrow_exception(wait.failure);
    if (wait.cancelled)
        return false;
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

OdbcEnvironmentHandle MakeOdbcEnvironment(OdbcDiagnostics& warnings) {
    OdbcEnvironmentHandle environment(SQL_NULL_HANDLE, warnings);
    environment.Check(SQLSetEnvAttr(environment.Get(), SQL_ATTR_ODBC_VERSION,
                                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_OV_ODBC3)), 0),
                      "Wählen von ODBC 3", warnings);
    return environment;
}

OdbcLink::OdbcLink(std::string_view dataSourceName, OdbcDiagnostics& warnings, unsigned loginTimeoutSeconds,
                   const std::function<bool()>& waiting)
    : environment_(MakeOdbcEnvironment(warnings)), connection_(environment_.Get(), warnings) {
    // A driver that does not know the attribute connects as it would without it.
    if (loginTimeoutSeconds > 0)
        SQLSetConnectAttr(connection_.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);
    std::string connectionString = "DSN=" + std::string(dataSourceName) + ";";
    const std::string action = "Verbinden mit \"" + connectionString + "\"";
    SQLRETURN rc = SQL_SUCCESS;
    cancelled_ = !RunCancellable(SQL_NULL_HSTMT, waiting, [&] {
        rc = SQLDriverConnect(connection_.Get(), nullptr, reinterpret_cast<SQLCHAR*>(connectionString.data()),
                              SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    });
    if (cancelled_ && !SQL_SUCCEEDED(rc)) {
        // Not connected: nothing to disconnect.
        connection_.Reset();
        return;
    }
    if (rc == SQL_ERROR) {
        // A data source that is missing, or set up for the other bitness, is the commonest failure here;
        // the records go with the message, so that the caller can try another route or add a hint.
        const OdbcDiagnostics records = ReadDiagnostics(SQL_HANDLE_DBC, connection_.Get());
        throw OdbcConnectError(FailureMessage(action, records, rc), records);
    }
    connection_.Check(rc, action, warnings);
}

OdbcLink::~OdbcLink() {
    // A moved-from link holds no handle. Disconnecting can only fail in ways nobody could act on here.
    if (connection_)
        SQLDisconnect(connection_.Get());
}

} // namespace duvelin
