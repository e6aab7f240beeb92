// The ODBC helper program and the routes of the database reader, over the SQLite ODBC driver: the real
// helper (DUVELIN_ODBC_HELPER) reads the data sources of this test program, which it inherits.

#include "readers/OdbcHelper.h"

#include "OdbcTestSupport.h"
#include "SqliteFile.h"
#include "readers/OdbcStatementRunner.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duvelin {
namespace {

const std::string Helper = DUVELIN_ODBC_HELPER;

// A table whose values pass every rule of the export: text with the bytes that separate fields and
// records, a Ctrl-Z and a byte of the 8-bit code page; numbers, dates, NULL.
const char* const MixedTable =
    "create table mixed(t text, n integer, d double, day date);"
    "insert into mixed values('a' || char(9) || 'b' || char(13) || char(10) || 'c' || char(26) || 'd', 7, "
    "2.5, "
    "'2024-02-29');"
    "insert into mixed values(null, -1, 0.1, null);"
    "insert into mixed values(cast(x'4bfc686c' as text), null, null, '1999-12-31');";

class HelperDataSources : public ::testing::Environment {
public:
    void SetUp() override {
        // "fremder_treiber" has a driver that this process cannot load, as a 64-bit program meets a
        // driver set up for 32-bit programs only.
        config_ = std::make_unique<OdbcTestConfig>("[duvelin]\nDriver=SQLite3\nDatabase=$FOLDER/kalmora.db\n"
                                                   "[fremder_treiber]\nDriver=$FOLDER/libkalmora32.so\n"
                                                   "Database=$FOLDER/kalmora.db\n");
        SqliteFile db(config_->Folder() / "kalmora.db");
        db.Exec(MixedTable);
        db.Exec("create table many(i integer, v text);"
                "with recursive c(i) as (select 1 union all select i + 1 from c where i < 20000) "
                "insert into many select i, printf('%08d', i) from c");
        db.Exec(
            "create table big(v text); insert into big values(replace(hex(zeroblob(524288)), '00', 'xy'))");

        // A data source that only the helper sees: the wrapper gives it a configuration of its own.
        std::filesystem::create_directories(config_->Folder() / "other");
        std::filesystem::copy_file("/etc/odbcinst.ini", config_->Folder() / "other/odbcinst.ini");
        ScratchFolder::WriteFile(
            config_->Folder() / "other/odbc.ini",
            "[nur_helfer]\nDriver=SQLite3\nDatabase=" + config_->Folder() / "kalmora.db\n" +
                "[fremder_treiber]\nDriver=SQLite3\nDatabase=" + config_->Folder() / "kalmora.db\n");
        OnlyHelperSees = config_->Folder().Write("helper-other-config.sh", "#!/bin/sh\nODBCSYSINI='" +
                                                                               config_->Folder() / "other" +
                                                                               "' exec '" + Helper + "'\n");
        // A helper that leaves a mark when it is started.
        StartMark = config_->Folder() / "started";
        MarkingHelper = config_->Folder().Write("helper-marking.sh", "#!/bin/sh\n: > '" + StartMark +
                                                                         "'\nexec '" + Helper + "'\n");
        // A program that writes something other than the helper's messages.
        NotAHelper = config_->Folder().Write("not-a-helper.sh", "#!/bin/sh\nprintf 'Hallo Welt'\n");
        for (const std::string& script : {OnlyHelperSees, MarkingHelper, NotAHelper})
            chmod(script.c_str(), 0755);
    }
    void TearDown() override { config_.reset(); }

    static inline std::string OnlyHelperSees, MarkingHelper, NotAHelper, StartMark;

private:
    std::unique_ptr<OdbcTestConfig> config_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new HelperDataSources);

ReadResult ReadInHelper(const std::string& statement, std::function<bool()> keepGoing = {},
                        std::function<bool()> waiting = {}) {
    return ReadThrough(
        [&](const OdbcStatementSink& sink) {
            OdbcStatementSink withWaiting = sink;
            withWaiting.waiting = waiting;
            RunOdbcStatementInHelper(Helper, "duvelin", statement, RegionalSettings::German(), withWaiting);
        },
        std::move(keepGoing));
}

// The helpers this test program started that are still there (on Linux: its children of that name,
// the unreaped ones included).
std::vector<pid_t> HelpersLeft() {
    std::vector<pid_t> left;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.find("(duvelin-odbc32)") == std::string::npos)
            continue;
        const std::string rest = line.substr(line.rfind(')') + 2);
        if (std::stol(rest.substr(2)) == long(getpid()))
            left.push_back(pid_t(std::stol(entry->d_name)));
    }
    closedir(proc);
    return left;
}

