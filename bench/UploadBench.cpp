// Measures the streaming upload: time and peak memory of a 200 MB export file sent by our HTTP
// client, against the curl tool sending the same body encoded beforehand, and our peak memory for a
// file ten times smaller. Each upload runs in a child process so its peak RSS can be read alone.
//
//   upload_bench [megabytes]          run the comparison (default 200 MB)
//   upload_bench --child <file> <port> upload one file to the sink (used by the comparison)

#include "BenchProcess.h"
#include "upload/HttpClient.h"
#include "upload/PortalRequest.h"
#include "upload/RequestBody.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace duvelin;

const std::string Login = "max@example.com";
const std::string Password = "geheim";

// Accepts connections until stopped; reads each request to its announced end, answers "OK!" and
// keeps the body sizes it saw.
class Sink {
public:
    Sink() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            listen(listener_, 4) != 0) {
            std::perror("sink");
            std::exit(1);
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Sink() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    int Port() const { return port_; }
    std::uint64_t LastBodySize() const { return lastBody_; }

private:
    void Serve() {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::string header;
            std::uint64_t body = 0, length = 0;
            bool inBody = false;
            for (;;) {
                ssize_t count = recv(fd, buffer.data(), buffer.size(), 0);
                if (count <= 0)
                    break;
                if (inBody) {
                    body += static_cast<std::uint64_t>(count);
                } else {
                    header.append(buffer.data(), static_cast<std::size_t>(count));
                    auto end = header.find("\r\n\r\n");
                    if (end == std::string::npos)
                        continue;
                    auto at = header.find("Content-Length: ");
                    length = at == std::string::npos ? 0 : std::stoull(header.substr(at + 16));
                    body = header.size() - end - 4;
                    inBody = true;
                }
                if (inBody && body >= length)
                    break;
            }
            lastBody_ = body;
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nOK!";
            send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
            while (recv(fd, buffer.data(), buffer.size(), 0) > 0) {
            }
            close(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<std::uint64_t> lastBody_{0};
    std::thread thread_;
};

// A tab-separated export file of about `bytes` bytes: header lines, then records with CR LF ends.
void WriteExportFile(const std::string& path, std::uint64_t bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::mt19937 random(42);
    const char* names[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker"};
    const char* towns[] = {"Köln", "München", "Hamburg", "Berlin", "Frankfurt am Main", "Düsseldorf"};
    std::string line;
    std::uint64_t written = 0;
    for (std::uint64_t number = 1; written < bytes; ++number) {
        line = std::to_string(number) + "\t" + names[random() % 8] + "\t" + towns[random() % 6] + "\t" +
               std::to_string(random() % 100000) + "," + std::to_string(random() % 100) + "\tKunde seit " +
               std::to_string(1990 + random() % 35) + "\tinfo@example.com\r\n";
        std::fwrite(line.data(), 1, line.size(), file);
        written += line.size();
    }
    std::fclose(file);
}

// The whole body of the upload request, written to a file for the curl tool.
void WriteEncodedBody(const std::string& exportPath, const std::string& bodyPath) {
    UploadBody body(Login, Password, exportPath);
    std::FILE* out = std::fopen(bodyPath.c_str(), "wb");
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const Result<std::size_t> count = body.Read(buffer.data(), buffer.size());
        if (!count.Ok() || count.Value() == 0)
            break;
        std::fwrite(buffer.data(), 1, count.Value(), out);
    }
    std::fclose(out);
}

// Keeps the best time of `runs` and the highest peak; nothing when a run fails.
std::optional<bench::RunCost> Best(int runs, const std::string& program,
                                   const std::vector<std::string>& arguments) {
    bench::RunCost best;
    for (int run = 0; run < runs; ++run) {
        const bench::RunCost cost = bench::RunProgram(program, arguments, "", "");
        if (cost.exitCode != 0) {
            std::fprintf(stderr, "%s failed with exit code %d\n", program.c_str(), cost.exitCode);
            return std::nullopt;
        }
        if (run == 0 || cost.seconds < best.seconds)
            best.seconds = cost.seconds;
        best.peakKiB = std::max(best.peakKiB, cost.peakKiB);
    }
    return best;
}

int UploadChild(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HttpClient client;
    auto target = DerivePortalTarget(Login);
    client.SetHost(target->hostName);
    client.SetPort(target->port);
    client.SetPath(target->path);
    // The portal's connections go to the loopback port while the request stays as it is.
    const std::string route = target->hostName + ":80:127.0.0.1:" + argv[3];
    std::shared_ptr<curl_slist> connectTo(curl_slist_append(nullptr, route.c_str()), curl_slist_free_all);
    client.SetTransferSetup(
        [connectTo](CURL* easy) { return curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connectTo.get()); });
    auto body = std::make_shared<UploadBody>(Login, Password, argv[2]);
    if (!body->FileStatus().Ok())
        return 2;
    client.SetBody(body);
    QEventLoop loop;
    std::string reply;
    bool ok = false;
    client.OnInput = [&](const char* data, std::size_t size) {
        reply = ReplyTextOf(std::string_view(data, size));
    };
    client.OnDoneInput = [&] {
        ok = ReplyAccepted(reply);
        loop.quit();
    };
    client.OnError = [&](const std::string& message) {
        std::fprintf(stderr, "%s\n", message.c_str());
        loop.quit();
    };
    client.Start();
    loop.exec();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return UploadChild(argc, argv);

    const std::uint64_t megabytes = argc > 1 ? std::stoull(argv[1]) : 200;
    const int runs = 3;
    auto folder = std::filesystem::temp_directory_path() / ("duvelin-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string large = (folder / "Export-0.txt").string();
    const std::string small = (folder / "Export-1.txt").string();
    const std::string encoded = (folder / "body.txt").string();
    WriteExportFile(large, megabytes * 1000 * 1000);
    WriteExportFile(small, megabytes * 100 * 1000);
    WriteEncodedBody(large, encoded);

    Sink sink;
    const std::string port = std::to_string(sink.Port());
    const std::string self = bench::OwnPath();

    auto ours = Best(runs, self, {"--child", large, port});
    const std::uint64_t ourBody = sink.LastBodySize();
    auto oursSmall = Best(runs, self, {"--child", small, port});
    auto curl = Best(runs, "curl",
                     {"-s", "-o", "/dev/null", "--fail", "--data-binary", "@" + encoded, "-H",
                      "Expect:", "-H", "Content-Type: application/x-www-form-urlencoded",
                      "http://127.0.0.1:" + port + std::string(PortalScriptPath)});
    const std::uint64_t curlBody = sink.LastBodySize();
    std::filesystem::remove_all(folder);
    if (!ours || !oursSmall) {
        std::printf("our upload failed\n");
        return 1;
    }

    std::printf("export file %llu MB, body %llu bytes, best of %d runs\n",
                static_cast<unsigned long long>(megabytes), static_cast<unsigned long long>(ourBody), runs);
    std::printf("%-34s %10s %14s\n", "", "time (s)", "peak RSS (MiB)");
    std::printf("%-34s %10.3f %14.1f\n", "HttpClient, streaming encoder", ours->seconds,
                ours->peakKiB / 1024.0);
    if (curl)
        std::printf("%-34s %10.3f %14.1f\n", "curl --data-binary, pre-encoded", curl->seconds,
                    curl->peakKiB / 1024.0);
    else
        std::printf("%-34s %10s %14s\n", "curl --data-binary, pre-encoded", "failed", "-");
    std::printf("%-34s %10.3f %14.1f\n", "HttpClient, file ten times smaller", oursSmall->seconds,
                oursSmall->peakKiB / 1024.0);

    bool met = true;
    if (curl) {
        const double ratio = ours->seconds / curl->seconds;
        std::printf("time ratio ours/curl %.2f (target <= 1.25): %s\n", ratio,
                    ratio <= 1.25 ? "met" : "MISSED");
        met = ratio <= 1.25 && ourBody == curlBody;
        if (ourBody != curlBody)
            std::printf("curl sent %llu body bytes, we sent %llu\n",
                        static_cast<unsigned long long>(curlBody), static_cast<unsigned long long>(ourBody));
    }
    const double growthMiB = (ours->peakKiB - oursSmall->peakKiB) / 1024.0;
    std::printf("peak growth small->large %.1f MiB (target < 16): %s\n", growthMiB,
                growthMiB < 16 ? "met" : "MISSED");
    return met && growthMiB < 16 ? 0 : 1;
}
