// The ODBC data layer over PostgreSQL's ANSI driver: "duvelin" is the server that the CTest fixture
// odbc_pg started on loopback (pg-fixture.sh); its port is in DUVELIN_PG_STATE/port.

#include "OdbcBackendTests.h"
#include "OdbcTestSupport.h"
#include "readers/OdbcDb.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

namespace duvelin {
namespace {

// One column of the typed record: its SQL and its text.
struct TypedColumn {
    std::string sql;
    std::string text;
};

const std::vector<TypedColumn> TypedColumns = {
    {"42::integer", "42"},
    {"(-2147483648)::integer", "-2147483648"},
    {"32767::smallint", "32767"},
    {"(-9223372036854775808)::bigint", "-9223372036854775808"},
    {"1234.50::numeric(10,2)", "1234,50"},
    {"(-0.001)::numeric", "-0,001"},
    {"12::numeric(5,0)", "12"},
    // Longer than any size the driver reports for numeric: read whole, then localised.
    {"(repeat('9', 100) || '.25')::numeric", std::string(100, '9') + ",25"},
    {"1.5::real", "1,5"},
    {"0.1::real", "0,1"},
    {"0.1::double precision", "0,1"},
    {"(-2.25)::double precision", "-2,25"},
    {"date '2024-02-29'", "29.02.2024"},
    {"time '07:08:09'", "07:08:09"},
    {"timestamp '2024-02-29 13:04:05.75'", "29.02.2024 13:04:05"},
    {"true", "True"},
    {"false", "False"},
    {"E'a\\tb\\rc\\nd\\\\e'::text", "a\tb\rc\nd\\e"},
    {"null::text", ""},
    {"''::text", ""},
    {"null::integer", ""},
    {"null::date", ""},
    {"null::boolean", ""},
    {"'abc'::varchar(10)", "abc"},
    {"'ab'::char(4)", "ab  "},
};

std::string ServerPort() {
    std::string port = ScratchFolder::ReadFile(std::string(DUVELIN_PG_STATE) + "/port");
    while (!port.empty() && (port.back() == '\n' || port.back() == '\r'))
        port.pop_back();
    return port;
}

std::string DataSource(const std::string& name, const std::string& port, const std::string& extra) {
    // BoolsAsChar=0: the driver reports booleans as SQL_BIT rather than as the texts "1" and "0".
    return "[" + name + "]\nDriver=PostgreSQL ANSI\nServername=127.0.0.1\nPort=" + port +
           "\nDatabase=postgres\nUsername=postgres\nBoolsAsChar=0\n" + extra;
}

class PgDataSource : public ::testing::Environment {
public:
    void SetUp() override {
        std::string port = ServerPort();
        ASSERT_FALSE(port.empty())
            << "no PostgreSQL server: run through ctest, whose fixture odbc_pg starts it";
        // duvelin_cursor reads the result through a server-side cursor, two rows per round trip.
        config_ = std::make_unique<OdbcTestConfig>(
            DataSource("duvelin", port, "") +
            DataSource("duvelin_cursor", port, "UseDeclareFetch=1\nFetch=2\n"));
    }
    void TearDown() override { config_.reset(); }

private:
    std::unique_ptr<OdbcTestConfig> config_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PgDataSource);

TEST(OdbcPg, AnErrorWhileRowsAreReadKeepsOnlyWholeRecordsBeforeIt) {
    // Division by zero in the third row. By default the driver takes the whole result when the statement
    // is executed, so the error comes before the field names. Through a cursor the rows come two at a
    // time and the error with a later fetch: a rowset that fails delivers none of its rows, so what
    // arrives is a run of whole records from the start and never one after the error.
    const std::vector<std::vector<std::string>> before = {{"1", "0"}, {"2", "-1"}};
    const std::string statement = "select x, 1 / (x - 3) as y from generate_series(1, 5) x";

    ReadResult direct = ReadAll("duvelin", statement);
    ASSERT_TRUE(direct.error);
    EXPECT_EQ(direct.error->Kind(), "EODBCException");
    EXPECT_NE(std::string(direct.error->what()).find("division by zero"), std::string::npos)
        << direct.error->what();
    EXPECT_NE(std::string(direct.error->what()).find("22012"), std::string::npos) << direct.error->what();
    EXPECT_FALSE(direct.namesArrived);

    ReadResult cursor = ReadAll("duvelin_cursor", statement);
    ASSERT_TRUE(cursor.error);
    EXPECT_EQ(cursor.error->Kind(), "EODBCException");
    EXPECT_NE(std::string(cursor.error->what()).find("division by zero"), std::string::npos)
        << cursor.error->what();
    EXPECT_EQ(cursor.names, (std::vector<std::string>{"x", "y"}));
    ASSERT_LE(cursor.records.size(), before.size());
    EXPECT_EQ(cursor.records, std::vector(before.begin(), before.begin() + cursor.records.size()));
    EXPECT_EQ(cursor.recordsEnded, cursor.records.size());
}

// A driver that takes some 15 ms per row (a sleep of the server in every row), read as the database
// window reads: it handles its events whenever it is asked whether to go on. Those passes must come in
// short steps all along, and a cancel must end the read at once, both while the statement executes (by
// default the driver takes the whole result then) and while rows come through a cursor. The figures
// are printed; the bounds are loose, since a wait for a whole batch of rows, or for the end of the
// statement, takes seconds here.
TEST(OdbcPg, ASlowDriverKeepsTheReaderAnsweringAndCancelEndsItAtOnce) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    const int rows = 600;
    const std::string statement =
        "select i, pg_sleep(0.015)::text as s from generate_series(1, " + std::to_string(rows) + ") i";

