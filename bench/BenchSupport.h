#pragma once
// What the platform benchmarks share: resident-memory readings, an HTTP sink in a child process that reads and
// discards request bodies (so its own copies never count against the client), a reporter that keeps each run's
// time for the ratios printed at the end, and a way to run a task to its end.
#include <QByteArray>
#include <QCoroTask>
#include <QEventLoop>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesko::bench {

// The test build runs every benchmark once with VESKO_BENCH_SMOKE set, to catch a row that crashes or reports an
// error before anyone reads figures from it: each row then keeps its code path but works on a small fixture (a few
// dozen posts, a fraction of a second of video, a few MB of upload), and its figures mean nothing.
bool smokeRun();
// `full` in a real run, `small` in the smoke run.
template <typename T>
T sized(T full, T small)
{
    return smokeRun() ? small : full;
}
// A row's minimum time: `seconds` in a real run, as brief as the library allows in the smoke run.
inline double minTime(double seconds)
{
    return sized(seconds, 0.001);
}

// Large blocks always mapped and returned on free, so a peak reading is not hidden by memory the allocator kept
// from an earlier run. Call first thing in main.
void returnFreedMemory();

qint64 residentBytes();
qint64 peakResidentBytes();
// Starts a new peak from the current resident size (Linux: /proc/self/clear_refs).
void resetPeakResident();

// Bytes the process held at its peak since construction, above what it held at construction.
class PeakAbove {
public:
    PeakAbove();
    qint64 extra() const;

private:
    qint64 m_base = 0;
};

struct SinkReply {
    int status = 200;
    QByteArray headers; // extra header lines, each ending in "\r\n"
    QByteArray body;
};
// The answer to a request a benchmark does not expect: an error the code under measure must not take for success.
inline SinkReply unexpectedRequest()
{
    return SinkReply{500, QByteArrayLiteral("Content-Type: application/json\r\n"),
                     QByteArrayLiteral(R"({"error":"unexpected"})")};
}
// The answer to one request: its method, its path (query included) and the sink's own port.
using SinkAnswer = std::function<SinkReply(const QByteArray &method, const QByteArray &path, int port)>;

// Listens on 127.0.0.1 in a forked child, one more child per connection. Make it before the application object
// and before any thread starts.
class UploadSink {
public:
    explicit UploadSink(SinkAnswer answer);
    ~UploadSink();
    UploadSink(const UploadSink &) = delete;
    UploadSink &operator=(const UploadSink &) = delete;

    int port() const { return m_port; }
    QUrl url(const QString &path) const;

private:
    int m_pid = -1;
    int m_port = 0;
};

// Keeps each benchmark's time per iteration (the median of the repetitions when there are several), keyed by
// "BM_Name" or "BM_Name/arg", for the ratios printed at the end of a run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    std::map<std::string, std::string> units;
    std::map<std::string, std::map<std::string, double>> counters;
    std::map<std::string, double> seconds; // the same times in seconds, for ratios across units
    void ReportRuns(const std::vector<Run> &runs) override;
    // A row's time per iteration in seconds; 0 when it did not run.
    double secondsOf(const std::string &name) const;
    // ours / baseline; nothing when either did not run or the baseline took no time.
    std::optional<double> ratio(const std::string &ours, const std::string &baseline) const;
    // "name  a unit   baseline  b unit   ratio r×"; nothing when either did not run.
    void printRatio(const std::string &ours, const std::string &baseline) const;
    // "label: r×"; a ratio of 0.00 when either did not run.
    void printRatio(const char *label, const std::string &ours, const std::string &baseline) const;
};

// Runs `task` on an event loop until it ends; rethrows its exception.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    auto driver = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = driver();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

// `size` bytes that do not compress to nothing, touched so they are resident.
QByteArray videoBytes(qsizetype size);

// The command line with `repetitions` repetitions taking turns row by row (random interleaving), unless it asks for
// either itself. The added arguments live in `storage`.
std::vector<char *> withInterleavedRepetitions(int argc, char **argv, int repetitions,
                                               std::vector<std::string> &storage);

} // namespace vesko::bench
