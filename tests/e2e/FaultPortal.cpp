// A portal that misbehaves on purpose, for the fault cases of the end-to-end tests:
//
//   duvelin-fault-portal --record DIR --ready FILE [--faults F1,F2,...] [--watch PIDFILE --every N]
//
// Listens on 127.0.0.1:80 and takes the requests one after the other. Request k gets behaviour Fk
// (past the end of the list: ok):
//   ok         reads the whole request and answers 200 with the body "OK!"
//   reset      reads the head and half the body, then resets the connection (RST)
//   junk       reads the whole request and answers bytes that are no HTTP response at all
//   junk-body  reads the whole request and answers 200 with a body of binary junk (NUL bytes too)
// What arrived of each request is stored as DIR/request-001.http, -002, ... before the behaviour's
// answer, so a client that has its answer finds the request on disk. FILE is written once the socket
// listens.
//
// With --watch, at the first and at every N-th request the portal reads the process id written in
// PIDFILE and appends "<request number> <resident KiB> <open file handles> <eventfds>" of that process
// to DIR/../samples (the handles without the eventfds): the state of the client measured at fixed points
// of its run, without a timer.
//
// Plain POSIX and the standard library only.

#include "PortalHttp.h"

#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace portal {
const char* const ProgramName = "duvelin-fault-portal";
}

namespace {

using namespace portal;

std::string JunkBytes(std::size_t size) {
    std::string junk;
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        junk += char(state & 0xFF);
    }
    junk[0] = '\0'; // never "OK!" by chance
    return junk;
}

// "<resident KiB> <open file handles>" of the process whose id is in `pidFile`.
std::string ProcessState(const std::string& pidFile) {
    std::ifstream pidIn(pidFile);
    std::string pid;
    if (!(pidIn >> pid))
        return "? ? ?";
    std::ifstream status("/proc/" + pid + "/status");
    std::string line, rss = "?";
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            fields >> rss;
        }
    }
    // The event dispatchers' eventfds are counted apart: Qt's pool of worker threads (at most one a
    // core, ended when idle) gives each thread one, however many files are sent.
    int handles = 0, events = 0;
    const std::string fdFolder = "/proc/" + pid + "/fd";
    if (DIR* dir = ::opendir(fdFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            char target[64];
            const ssize_t length =
                ::readlink((fdFolder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
            const bool event = length > 0 && std::string(target, length) == "anon_inode:[eventfd]";
            (event ? events : handles) += 1;
        }
        ::closedir(dir);
    }
    return rss + " " + std::to_string(handles) + " " + std::to_string(events);
}

} // namespace

int main(int argc, char** argv) {
    std::string record, ready, watch;
    std::vector<std::string> faults;
    int every = 0;
    ForEachOption(argc, argv, 1, [&](const std::string& option, const std::string& value) {
        if (option == "--record") {
            record = value;
        } else if (option == "--ready") {
            ready = value;
        } else if (option == "--faults") {
            std::istringstream list(value);
            for (std::string fault; std::getline(list, fault, ',');)
                faults.push_back(fault);
        } else if (option == "--watch") {
            watch = value;
        } else if (option == "--every") {
            every = std::atoi(value.c_str());
        } else {
            Fail("unknown option " + option);
        }
    });
    if (record.empty() || ready.empty())
        Fail("--record and --ready are needed");
    for (const std::string& fault : faults) {
        if (fault != "ok" && fault != "reset" && fault != "junk" && fault != "junk-body")
            Fail("unknown behaviour " + fault);
    }

    const int listener = Listen("127.0.0.1", 80, ready);
    for (std::size_t count = 1;; ++count) {
        const int client = AcceptClient(listener);
        const std::string fault = count <= faults.size() ? faults[count - 1] : "ok";

        RecordRequest(record, count,
                      ReadRequest(client, fault == "reset" ? BodyRead::Half : BodyRead::Whole));
        if (!watch.empty() && every > 0 && (count == 1 || count % std::size_t(every) == 0)) {
            std::ofstream samples(record + "/../samples", std::ios::app);
            samples << count << ' ' << ProcessState(watch) << '\n';
        }

        if (fault == "reset") {
            const linger abort{1, 0}; // close at once with RST, whatever is still unread
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::close(client);
            continue;
        }
        if (fault == "junk")
            AnswerAndClose(client, JunkBytes(700));
        else if (fault == "junk-body")
            AnswerAndClose(client, Response200("text/html", "2000", JunkBytes(2000)));
        else
            AnswerAndClose(client, Response200("text/html", "3", "OK!"));
    }
}
