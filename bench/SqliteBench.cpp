// Compares the address-book read (SQLite rows into an export file) with the sqlite3 shell's
// "-tabs" output of the same table: wall time and peak resident memory of each, side by side.
//
//   sqlite_bench [rows] [runs]        default 200000 rows, 3 runs; needs sqlite3 on the PATH
//   sqlite_bench read <db> <folder>   one read as the benchmark times it (run by the benchmark)

#include "BenchProcess.h"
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

using duvelin::bench::RunCost;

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
    const auto exportPath = duvelin::JoinExportPath(folder, duvelin::AddressBookNamePart());
    auto read = duvelin::ReadAddressBookFile(dbPath, duvelin::RegionalSettings::German(), {},
                                             [&] { return exportPath; });
    if (read.error) {
        std::fprintf(stderr, "%s ---- %s\n", read.error->what(), read.error->Kind().c_str());
        return 1;
    }
    auto written =
        duvelin::WriteExportFile(exportPath, duvelin::AddressBookSourceLine, read.count, read.body);
    if (!written.Ok()) {
        std::fprintf(stderr, "%s\n", written.Text().c_str());
        return 1;
    }
    return 0;
}

// Goals of the read: at most the sqlite3 tool's time, and a peak of at most 1.5 times the export file's
// size plus 32 MiB.
constexpr double TimeTarget = 1.0;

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

    std::string self = duvelin::bench::OwnPath();
    std::string cliOut = (folder / "sqlite3-tabs.txt").string();
    std::vector<RunCost> ours, cli;
    for (int run = 0; run < runs; ++run) {
        ours.push_back(duvelin::bench::RunProgram(self, {"read", db, folder.string()}, "",
                                                  (folder / "read.out").string()));
        cli.push_back(
            duvelin::bench::RunProgram("sqlite3", {"-tabs", db, "select * from CONTACTS"}, "", cliOut));
    }
    const RunCost o = duvelin::bench::Median(ours), c = duvelin::bench::Median(cli);
    const bool oursOk = o.exitCode == 0, cliOk = c.exitCode == 0;

    const double exportMiB = MiB(folder / "Incredimail.txt");
    const double peakMiB = o.peakKiB / 1024.0;
    const double limitMiB = 1.5 * exportMiB + 32;
    const double ratio = o.seconds / c.seconds;
    std::printf("database %.1f MiB, %d run(s): median times, largest peak\n", MiB(db), runs);
    std::printf("%-40s %9s %9s %10s %11s\n", "", "wall s", "cpu s", "peak MiB", "output MiB");
    std::printf("%-40s %9.3f %9.3f %10.1f %11.1f%s\n", "duvelin read + export file", o.seconds, o.cpuSeconds,
                peakMiB, exportMiB, oursOk ? "" : "  (failed)");
    std::printf("%-40s %9.3f %9.3f %10.1f %11.1f%s\n", "sqlite3 -tabs \"select * from CONTACTS\"", c.seconds,
                c.cpuSeconds, c.peakKiB / 1024.0, MiB(cliOut), cliOk ? "" : "  (failed)");
    std::printf("time:   duvelin / sqlite3 = %.2f (cpu %.2f), target <= %.2f: %s\n", ratio,
                o.cpuSeconds / c.cpuSeconds, TimeTarget, ratio <= TimeTarget ? "met" : "MISSED");
    std::printf("memory: peak %.1f MiB, limit 1.5 x %.1f + 32 = %.1f MiB: %s\n", peakMiB, exportMiB, limitMiB,
                peakMiB <= limitMiB ? "met" : "MISSED");
    // One line for bench/odbc-bench.sh's summary, fields separated by TABs.
    std::printf("ROW\taddress book (SQLite file), T\t%.3f\t%.3f\t%.2f\t%.2f\t%.1f\t%.1f\t%.1f\n", o.seconds,
                c.seconds, ratio, TimeTarget, peakMiB, limitMiB, c.peakKiB / 1024.0);
    fs::remove_all(folder);
    return oursOk && cliOk ? 0 : 1;
}