TEST(OdbcHelper, ReportsWhatTheInProcessReadReports) {
    const ReadResult helper = ReadInHelper("select * from mixed");
    ASSERT_FALSE(helper.error) << helper.error->what();
    EXPECT_EQ(helper.names, (std::vector<std::string>{"t", "n", "d", "day"}));
    const std::vector<std::vector<std::string>> records = {
        {"a\tb\r\nc\x1a"
         "d",
         "7", "2,5", "29.02.2024"},
        {"", "-1", "0,1", ""},
        {"K\xfchl", "", "", "31.12.1999"},
    };
    EXPECT_EQ(helper.records, records);
    EXPECT_EQ(helper.recordsEnded, 3u);

    // And everything else exactly as the read in this process, for a long read and a long value too.
    for (const char* statement :
         {"select * from mixed", "select i, v from many order by i", "select v from big"}) {
        const ReadResult own = ReadAll("duvelin", statement);
        const ReadResult other = ReadInHelper(statement);
        EXPECT_EQ(other.names, own.names) << statement;
        EXPECT_EQ(other.records, own.records) << statement;
        EXPECT_EQ(other.recordsEnded, own.recordsEnded) << statement;
        EXPECT_EQ(other.warnings, own.warnings) << statement;
        EXPECT_FALSE(other.error) << statement;
    }
    EXPECT_TRUE(HelpersLeft().empty());
}

TEST(OdbcHelper, FailuresCarryTheDriversKindAndMessage) {
    const ReadResult own = ReadAll("duvelin", "select * from fehlt");
    const ReadResult other = ReadInHelper("select * from fehlt");
    ASSERT_TRUE(own.error && other.error);
    EXPECT_EQ(other.error->Kind(), "EODBCException");
    EXPECT_EQ(std::string(other.error->what()), own.error->what());
    EXPECT_NE(std::string(other.error->what()).find("no such table: fehlt"), std::string::npos);

    // A data source the helper does not see either: the connect's records come along.
    try {
        RunOdbcStatementInHelper(Helper, "fehlt", "select 1", RegionalSettings::German(), {});
        ADD_FAILURE() << "connected";
    } catch (const OdbcConnectError& error) {
        ASSERT_FALSE(error.Records().empty());
        EXPECT_EQ(error.Records()[0].sqlState, "IM002");
        EXPECT_EQ(std::string(error.what()).find("Hinweis"), std::string::npos) << error.what();
    }
}

