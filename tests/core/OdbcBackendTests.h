#pragma once

#include "readers/OdbcResult.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace duvelin {

// What the tests shared by the SQLite and the PostgreSQL programs (OdbcBackendTests.cpp) run against
// the program's data source "duvelin", and what they expect. Each program instantiates OdbcBackendTest
// with its own.
struct OdbcBackend {
    std::string name; // names the tests in CTest
    // One record of typed values, and their texts under German regional settings.
    std::string typedQuery;
    std::vector<std::string> typedTexts;
    // Records (length, value) for every length of LongValueSizes, by length, each value Pattern(length);
    // and the fetch mode that the query is read in.
    std::string longValuesQuery;
    OdbcFetchMode longValuesMode;
    // `manyRows` records, read in rowsets; record i (from 1) is manyRowsRecord(i).
    std::string manyRowsQuery;
    int manyRows = 0;
    std::function<std::vector<std::string>(int)> manyRowsRecord;
    // One text column v over the rows i = 1 to `count`: i in eight digits with leading zeros, then the
    // letter 'a' + i % 26 repeated up to `length` bytes (`length` is SQL in i, at least 8), in order.
    std::function<std::string(int count, const std::string& length)> numberedRowsQuery;
    // The program's data sources over the same database: "duvelin" and one that has the driver make
    // each row when it is fetched.
    std::vector<std::string> dataSources;
};

inline void PrintTo(const OdbcBackend* backend, std::ostream* out) {
    *out << backend->name;
}

class OdbcBackendTest : public ::testing::TestWithParam<const OdbcBackend*> {
protected:
    const OdbcBackend& Backend() const { return *GetParam(); }
};

} // namespace duvelin
