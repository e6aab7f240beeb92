#include "readers/OdbcHelper.h"

#include "common/Error.h"
#include "common/HelperProcess.h"
#include "readers/OdbcHandle.h"
#include "readers/OdbcHelperProtocol.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace duvelin {
namespace {

// How much of the helper's output may wait for this thread before the reading thread stops taking
// more; the helper then waits in its writes, as a driver waits for a slow reader.
constexpr std::size_t MaxWaitingOutput = std::size_t(4) << 20;

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The helper's output, taken on a thread of its own so that this one can keep asking `waiting` and
// end the helper at any moment. Ending the helper ends the thread's read.
class OutputPump {
public:
    explicit OutputPump(HelperProcess& helper) : helper_(helper), thread_([this] { Pump(); }) {}
    ~OutputPump() {
        helper_.Kill();
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // Waits up to `tick` for output and moves what has come into `into`; false once the output has ended
    // and everything was taken.
    bool Take(std::string& into, std::chrono::milliseconds tick) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, tick, [&] { return !waiting_.empty() || ended_; });
        into.swap(waiting_);
        waiting_.clear();
        changed_.notify_all();
        return !(ended_ && into.empty());
    }

private:
    void Pump() {
        std::string buffer(std::size_t(64) << 10, '\0');
        for (;;) {
            const std::size_t got = helper_.Read(buffer.data(), buffer.size());
            std::unique_lock lock(mutex_);
            if (got == 0) {
                ended_ = true;
                changed_.notify_all();
                return;
            }
            changed_.wait(lock, [&] { return waiting_.size() < MaxWaitingOutput || stopped_; });
            if (stopped_)
                return;
            waiting_.append(buffer.data(), got);
            changed_.notify_all();
        }
    }

    HelperProcess& helper_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string waiting_;
    bool ended_ = false;
    bool stopped_ = false;
    std::thread thread_; // last: starts once the rest is there
};

} // namespace

void RunOdbcStatementInHelper(const std::string& helperProgram, std::string_view dataSourceName,
                              std::string_view statementText, const RegionalSettings& regional,
                              const OdbcStatementSink& sink) {
    HelperProcess helper(helperProgram);
    OdbcHelperRequest request{std::string(dataSourceName), std::string(statementText), regional,
                              sink.loginTimeoutSeconds};
    // A helper that ended before it read the request shows as output that ends too soon, below.
    helper.Write(EncodeRequest(request));
    helper.CloseInput();

    using Clock = std::chrono::steady_clock;
    OdbcHelperReader reader;
    std::string piece;
    Clock::time_point asked = Clock::now();
    {
        OutputPump pump(helper);
        while (pump.Take(piece, OdbcWaitTick)) {
            reader.Feed(piece);
            while (std::optional<OdbcHelperFrame> frame = reader.Next()) {
                switch (frame->tag) {
                case OdbcHelperTag::FieldNames:
                    if (sink.fieldNames)
                        sink.fieldNames(DecodeTexts(frame->payload));
                    break;
                case OdbcHelperTag::RecordBegun:
                    if (sink.keepGoing && !sink.keepGoing())
                        return;
                    if (sink.recordBegun)
                        sink.recordBegun();
                    break;
                case OdbcHelperTag::Value:
                    if (sink.value)
                        sink.value(frame->payload);
                    break;
                case OdbcHelperTag::RecordEnded:
                    if (sink.recordEnded)
                        sink.recordEnded();
                    break;
                case OdbcHelperTag::Warning:
                    if (sink.warning)
                        sink.warning(DecodeWarning(frame->payload));
                    break;
                case OdbcHelperTag::ConnectFailed: {
                    auto [message, records] = DecodeConnectFailure(frame->payload);
                    throw OdbcConnectError(message, std::move(records));
                }
                case OdbcHelperTag::Failed: {
                    const std::vector<std::string> texts = DecodeTexts(frame->payload);
                    throw Error(texts.size() > 0 ? texts[0] : OdbcErrorKind,
                                texts.size() > 1 ? texts[1] : "");
                }
                case OdbcHelperTag::Done:
                    return;
                }
            }
            // Between the pieces of a fast read as while the helper waits for its driver.
            if (sink.waiting && Clock::now() - asked >= OdbcWaitTick) {
                asked = Clock::now();
                if (!sink.waiting())
                    return;
            }
        }
    }
    const int exitCode = helper.Wait();
    throw Error(OdbcErrorKind, "Das Hilfsprogramm \"" + FileName(helperProgram) +
                                   "\" hat das Lesen der Datenquelle unerwartet abgebrochen (Exit-Code " +
                                   std::to_string(exitCode) +
                                   "); die Daten dieser Anweisung sind unvollständig.");
}

int ServeOdbcRequest(std::string_view requestBytes,
                     const std::function<bool(std::string_view bytes)>& write) {
    const std::optional<OdbcHelperRequest> request = DecodeRequest(requestBytes);
    if (!request)
        return 2;
    OdbcHelperWriter out;
    bool delivered = true;
    // Small messages gather until a block is full, the driver makes the helper wait, or the reading ends.
    auto flush = [&] {
        if (delivered && !out.Buffer().empty())
            delivered = write(out.Buffer());
        out.Buffer().clear();
        return delivered;
    };
    constexpr std::size_t Block = std::size_t(64) << 10;

    OdbcStatementSink sink;
    sink.fieldNames = [&](const std::vector<std::string>& names) {
        out.FieldNames(names);
        flush();
    };
    sink.keepGoing = [&] {
        return delivered;
    };
    sink.recordBegun = [&] {
        out.RecordBegun();
    };
    sink.value = [&](std::string_view text) {
        out.Value(text);
    };
    sink.recordEnded = [&] {
        out.RecordEnded();
        if (out.Buffer().size() >= Block)
            flush();
    };
    sink.warning = [&](const OdbcDiagnostic& warning) {
        out.Warning(warning);
        flush();
    };
    sink.waiting = [&] {
        return flush();
    };
    sink.loginTimeoutSeconds = request->loginTimeoutSeconds;
    try {
        RunOdbcStatement(request->dataSourceName, request->statement, request->regional, sink);
        out.Done();
    } catch (const OdbcConnectError& error) {
        out.ConnectFailed(error.what(), error.Records());
    } catch (const Error& error) {
        out.Failed(error.Kind(), error.what());
    } catch (const std::exception& error) {
        out.Failed("Exception", error.what());
    }
    return flush() ? 0 : 1;
}

} // namespace duvelin
