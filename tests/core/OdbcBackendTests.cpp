// Tests that both real drivers pass: the SQLite ODBC driver and PostgreSQL's ANSI driver.

#include "OdbcBackendTests.h"

#include "OdbcTestSupport.h"
#include "readers/OdbcDb.h"
#include "readers/OdbcHandle.h"

#include <cstdio>

namespace duvelin {
namespace {

TEST_P(OdbcBackendTest, TypedValuesGiveTheirRegionalTexts) {
    ReadResult result = ReadAll("duvelin", Backend().typedQuery);
    // gtest evaluates the streamed text only when the assertion fails, so error is dereferenced
    // only when it is set.
    ASSERT_FALSE(result.error) << result.error->what();
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0], Backend().typedTexts);
    EXPECT_EQ(result.recordsEnded, 1u);
}

// Builds the link, the statement and the OdbcResult by hand, because the SQLGetData support enters
// through the OdbcResult constructor. There the test can take single bits away from what the
// driver reports and so reach the plainer modes with the same driver.
TEST_P(OdbcBackendTest, LongValuesArriveWholeInEveryFetchMode) {
    // The driver's own SQLGetData support, and less of it: each lack forces a plainer fetch mode.
    struct Case {
        std::string support;
        SQLUINTEGER mask;
        OdbcFetchMode mode;
    };
    // Each mask clears at most one bit. With SQL_GD_BLOCK as 4 and SQL_GD_BOUND as 8, a driver
    // that reports 15 is seen as 15, then 11, then 7.
    const std::vector<Case> cases = {
        {"the driver's", ~SQLUINTEGER(0), Backend().longValuesMode},
        {"no SQLGetData inside rowsets", ~SQLUINTEGER(SQL_GD_BLOCK), OdbcFetchMode::Row},
        {"no SQLGetData on bound columns", ~SQLUINTEGER(SQL_GD_BOUND), OdbcFetchMode::Piecewise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.support + " SQLGetData support");
        // Declared before the link, the statement and the result that receive it, so it is
        // destroyed after them.
        OdbcDiagnostics warnings;
        OdbcLink link("duvelin", warnings);
        SQLUINTEGER support = 0;
        ASSERT_EQ(SQLGetInfo(link.Get(), SQL_GETDATA_EXTENSIONS, &support, sizeof support, nullptr),
                  SQL_SUCCESS);
        OdbcStatementHandle statement(link.Get(), warnings);
        // SQLExecDirect takes a pointer to non-const characters, hence the local copy. SQL_NTS
        // makes the driver look for the terminating NUL, which data() guarantees.
        std::string text = Backend().longValuesQuery;
        statement.Check(SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS),
                        "Executing", warnings);
        OdbcResult result(statement.Get(), support & c.mask, RegionalSettings::German(), warnings);
        EXPECT_EQ(result.Mode(), c.mode);
        for (std::size_t size : LongValueSizes) {
            SCOPED_TRACE("value of " + std::to_string(size) + " bytes");
            ASSERT_TRUE(result.Next());
            EXPECT_EQ(result.Value(0), std::to_string(size));
            std::string_view value = result.Value(1);
            ASSERT_EQ(value.size(), size);
            EXPECT_TRUE(value == Pattern(size)); // not EXPECT_EQ: a failure would print a megabyte
        }
        EXPECT_FALSE(result.Next());
        // A driver that hands out a value in pieces reports 01004 (truncated) for each piece but
        // the last. Those reports belong to the reading and must not surface as warnings.
        EXPECT_TRUE(warnings.empty()) << warnings.front().text;
    }
}

TEST_P(OdbcBackendTest, ManyRowsArriveInOrderAcrossRowsets) {
    OdbcConnection connection("duvelin");
    OdbcQuery query(connection, Backend().manyRowsQuery, RegionalSettings::German());
    // These assertions test the data rather than the reader: if all rows fitted into one rowset,
    // or filled the last one exactly, the loop below would pass without crossing the edges it is
    // meant for. For example, 1000 rows in rowsets of 300 give three full ones and a last one of
    // 100.
    ASSERT_EQ(query.FetchMode(), OdbcFetchMode::Block);
    ASSERT_GT(query.RowsetSize(), 1u);
    ASSERT_LT(query.RowsetSize() * 3,
              static_cast<std::size_t>(Backend().manyRows)); // several rowsets, the last one partial
    ASSERT_NE(Backend().manyRows % query.RowsetSize(), 0u);

    const std::size_t fields = query.FieldNames().size();
    for (int i = 1; i <= Backend().manyRows; ++i) {
        ASSERT_TRUE(query.Next()) << "record " << i;
        std::vector<std::string> record;
        for (std::size_t field = 0; field < fields; ++field)
            record.emplace_back(query.Value(field));
        // Stops at the first wrong record, since one lost row would make all later ones differ
        // too.
        ASSERT_EQ(record, Backend().manyRowsRecord(i)) << "record " << i;
    }
    EXPECT_FALSE(query.Next());
    EXPECT_FALSE(query.Next()); // and stays at the end
}

TEST_P(OdbcBackendTest, RejectedStatementsFailWithTheDriversText) {
    struct Case {
        std::string statement;
        std::string driverText;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"selec 1", "syntax error"},
        {"select * from no_such_table", "no_such_table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("statement \"" + c.statement + "\"");
        ReadResult result = ReadAll("duvelin", c.statement);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->Kind(), "EODBCException");
        // Only a fragment is compared, because the two drivers word the rest of the message
        // differently.
        EXPECT_NE(std::string(result.error->what()).find(c.driverText), std::string::npos)
            << result.error->what();
        // The failure must come before anything is passed on: a caller that had already received
        // names would have begun output for a statement without a result.
        EXPECT_FALSE(result.namesArrived);
        EXPECT_TRUE(result.records.empty());
    }
}

