// Measures the database reader's export of one statement against unixODBC's own client on the same
// data source, each in a process of its own so that time and peak memory are the program's alone.
//
//   odbc_bench export <dsn> <statement> <file>
//       reads the statement as the reader does and writes its export file
//   odbc_bench read <dsn> <statement>
//       reads the statement through the data layer alone, building no export body
//   odbc_bench compare <dsn> <statement> <longest value> [runs] [label]
//       runs the export, the read alone and "isql <dsn> -b -x0x09 -L<longest value>" `runs` times each
//       (default 3); prints the median wall and processor time and the peak memory of each, the export's
//       figures against its goals, and a line "ROW" + TAB + label + TAB + figures for a summary table

#include "BenchProcess.h"
#include "common/Error.h"
#include "common/Regional.h"
#include "export/ExportFile.h"
#include "readers/DatabaseExport.h"
#include "readers/OdbcDb.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace duvelin::bench {
namespace {

int Export(const std::string& dsn, const std::string& statement, const std::string& file) {
    ExportBody body(ExportPath{file, true});
    OdbcStatementSink sink = ExportBodySink(body);
    sink.warning = [](const OdbcDiagnostic& warning) {
        std::cerr << "warning " << warning.sqlState << ": " << warning.text << "\n";
    };
    int code = 0;
    try {
        RunOdbcStatement(dsn, statement, RegionalSettings::German(), sink);
    } catch (const Error& error) {
        std::cerr << error.what() << " ---- " << error.Kind() << "\n";
        code = 1;
    }
    const Status written = WriteExportFile(ExportPath{file, true}, "#SQL: " + statement, body.Count(), body);
    if (!written.Ok()) {
        std::cerr << written.Text() << "\n";
        return 2;
    }
    return code;
}

int Read(const std::string& dsn, const std::string& statement) {
    std::size_t bytes = 0;
    OdbcStatementSink sink;
    sink.value = [&](std::string_view text) {
        bytes += text.size();
    };
    try {
        RunOdbcStatement(dsn, statement, RegionalSettings::German(), sink);
    } catch (const Error& error) {
        std::cerr << error.what() << " ---- " << error.Kind() << "\n";
        return 1;
    }
    return bytes > 0 ? 0 : 1;
}

// Goals of the export: at most this share of isql's time, and a peak of at most 1.5 times the export
// file's size plus 32 MiB.
constexpr double TimeTarget = 0.67;
double MemoryLimitMiB(double exportMiB) {
    return 1.5 * exportMiB + 32;
}

int Compare(const std::string& dsn, const std::string& statement, const std::string& longest, int runs,
            const std::string& label) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "duvelin-odbc-bench";
    std::filesystem::create_directories(folder);
    std::string exportFile = (folder / "export.txt").string();
    std::string isqlInput = (folder / "statement.sql").string();
    std::string isqlOutput = (folder / "isql.txt").string();
    std::ofstream(isqlInput) << statement << "\n";

    std::vector<RunCost> ours, reads, theirs;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(RunProgram(OwnPath(), {"export", dsn, statement, exportFile}, "", ""));
        reads.push_back(RunProgram(OwnPath(), {"read", dsn, statement}, "", ""));
        theirs.push_back(RunProgram("isql", {dsn, "-b", "-x0x09", "-L" + longest}, isqlInput, isqlOutput));
        if (ours.back().exitCode != 0 || reads.back().exitCode != 0 || theirs.back().exitCode != 0) {
            std::cerr << "a run failed: export " << ours.back().exitCode << ", read " << reads.back().exitCode
                      << ", isql " << theirs.back().exitCode << "\n";
            return 1;
        }
    }
    RunCost export_ = Median(ours), read = Median(reads), isql = Median(theirs);
    double exportMiB = std::filesystem::file_size(exportFile) / 1048576.0;
    double isqlMiB = std::filesystem::file_size(isqlOutput) / 1048576.0;
    double peakMiB = export_.peakKiB / 1024.0;
    double ratio = export_.seconds / isql.seconds;
    double limitMiB = MemoryLimitMiB(exportMiB);

    std::printf("%d run(s): median times, largest peak\n", runs);
    std::printf("%-22s %9s %9s %10s %11s\n", "", "wall s", "cpu s", "peak MiB", "output MiB");
    std::printf("%-22s %9.3f %9.3f %10.1f %11.1f\n", "duvelin export", export_.seconds, export_.cpuSeconds,
                peakMiB, exportMiB);
    std::printf("%-22s %9.3f %9.3f %10.1f\n", "duvelin read, no body", read.seconds, read.cpuSeconds,
                read.peakKiB / 1024.0);
    std::printf("%-22s %9.3f %9.3f %10.1f %11.1f\n", "isql", isql.seconds, isql.cpuSeconds,
                isql.peakKiB / 1024.0, isqlMiB);
    std::printf("time:   export / isql = %.2f (cpu %.2f), target <= %.2f: %s\n", ratio,
                export_.cpuSeconds / isql.cpuSeconds, TimeTarget, ratio <= TimeTarget ? "met" : "MISSED");
    std::printf("memory: peak %.1f MiB, limit 1.5 x %.1f + 32 = %.1f MiB: %s\n", peakMiB, exportMiB, limitMiB,
                peakMiB <= limitMiB ? "met" : "MISSED");
    // One line for bench/odbc-bench.sh's summary, fields separated by TABs.
    std::printf("ROW\t%s\t%.3f\t%.3f\t%.2f\t%.2f\t%.1f\t%.1f\t%.1f\n", label.c_str(), export_.seconds,
                isql.seconds, ratio, TimeTarget, peakMiB, limitMiB, isql.peakKiB / 1024.0);
    return 0;
}

} // namespace
} // namespace duvelin::bench

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "export")
        return duvelin::bench::Export(args[1], args[2], args[3]);
    if (args.size() == 3 && args[0] == "read")
        return duvelin::bench::Read(args[1], args[2]);
    if (args.size() >= 4 && args.size() <= 6 && args[0] == "compare")
        return duvelin::bench::Compare(args[1], args[2], args[3], args.size() >= 5 ? std::stoi(args[4]) : 3,
                                       args.size() == 6 ? args[5] : args[1] + ": " + args[2]);
    std::fprintf(stderr, "usage: odbc_bench export <dsn> <statement> <file>\n"
                         "       odbc_bench read <dsn> <statement>\n"
                         "       odbc_bench compare <dsn> <statement> <longest value> [runs] [label]\n");
    return 2;
}
