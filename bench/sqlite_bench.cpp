// Compares the address-book read (SQLite rows into an export file) with the sqlite3 shell's
// "-tabs" output of the same table: wall time and peak resident memory of each, side by side.
//
//   sqlite_bench [rows] [runs]        default 200000 rows, 3 runs; needs sqlite3 on the PATH
//   sqlite_bench read <db> <folder>   one read as the benchmark times it (run by the benchmark)

#include "SqliteBenchProcess.h"
#include "common/Regional.h"
#include "export/ExportFile.h"
#include "readers/AddressBook.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

using duvelin::bench::ProcessRun;

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// CONTACTS with five text columns of 20 to 200 random bytes each.
bool MakeDatabase(const std::string& path, int rows) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, DbCloser> db(raw);
    if (!db)
        return false;
    const char* schema = "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;"
                         "CREATE TABLE CONTACTS(Name TEXT, Email TEXT, Street TEXT, City TEXT, Notes TEXT);";
    if (sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* rawStatement = nullptr;
    sqlite3_prepare_v2(db.get(), "INSERT INTO CONTACTS VALUES(?, ?, ?, ?, ?)", -1, &rawStatement, nullptr);
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> insert(rawStatement);
    if (!insert)
        return false;

    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-@";
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> length(20, 200);
    std::uniform_int_distribution<int> letter(0, static_cast<int>(sizeof Alphabet) - 2);
    std::string value;
    for (int row = 0; row < rows; ++row) {
        for (int column = 1; column <= 5; ++column) {
            value.resize(static_cast<std::size_t>(length(random)));
            for (char& c : value)
                c = Alphabet[letter(random)];
            sqlite3_bind_text(insert.get(), column, value.data(), static_cast<int>(value.size()),
                              SQLITE_TRANSIENT);
        }
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            return false;
        sqlite3_reset(insert.get());
    }
    return sqlite3_exec(db.get(), "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

int ReadOnce(const std::string& dbPath, const std::string& folder) {
    auto read = duvelin::ReadAddressBookFile(dbPath, duvelin::RegionalSettings::German(), {});
    if (read.error) {
        std::fprintf(stderr, "%s ---- %s\n", read.error->what(), read.error->Kind().c_str());
        return 1;
    }
    auto written = duvelin::WriteExportFile(duvelin::JoinExportPath(folder, duvelin::AddressBookNamePart()),
                                            duvelin::AddressBookSourceLine, read.count, read.body);
    if (!written.ok) {
        std::fprintf(stderr, "%s\n", written.message.c_str());
        return 1;
    }
    return 0;
}

struct Summary {
    double seconds = 0;
    long peakRssKiB = 0;
    bool ok = true;
};

// The median time and the largest peak of the runs.
Summary Summarise(std::vector<ProcessRun> runs) {
    Summary summary;
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    summary.seconds = runs[runs.size() / 2].seconds;
    for (const auto& run : runs) {
        summary.peakRssKiB = std::max(summary.peakRssKiB, run.peakRssKiB);
        summary.ok = summary.ok && run.exitCode == 0;
    }
    return summary;
}

double MiB(const std::filesystem::path& file) {
    std::error_code error;
    auto bytes = std::filesystem::file_size(file, error);
    return error ? 0.0 : static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "read")
        return ReadOnce(argv[2], argv[3]);

    int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    namespace fs = std::filesystem;
    fs::path folder =
        fs::temp_directory_path() / ("duvelin-sqlite-bench-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    std::string db = (folder / "AddrBook.db3").string();
    std::printf("Making %d rows x 5 text columns (20-200 bytes) ...\n", rows);
    if (!MakeDatabase(db, rows)) {
        std::fprintf(stderr, "could not make %s\n", db.c_str());
        fs::remove_all(folder);
        return 1;
    }

    std::string self = duvelin::bench::OwnExecutable();
    std::string cliOut = (folder / "sqlite3-tabs.txt").string();
    std::vector<ProcessRun> ours, cli;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(
            duvelin::bench::RunMeasured(self, {"read", db, folder.string()}, (folder / "read.out").string()));
        cli.push_back(
            duvelin::bench::RunMeasured("sqlite3", {"-tabs", db, "select * from CONTACTS"}, cliOut));
    }
    Summary o = Summarise(ours), c = Summarise(cli);

    std::printf("database %.1f MiB, %d run(s), median time, largest peak RSS\n", MiB(db), runs);
    std::printf("%-34s %10s %16s %14s\n", "", "time (s)", "peak RSS (MiB)", "output (MiB)");
    std::printf("%-34s %10.3f %16.1f %14.1f%s\n", "duvelin read + export file", o.seconds,
                o.peakRssKiB / 1024.0, MiB(folder / "Incredimail.txt"), o.ok ? "" : "  (failed)");
    std::printf("%-34s %10.3f %16.1f %14.1f%s\n", "sqlite3 -tabs \"select * from CONTACTS\"", c.seconds,
                c.peakRssKiB / 1024.0, MiB(cliOut), c.ok ? "" : "  (failed)");
    fs::remove_all(folder);
    return o.ok && c.ok ? 0 : 1;
}