// The lookup ignores case: the columns are lower case, yet "GAMMA" and "Beta" must find them.
TEST_P(OdbcBackendTest, FieldsAreFoundByNameInAnyOrder) {
    OdbcConnection connection("duvelin");
    OdbcQuery query(connection, "select 'one' as alpha, 'two' as beta, 'three' as gamma",
                    RegionalSettings::German());
    ASSERT_EQ(query.FieldNames(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    ASSERT_TRUE(query.Next());
    // The last field first: the fields before it must still give their own values afterwards.
    EXPECT_EQ(query.FieldByName("GAMMA"), "three");
    EXPECT_EQ(query.FieldByName("alpha"), "one");
    EXPECT_EQ(query.FieldByName("Beta"), "two");
    try {
        query.FieldByName("delta");
        FAIL() << "an unknown field was found";
    } catch (const Error& error) {
        EXPECT_EQ(error.Kind(), "EDatabaseError");
        EXPECT_NE(std::string(error.what()).find("\"delta\""), std::string::npos) << error.what();
    }
    // The failed lookup must leave the query usable: it still steps on and reports the end after
    // its single record.
    EXPECT_FALSE(query.Next());
}

// Pairs each name with each item, with the names in the outer loop: two names and five items give
// ten pairs, the first five under the first name. If either list is empty there are no pairs, and
// a loop over them checks nothing.
template <typename T>
std::vector<std::pair<std::string, T>> Combine(const std::vector<std::string>& names,
                                               const std::vector<T>& items) {
    std::vector<std::pair<std::string, T>> all;
    for (const std::string& name : names)
        for (const T& item : items)
            all.emplace_back(name, item);
    return all;
}

// The rows travel from the driver in batches that end at a number of rows or of bytes. Every row must
// arrive once, in order, at each kind of edge: the row count reached, the bytes reached exactly at a
// row's end, passed within a row, and passed many times over by one long value.
TEST_P(OdbcBackendTest, EveryRowArrivesAtTheEdgesOfTheFetchBatches) {
    struct Case {
        std::string what;
        int count;
        std::string lengthSql;
        std::function<std::size_t(int)> length; // the same formula, for the expected values
    };
    // 256 KiB are 262,144 bytes. 4,096 rows of 63 bytes make 258,048, so the row limit comes
    // first. 256 rows of 1,024 bytes hit the byte limit exactly. 256 rows of 1,023 bytes stay 256
    // bytes short, so row 257 crosses it. The counts give three full batches and a short rest. A
    // change to either limit needs new numbers here.
    const std::vector<Case> cases = {
        {"4,096 rows of 63 bytes fill a batch by its rows", 3 * 4096 + 1, "63",
         [](int) {
             return 63;
         }},
        {"rows of 1,024 bytes end a batch exactly at 256 KiB", 3 * 256 + 1, "1024",
         [](int) {
             return 1024;
         }},
        {"rows of 1,023 bytes pass 256 KiB within a row", 3 * 257 + 5, "1023",
         [](int) {
             return 1023;
         }},
        {"one value of 300,000 bytes among short rows", 1000, "case when i = 300 then 300000 else 100 end",
         [](int i) {
             // The 299 short rows before it make 29,900 bytes, so the long value starts inside a
             // batch and is by itself larger than the byte limit.
             return i == 300 ? 300000 : 100;
         }},
        {"rows of changing length", 3000, "9 + (i * 37) % 2000",
         [](int i) {
             // Runs from 9 to 2008 bytes, so there is at least one letter after the eight digits.
             return 9 + (i * 37) % 2000;
         }},
    };
    for (const auto& [dataSource, c] : Combine(Backend().dataSources, cases)) {
        SCOPED_TRACE(dataSource + ": " + c.what);
        ReadResult result = ReadAll(dataSource, Backend().numberedRowsQuery(c.count, c.lengthSql));
        ASSERT_FALSE(result.error) << result.error->what();
        ASSERT_EQ(result.records.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(result.recordsEnded, result.records.size());
        for (int i = 1; i <= c.count; ++i) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%08d", i);
            // Row 1 of the changing lengths has 9 + 37 = 46 bytes: "00000001" and 38 times 'b'.
            // The subtraction is unsigned, so a length below 8 would wrap round to a huge count.
            const std::string expected =
                digits + std::string(c.length(i) - 8, static_cast<char>('a' + i % 26));
            const std::vector<std::string>& record = result.records[static_cast<std::size_t>(i - 1)];
            ASSERT_EQ(record.size(), 1u) << "row " << i;
            // Not ASSERT_EQ on the text: a failure would print the long value.
            ASSERT_TRUE(record[0] == expected) << "row " << i << " arrived as " << record[0].substr(0, 16)
                                               << "... of " << record[0].size() << " bytes";
        }
    }
}

// The callback says yes for records 1 and 2 and no for the third. Exactly three calls show that it
// is asked before each record and not again after the no. Stopping this way is not an error, and
// the records already read stay complete.
TEST_P(OdbcBackendTest, ReadingStopsBeforeARecordWhenAskedTo) {
    int asked = 0;
    ReadResult result = ReadAll("duvelin", Backend().manyRowsQuery, [&] { return ++asked <= 2; });
    ASSERT_FALSE(result.error) << result.error->what();
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_EQ(result.recordsEnded, 2u);
    EXPECT_EQ(result.records[1], Backend().manyRowsRecord(2));
}

} // namespace
} // namespace duvelin
