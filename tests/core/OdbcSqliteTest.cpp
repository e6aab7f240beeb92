// The ODBC data layer over the SQLite ODBC driver: "duvelin" is a database file of this program.

#include "OdbcBackendTests.h"
#include "OdbcTestSupport.h"
#include "SqliteFile.h"
#include "readers/OdbcDb.h"
#include "readers/OdbcHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace duvelin {
namespace {

// One column of the typed table: its declared type, the SQL of its value and the value's text.
struct TypedColumn {
    std::string type;
    std::string sql;
    std::string text;
};

const std::vector<TypedColumn> TypedColumns = {
    {"integer", "42", "42"},
    {"integer", "-2147483648", "-2147483648"},
    {"bigint", "-9223372036854775808", "-9223372036854775808"},
    {"numeric(10,2)", "1234.5", "1234,5"},
    {"real", "1.5", "1,5"},
    {"double", "0.1", "0,1"},
    {"double", "-2.25", "-2,25"},
    {"date", "'2024-02-29'", "29.02.2024"},
    {"time", "'07:08:09'", "07:08:09"},
    {"timestamp", "'2024-02-29 13:04:05.75'", "29.02.2024 13:04:05"},
    {"boolean", "1", "True"},
    {"boolean", "0", "False"},
    {"text", "'a' || char(9) || 'b' || char(13) || 'c' || char(10) || 'd\\e'", "a\tb\rc\nd\\e"},
    {"text", "null", ""},
    {"text", "''", ""},
    {"integer", "null", ""},
    {"date", "null", ""},
    {"varchar(10)", "'abc'", "abc"},
};

// The numbers 1 to n as a recursive common table expression named c(i).
std::string Numbers(int n) {
    return "with recursive c(i) as (select 1 union all select i + 1 from c where i < " + std::to_string(n) +
           ") ";
}

class SqliteDataSource : public ::testing::Environment {
public:
    void SetUp() override {
        config_ =
            std::make_unique<OdbcTestConfig>("[duvelin]\nDriver=SQLite3\nDatabase=$FOLDER/kalmora.db\n"
                                             "[duvelin_step]\nDriver=SQLite3\nDatabase=$FOLDER/kalmora.db\n"
                                             "StepAPI=1\n");
        SqliteFile db(config_->Folder() / "kalmora.db");
        std::string columns, values;
        for (std::size_t i = 0; i < TypedColumns.size(); ++i) {
            columns += (i ? ", c" : "c") + std::to_string(i) + " " + TypedColumns[i].type;
            values += (i ? ", " : "") + TypedColumns[i].sql;
        }
        db.Exec("create table typed(" + columns + ")");
        db.Exec("insert into typed values(" + values + ")");

        std::string sizes;
        for (std::size_t size : LongValueSizes)
            sizes += (sizes.empty() ? "select " : " union all select ") + std::to_string(size);
        db.Exec("create table long_values(n integer, v text)");
        db.Exec(Numbers(131072) + ", p(v) as (select group_concat(printf('%08d', i), '') from c), s(n) as (" +
                sizes + ") insert into long_values select s.n, substr(p.v, 1, s.n) from s, p");

        db.Exec("create table many(i integer, d double)");
        db.Exec(Numbers(100000) + "insert into many select i, i + 0.5 from c");
    }
    void TearDown() override { config_.reset(); }

private:
    std::unique_ptr<OdbcTestConfig> config_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new SqliteDataSource);

TEST(OdbcSqlite, AnErrorWhileRowsAreReadKeepsTheRowsBeforeIt) {
    // SQLite fails on the third row. By default the driver runs the whole statement when it is executed;
    // with StepAPI it makes each row when it is fetched.
    struct Case {
        std::string dataSource;
        bool namesArrive;
        std::vector<std::vector<std::string>> records;
    };
    const std::vector<Case> cases = {
        {"duvelin", false, {}},
        {"duvelin_step", true, {{"1", "1"}, {"2", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataSource);
        ReadResult result = ReadAll(
            c.dataSource, Numbers(5) + "select i, abs(case when i = 3 then -9223372036854775808 else i end) "
                                       "as a from c");
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->Kind(), "EODBCException");
        EXPECT_NE(std::string(result.error->what()).find("integer overflow"), std::string::npos)
            << result.error->what();
        EXPECT_EQ(result.namesArrived, c.namesArrive);
        EXPECT_EQ(result.records, c.records);
        EXPECT_EQ(result.recordsEnded, c.records.size());
    }
}

// A cancel that reaches the driver before its call has begun is lost: SQLite's interrupt stops only a
// statement that runs. The wait repeats it until the call returns, so a statement that never ends on its
// own (an endless count, run whole at execution) still ends after a cancel asked for at the very start.
TEST(OdbcSqlite, ACancelBeforeTheCallHasBegunStillEndsIt) {
    OdbcDiagnostics warnings;
    OdbcLink link("duvelin", warnings);
    OdbcStatementHandle statement(link.Get(), warnings);
    std::string endless = "with recursive c(i) as (select 1 union all select i + 1 from c) select count(*) from c";
    std::atomic<bool> begun = false;
    auto run = std::async(std::launch::async, [&] {
        return RunCancellable(statement.Get(), [] { return false; }, [&] {
            // Begins only after the first answer "stop" has been acted on.
            std::this_thread::sleep_for(4 * OdbcWaitTick);
            begun = true;
            SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(endless.data()),
                          static_cast<SQLINTEGER>(endless.size()));
        });
    });
    const bool ended = run.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Otherwise the test ends the statement itself, so that the failure is reported.
    while (run.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (begun)
            SQLCancel(statement.Get());
    EXPECT_TRUE(ended) << "the statement went on after the cancel";
    EXPECT_FALSE(run.get());
}

// A row whose value fails to be read is still a row that was begun (the export file counts it), also
// when the value that fails is its first. The failure here: the driver is said to support SQLGetData
// inside a rowset, which it does not when it makes each row as it is fetched (StepAPI), so the first
// value longer than its cell cannot be read.
TEST(OdbcSqlite, ARowWhoseValueFailsToReadIsStillBegun) {
    struct Case {
        std::string statement;
        std::size_t failing; // the column of the long value
    };
    const std::vector<Case> cases = {
        {"select v, n from long_values where n >= 1024 order by n", 0},
        {"select n, v from long_values where n >= 1024 order by n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        OdbcDiagnostics warnings;
        OdbcLink link("duvelin_step", warnings);
        OdbcStatementHandle statement(link.Get(), warnings);
        std::string text = c.statement;
        statement.Check(SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS),
                        "Executing", warnings);
        OdbcResult result(statement.Get(), SQL_GD_BLOCK | SQL_GD_BOUND, RegionalSettings::German(), warnings);
        ASSERT_EQ(result.Mode(), OdbcFetchMode::Block);

        ASSERT_TRUE(result.Next());
        for (std::size_t column = 0; column < c.failing; ++column)
            EXPECT_EQ(result.Value(column), "1024");
        try {
            result.Value(c.failing);
            FAIL() << "the long value was read";
        } catch (const Error& error) {
            EXPECT_EQ(error.Kind(), "EODBCException");
            EXPECT_NE(std::string(error.what()).find("Positionieren"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(result.Next());
    }
}

const OdbcBackend& SqliteBackend() {
    static const OdbcBackend backend = [] {
        OdbcBackend b;
        b.name = "SQLite";
        b.typedQuery = "select * from typed";
        for (const TypedColumn& column : TypedColumns)
            b.typedTexts.push_back(column.text);
        // The driver has no SQLGetData inside a rowset: text comes one row at a time.
        b.longValuesQuery = "select n, v from long_values order by n";
        b.longValuesMode = OdbcFetchMode::Row;
        b.manyRowsQuery = "select i, d from many order by i";
        b.manyRows = 100000;
        b.manyRowsRecord = [](int i) {
            return std::vector<std::string>{std::to_string(i), std::to_string(i) + ",5"};
        };
        b.dataSources = {"duvelin", "duvelin_step"};
        b.numberedRowsQuery = [](int count, const std::string& length) {
            return Numbers(count) + "select printf('%08d', i) || substr(replace(hex(zeroblob(" + length +
                   ")), '0', char(97 + i % 26)), 1, (" + length + ") - 8) as v from c order by i";
        };
        return b;
    }();
    return backend;
}

INSTANTIATE_TEST_SUITE_P(Sqlite, OdbcBackendTest, ::testing::Values(&SqliteBackend()));

} // namespace

} // namespace duvelin
