// The ODBC helper program on Windows: started with pipes, in a job object that ends it with the
// program. Under Wine its odbc32 reads the data source "duvelin_wine" that the Wine run defines on the
// host; the helper of this build (DUVELIN_ODBC_HELPER) has the bitness of this test program.

#include "ChildProcess.h"
#include "Wine.h"
#include "common/Error.h"
#include "readers/OdbcHelper.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <tlhelp32.h>
#include <windows.h>

namespace duvelin {
namespace {

// The helper's Windows path: DUVELIN_TEST_ODBC_HELPER where the Wine run names another (the 32-bit helper
// for the 64-bit build), else this build's own; Wine maps the host's root to drive Z:.
std::string HelperPath() {
    if (const char* other = std::getenv("DUVELIN_TEST_ODBC_HELPER"))
        return other;
    std::string path = "Z:" + std::string(DUVELIN_ODBC_HELPER);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

struct Read {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> records;
    std::size_t ended = 0;
};

Read ReadInHelper(const std::string& statement, std::function<bool()> keepGoing = {},
                  std::function<bool()> waiting = {}) {
    Read read;
    OdbcStatementSink sink;
    sink.fieldNames = [&](const std::vector<std::string>& names) {
        read.names = names;
    };
    sink.keepGoing = std::move(keepGoing);
    sink.waiting = std::move(waiting);
    sink.recordBegun = [&] {
        read.records.emplace_back();
    };
    sink.value = [&](std::string_view text) {
        read.records.back().emplace_back(text);
    };
    sink.recordEnded = [&] {
        ++read.ended;
    };
    RunOdbcStatementInHelper(HelperPath(), "duvelin_wine", statement, RegionalSettings::German(), sink);
    return read;
}

// The helpers running that `parent` started (this program, by default).
std::vector<DWORD> HelpersOf(DWORD parent = GetCurrentProcessId()) {
    std::vector<DWORD> helpers;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, L"duvelin-odbc32.exe") == 0)
            helpers.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return helpers;
}

bool Running(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process)
        return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

const char* const SlowStatement = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                                  "300000000) SELECT count(*) FROM c";
// The numbers 1 to n, each with a text.
std::string Numbers(int n) {
    return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(n) +
           ") SELECT x, 'z' || x FROM c";
}

#define NEEDS_WINE()                                                                                         \
    if (!WineVersion())                                                                                      \
    GTEST_SKIP() << "needs the data source duvelin_wine that the Wine run defines"

TEST(OdbcHelperOnWindows, ReadsTheDataSourceWhole) {
    NEEDS_WINE();
    const Read table =
        ReadInHelper("SELECT nr, ort, 'a' || char(9) || char(26) || 'b' AS s FROM lager ORDER BY nr");
    EXPECT_EQ(table.names, (std::vector<std::string>{"nr", "ort", "s"}));
    EXPECT_EQ(table.records, (std::vector<std::vector<std::string>>{{"1", "Nord",
                                                                     "a\t\x1a"
                                                                     "b"},
                                                                    {"2", "Halle 7",
                                                                     "a\t\x1a"
                                                                     "b"}}));
    const Read many = ReadInHelper(Numbers(20000));
    ASSERT_EQ(many.records.size(), 20000u);
    EXPECT_EQ(many.ended, 20000u);
    EXPECT_EQ(many.records.back(), (std::vector<std::string>{"20000", "z20000"}));
    EXPECT_TRUE(HelpersOf().empty());
}

TEST(OdbcHelperOnWindows, CancelEndsTheHelperAtOnce) {
    NEEDS_WINE();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point cancelAt = Clock::now() + std::chrono::milliseconds(500);
    Clock::time_point cancelled{};
    std::vector<DWORD> running;
    const Read read = ReadInHelper(SlowStatement, {}, [&] {
        if (Clock::now() < cancelAt)
            return true;
        if (cancelled == Clock::time_point{}) {
            cancelled = Clock::now();
            running = HelpersOf();
        }
        return false;
    });
    EXPECT_LT(Clock::now() - cancelled, std::chrono::milliseconds(500));
    EXPECT_TRUE(read.records.empty());
    ASSERT_EQ(running.size(), 1u) << "the helper was not running when Cancel came";
    EXPECT_FALSE(Running(running[0]));
}

TEST(OdbcHelperOnWindows, AHelperKilledMidReadIsAFailedRead) {
    NEEDS_WINE();
    int records = 0;
    try {
        // Far more than the pipe and the reading thread hold: the helper is still reading when it dies.
        ReadInHelper(Numbers(2000000), [&] {
            if (++records == 100) {
                for (DWORD id : HelpersOf()) {
                    HANDLE helper = OpenProcess(PROCESS_TERMINATE, FALSE, id);
                    TerminateProcess(helper, 9);
                    CloseHandle(helper);
                }
            }
            return true;
        });
        ADD_FAILURE() << "the read succeeded";
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), "EODBCException");
        EXPECT_EQ(
            std::string(error.what()),
            "Das Hilfsprogramm \"duvelin-odbc32.exe\" hat das Lesen der Datenquelle unerwartet abgebrochen "
            "(Exit-Code 9); die Daten dieser Anweisung sind unvollständig.");
    }
    EXPECT_GE(records, 100);
    EXPECT_LT(records, 2000000);
}

// The helper of a program that dies: Windows closes the program's job handle, and the job ends the helper.
TEST(OdbcHelperOnWindows, TheHelperNeverOutlivesTheProgram) {
    NEEDS_WINE();
    Gate gate;
    ChildProcess child("OdbcHelperChild.DISABLED_ReadsSlowly", "", gate);
    gate.Open();
    const std::string report = child.ReadReport();
    ASSERT_EQ(report.rfind("helper ", 0), 0u) << report;
    const DWORD helper = DWORD(std::stoul(report.substr(7)));
    ASSERT_TRUE(Running(helper));
    child.Kill();
    child.Wait();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Running(helper) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(Running(helper)) << "the helper outlived its program";
}

TEST(OdbcHelperChild, DISABLED_ReadsSlowly) {
    WaitForGate();
    std::thread read([] {
        try {
            ReadInHelper(SlowStatement);
        } catch (...) {
        }
    });
    for (int i = 0; i < 500 && HelpersOf().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<DWORD> helpers = HelpersOf();
    TellParent(helpers.empty() ? "no helper" : "helper " + std::to_string(helpers[0]));
    read.join(); // until the parent ends this process
}

} // namespace
} // namespace duvelin