TEST(OdbcHelper, StoppingEndsTheHelperAtOnce) {
    // Asked before each record, as in this process: no record after the answer no.
    int asked = 0;
    const ReadResult stopped = ReadInHelper("select i from many order by i", [&] { return ++asked <= 2; });
    EXPECT_FALSE(stopped.error);
    EXPECT_EQ(stopped.records, (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
    EXPECT_TRUE(HelpersLeft().empty());

    // A statement that works for seconds before its first row, cancelled while the driver works.
    using Clock = std::chrono::steady_clock;
    Clock::time_point cancelAt = Clock::now() + std::chrono::milliseconds(300);
    Clock::time_point cancelled{};
    const ReadResult slow = ReadInHelper("with recursive c(i) as (select 1 union all select i + 1 from c "
                                         "where i < 300000000) select count(*) from c",
                                         {}, [&] {
                                             if (Clock::now() < cancelAt)
                                                 return true;
                                             if (cancelled == Clock::time_point{})
                                                 cancelled = Clock::now();
                                             return false;
                                         });
    const auto took = Clock::now() - cancelled;
    EXPECT_FALSE(slow.error);
    EXPECT_TRUE(slow.records.empty());
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_TRUE(HelpersLeft().empty());
}

TEST(OdbcHelper, AHelperKilledMidReadIsAFailedRead) {
    int records = 0;
    // Far more than the pipe and the reading thread hold: the helper is still reading when it dies.
    const ReadResult read = ReadInHelper(
        "with recursive c(i) as (select 1 union all select i + 1 from c where i < 2000000) select i from c",
        [&] {
            if (++records == 100) {
                for (pid_t helper : HelpersLeft())
                    kill(helper, SIGKILL);
            }
            return true;
        });
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->Kind(), "EODBCException");
    EXPECT_EQ(std::string(read.error->what()),
              "Das Hilfsprogramm \"duvelin-odbc32\" hat das Lesen der Datenquelle unerwartet abgebrochen "
              "(Exit-Code 137); die Daten dieser Anweisung sind unvollständig.");
    EXPECT_GE(read.records.size(), 100u);
    EXPECT_LT(read.records.size(), 2000000u);
    EXPECT_TRUE(HelpersLeft().empty());
}

TEST(OdbcHelper, AProgramThatIsNoHelperIsAFailureNotAHang) {
    struct Case {
        const char* name;
        std::string program;
        const char* message;
    };
    const Case cases[] = {
        {"not there", "/nonexistent/duvelin-odbc32", "konnte nicht gestartet werden"},
        {"says nothing", "/bin/true", "unerwartet abgebrochen (Exit-Code 0)"},
        {"says something else", HelperDataSources::NotAHelper,
         "Die Ausgabe des Hilfsprogramms ist nicht lesbar."},
    };
    for (const Case& c : cases) {
        try {
            RunOdbcStatementInHelper(c.program, "duvelin", "select 1", RegionalSettings::German(), {});
            ADD_FAILURE() << c.name;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

TEST(OdbcStatementRunner, ReadsInProcessWhereItsDriverManagerSeesTheDataSource) {
    std::filesystem::remove(HelperDataSources::StartMark);
    OdbcStatementRunner runner(HelperDataSources::MarkingHelper);
    const ReadResult read = ReadThrough([&](const OdbcStatementSink& sink) {
        runner.Run("duvelin", "select n from mixed where n = 7", RegionalSettings::German(), sink);
    });
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.records, (std::vector<std::vector<std::string>>{{"7"}}));
    EXPECT_EQ(runner.Chosen(), OdbcStatementRunner::Route::InProcess);
    // Nor does a statement the driver rejects send it to the helper.
    const ReadResult rejected = ReadThrough([&](const OdbcStatementSink& sink) {
        runner.Run("duvelin", "select * from fehlt", RegionalSettings::German(), sink);
    });
    EXPECT_TRUE(rejected.error);
    EXPECT_FALSE(std::filesystem::exists(HelperDataSources::StartMark));
}

TEST(OdbcStatementRunner, ReadsThroughTheHelperWhatOnlyItsDriverManagerSees) {
    // A data source this process does not know, and one whose driver it cannot load.
    for (const char* dataSource : {"nur_helfer", "fremder_treiber"}) {
        OdbcStatementRunner runner(HelperDataSources::OnlyHelperSees);
        for (int statement = 0; statement < 2; ++statement) {
            const ReadResult read = ReadThrough([&](const OdbcStatementSink& sink) {
                runner.Run(dataSource, "select n, day from mixed where n = 7", RegionalSettings::German(),
                           sink);
            });
            ASSERT_FALSE(read.error) << dataSource << ": " << read.error->what();
            EXPECT_EQ(read.records, (std::vector<std::vector<std::string>>{{"7", "29.02.2024"}}))
                << dataSource;
            EXPECT_EQ(runner.Chosen(), OdbcStatementRunner::Route::Helper) << dataSource;
        }
    }
}

TEST(OdbcStatementRunner, ADataSourceNoRouteSeesGetsTheHintOnce) {
    struct Case {
        const char* name;
        std::string helper;
        std::vector<std::string> parts;
    };
    const std::string notFound = "[unixODBC][Driver Manager]Data source name not found";
    const std::string hint =
        "Hinweis: Die Datenquelle ist in keiner ODBC-Datei eingerichtet, die unixODBC liest.";
    const Case cases[] = {
        {"no helper", "", {notFound, hint}},
        {"the helper does not see it either", Helper, {notFound, hint}},
        {"the helper is missing",
         "/nonexistent/duvelin-odbc32",
         {notFound,
          "Das Hilfsprogramm für Datenquellen der anderen Bitbreite fehlt: /nonexistent/duvelin-odbc32.",
          hint}},
    };
    for (const Case& c : cases) {
        OdbcStatementRunner runner(c.helper);
        try {
            runner.Run("fehlt", "select 1", RegionalSettings::German(), {});
            ADD_FAILURE() << c.name;
        } catch (const OdbcConnectError& error) {
            const std::string message = error.what();
            std::size_t at = 0;
            for (const std::string& part : c.parts) {
                at = message.find(part, at);
                ASSERT_NE(at, std::string::npos) << c.name << ": " << part << "\n" << message;
            }
            EXPECT_EQ(message.find(hint), message.rfind(hint)) << c.name << ": " << message;
            EXPECT_TRUE(message.starts_with("Fehler beim Verbinden mit \"DSN=fehlt;\".")) << message;
        }
    }
}

} // namespace
} // namespace duvelin
