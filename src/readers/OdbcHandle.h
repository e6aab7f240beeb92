#pragma once

// The ODBC call interface and the pieces every ODBC call of the data layer goes through: owned
// handles and the one check of a call's outcome.

#ifdef _WIN32
#include <windows.h>
#endif
#include "readers/OdbcDiagnostic.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <sql.h>
#include <sqlext.h>
#include <string>
#include <string_view>
#include <utility>

namespace duvelin {

// Every diagnostic record that the call before left on `handle`.
OdbcDiagnostics ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// Checks the outcome `rc` of one ODBC call on `handle`. A failure throws Error (OdbcErrorKind) whose
// message names `action` and holds every diagnostic record. Success with information appends its
// records to `warnings`, except those of SQLSTATE `handledState`, which the caller deals with itself
// (a truncation that it then fetches whole). Returns SQL_SUCCESS, SQL_SUCCESS_WITH_INFO or SQL_NO_DATA.
SQLRETURN CheckOdbc(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view action,
                    OdbcDiagnostics& warnings, std::string_view handledState = {});

// How often a wait for an ODBC call that runs on another thread asks whether to go on (and so how
// often the window that waits handles its events).
inline constexpr std::chrono::milliseconds OdbcWaitTick{50};

// How a wait cancels `statement` once it is told not to go on: with SQLCancel `firstAfterTicks` ticks
// after that answer, then every `repeatTicks` ticks (zero: once only). With no statement nothing is
// cancelled. With `askAtOnce` the first question comes before the first tick.
struct OdbcCancelPlan {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    int firstAfterTicks = 0;
    int repeatTicks = 0;
    bool askAtOnce = false;
};

// How a wait ended: whether `waiting` answered false (or raised), and the first exception it raised,
// for the caller to raise once the work it waited for has stopped.
struct OdbcWaitEnd {
    bool cancelled = false;
    std::exception_ptr failure;
};

// Waits on `changed`, with `lock` held, until `done()` holds, asking `waiting` (without the lock) about
// every OdbcWaitTick whether to go on. At the first answer of false `onCancel` is called and the
// statement is cancelled as `plan` says; the questions go on (the window keeps handling its events)
// until `done()` holds, and their answers no longer matter.
OdbcWaitEnd WaitCancellable(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                            const std::function<bool()>& done, const std::function<bool()>& waiting,
                            const OdbcCancelPlan& plan, const std::function<void()>& onCancel = {});

// Runs `call`, a call on `statement` that may take long (executing it), on a thread of its own while
// this thread waits and asks `waiting` about every OdbcWaitTick whether to go on. When it answers false
// the statement is cancelled with SQLCancel (with no statement, a connect say, nothing can be
// cancelled), and the wait, still asking, goes on until the call has returned. Returns false after a
// cancel, whatever the call gave; otherwise true, or the call's exception is raised here. Without
// `waiting` the call runs on this thread.
bool RunCancellable(SQLHSTMT statement, const std::function<bool()>& waiting,
                    const std::function<void()>& call);

// One ODBC handle of the given type, freed with the object. Move-only.
template <SQLSMALLINT HandleType> class OdbcHandle {
public:
    OdbcHandle() = default;
    // Allocates a handle under `parent` (SQL_NULL_HANDLE for an environment); throws on failure.
    OdbcHandle(SQLHANDLE parent, OdbcDiagnostics& warnings) {
        constexpr SQLSMALLINT ParentType = HandleType == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
        SQLHANDLE handle = SQL_NULL_HANDLE;
        SQLRETURN rc = SQLAllocHandle(HandleType, parent, &handle);
        if (SQL_SUCCEEDED(rc))
            handle_ = handle;
        CheckOdbc(rc, ParentType, parent, "Anlegen eines ODBC-Handles", warnings);
    }
    ~OdbcHandle() { Reset(); }

    OdbcHandle(OdbcHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    OdbcHandle& operator=(OdbcHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    SQLHANDLE Get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != SQL_NULL_HANDLE; }

    void Reset() noexcept {
        if (handle_ != SQL_NULL_HANDLE)
            SQLFreeHandle(HandleType, handle_);
        handle_ = SQL_NULL_HANDLE;
    }

    // Checks a call made on this handle (CheckOdbc).
    SQLRETURN Check(SQLRETURN rc, std::string_view action, OdbcDiagnostics& warnings,
                    std::string_view handledState = {}) const {
        return CheckOdbc(rc, HandleType, handle_, action, warnings, handledState);
    }

private:
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

using OdbcEnvironmentHandle = OdbcHandle<SQL_HANDLE_ENV>;
using OdbcConnectionHandle = OdbcHandle<SQL_HANDLE_DBC>;
using OdbcStatementHandle = OdbcHandle<SQL_HANDLE_STMT>;

// An ODBC 3 environment.
OdbcEnvironmentHandle MakeOdbcEnvironment(OdbcDiagnostics& warnings);

// A connection handle that is connected to a data source by `SQLDriverConnect` with exactly the
// connection string "DSN=<name>;" and disconnected before the handle is freed.
class OdbcLink {
public:
    // `loginTimeoutSeconds` above zero is set as SQL_ATTR_LOGIN_TIMEOUT before connecting. With
    // `waiting`, the connect runs as RunCancellable runs a call; when `waiting` answered false the link
    // is made all the same (a connect cannot be cancelled) and Cancelled() is true.
    OdbcLink(std::string_view dataSourceName, OdbcDiagnostics& warnings, unsigned loginTimeoutSeconds = 0,
             const std::function<bool()>& waiting = {});
    bool Cancelled() const noexcept { return cancelled_; }
    ~OdbcLink();
    OdbcLink(OdbcLink&& other) noexcept = default;
    OdbcLink& operator=(OdbcLink&&) = delete;
    OdbcLink(const OdbcLink&) = delete;
    OdbcLink& operator=(const OdbcLink&) = delete;

    SQLHDBC Get() const noexcept { return connection_.Get(); }
    const OdbcConnectionHandle& Handle() const noexcept { return connection_; }

private:
    OdbcEnvironmentHandle environment_; // declared first: freed after the connection
    OdbcConnectionHandle connection_;
    bool cancelled_ = false;
};

} // namespace duvelin