    for (const std::string dataSource : {"duvelin_cursor", "duvelin"}) {
        SCOPED_TRACE(dataSource);
        // The whole read: every pass of the reader over its events is recorded.
        std::vector<Clock::time_point> passes;
        std::size_t records = 0;
        OdbcStatementSink sink;
        sink.keepGoing = [&] {
            passes.push_back(Clock::now());
            return true;
        };
        sink.waiting = sink.keepGoing;
        sink.recordBegun = [&] {
            ++records;
        };
        const Clock::time_point start = Clock::now();
        RunOdbcStatement(dataSource, statement, RegionalSettings::German(), sink);
        const Clock::time_point end = Clock::now();
        ASSERT_EQ(records, static_cast<std::size_t>(rows));
        ASSERT_FALSE(passes.empty());
        Clock::duration longest = passes.front() - start;
        for (std::size_t i = 1; i < passes.size(); ++i)
            longest = std::max(longest, passes[i] - passes[i - 1]);
        longest = std::max(longest, end - passes.back());

        // Cancelled after a second: every answer from then on is no. The time counts from that second.
        std::size_t cancelledRecords = 0;
        const Clock::time_point cancelFrom = Clock::now() + std::chrono::seconds(1);
        OdbcStatementSink cancelling;
        cancelling.keepGoing = [&] {
            return Clock::now() < cancelFrom;
        };
        cancelling.waiting = cancelling.keepGoing;
        cancelling.recordBegun = [&] {
            ++cancelledRecords;
        };
        RunOdbcStatement(dataSource, statement, RegionalSettings::German(), cancelling);
        const Clock::time_point cancelEnd = Clock::now();
        ASSERT_GE(cancelEnd, cancelFrom);
        EXPECT_LT(cancelledRecords, static_cast<std::size_t>(rows));

        std::printf("%s: %d rows in %.0f ms; first event pass after %.1f ms, longest gap between passes "
                    "%.1f ms; cancel ended the read after %.1f ms\n",
                    dataSource.c_str(), rows, ms(end - start), ms(passes.front() - start), ms(longest),
                    ms(cancelEnd - cancelFrom));
        EXPECT_LT(longest, std::chrono::milliseconds(1000));
        EXPECT_LT(cancelEnd - cancelFrom, std::chrono::milliseconds(2000));
    }
}

TEST(OdbcPg, NoticesArriveAsWarnings) {
    const std::string function = "duvelin_notice_" + std::to_string(getpid());
    ExecOdbc("duvelin", "create function " + function +
                            "() returns integer language plpgsql as $$ begin raise notice 'careful now'; "
                            "return 1; end $$");
    ReadResult result = ReadAll("duvelin", "select " + function + "() as n");
    ExecOdbc("duvelin", "drop function " + function);

    ASSERT_FALSE(result.error) << result.error->what();
    EXPECT_EQ(result.records, (std::vector<std::vector<std::string>>{{"1"}}));
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].text.find("careful now"), std::string::npos) << result.warnings[0].text;
}

const OdbcBackend& PgBackend() {
    static const OdbcBackend backend = [] {
        OdbcBackend b;
        b.name = "PostgreSQL";
        b.typedQuery = "select ";
        for (std::size_t i = 0; i < TypedColumns.size(); ++i) {
            b.typedQuery += (i ? ", " : "") + TypedColumns[i].sql + " as c" + std::to_string(i);
            b.typedTexts.push_back(TypedColumns[i].text);
        }
        std::string sizes;
        for (std::size_t size : LongValueSizes)
            sizes += (sizes.empty() ? "(" : ", (") + std::to_string(size) + ")";
        // Rowsets of many rows; values longer than their cells are read whole inside the rowset.
        b.longValuesQuery = "select s.n, substr(p.v, 1, s.n) as v from (values " + sizes +
                            ") s(n), (select string_agg(lpad(i::text, 8, '0'), '' order by i) as v "
                            "from generate_series(1, 131072) i) p order by s.n";
        b.longValuesMode = OdbcFetchMode::Block;
        b.manyRowsQuery =
            "select x, x + 0.5::float8 as d, 'row ' || x as t from generate_series(1, 100000) x";
        b.manyRows = 100000;
        b.manyRowsRecord = [](int i) {
            return std::vector<std::string>{std::to_string(i), std::to_string(i) + ",5",
                                            "row " + std::to_string(i)};
        };
        b.dataSources = {"duvelin", "duvelin_cursor"};
        b.numberedRowsQuery = [](int count, const std::string& length) {
            return "select lpad(i::text, 8, '0') || repeat(chr(97 + i % 26), (" + length +
                   ") - 8) as v from generate_series(1, " + std::to_string(count) + ") i order by i";
        };
        return b;
    }();
    return backend;
}

INSTANTIATE_TEST_SUITE_P(Pg, OdbcBackendTest, ::testing::Values(&PgBackend()));

} // namespace

} // namespace duvelin
