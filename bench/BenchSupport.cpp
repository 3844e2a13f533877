/*
 * Implements the shared benchmark support declared in the header: memory readings parsed from
 * /proc/self/status, the forked loopback sink, the ratio reporter, the synthetic video bytes and
 * the command-line rewrite. The UploadSink constructor binds a listener in the parent, then forks
 * an accept loop that forks again per connection, and each grandchild runs serveConnection, which
 * parses headers, drains the body and writes what the SinkAnswer returns. ReportRuns fills the
 * reporter's maps while the library runs, and ratio, secondsOf and printRatio only read them
 * afterwards.
 */
#include "BenchSupport.h"

#include <QFile>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace vesko::bench {

namespace {

// Returns the first number after `field`, e.g. "VmRSS:    51200 kB" gives 51200; 0 when the file
// cannot be opened or the field is absent.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Loops because send may write only part; MSG_NOSIGNAL turns a closed peer into a failed return
// instead of a SIGPIPE that would kill the child.
bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Serves one connection until the peer closes it: headers read, body discarded, answer written.
void serveConnection(int fd, const SinkAnswer &answer, int port)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string pending;
    // One 1 MiB buffer is reused for every read on this connection.
    std::vector<char> chunk(1 << 20);
    for (;;) {
        size_t headerEnd;
        // Reads until the blank line ending the headers; bytes received past it stay in `pending`
        // for the body or the next request.
        while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
            if (n <= 0)
                return;
            pending.append(chunk.data(), size_t(n));
        }
        const QByteArray head = QByteArray::fromStdString(pending.substr(0, headerEnd));
        // Drops the head and its four-byte terminator.
        pending.erase(0, headerEnd + 4);
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        qint64 length = 0;
        for (const QByteArray &line : lines) {
            // Matched on the lowered line, so any header case works; 15 is the length of
            // "content-length:". Without the header the body length stays 0.
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // Body bytes already read with the head count first: with length 100 and 30 pending, 30
        // are dropped here and 70 more are read below.
        qint64 consumed = std::min<qint64>(length, qint64(pending.size()));
        pending.erase(0, size_t(consumed));
        while (consumed < length) {
            const ssize_t n = ::recv(fd, chunk.data(),
                                     size_t(std::min<qint64>(qint64(chunk.size()), length - consumed)), 0);
            // Acknowledge at once: a delayed acknowledgement would stall the client's last small segment.
            ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
            if (n <= 0)
                return;
            consumed += n;
        }
        // A short request line gives empty method or path, since value() yields an empty array
        // past the end.
        const SinkReply reply = answer(requestLine.value(0), requestLine.value(1), port);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " OK\r\n";
        out += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += reply.headers + "\r\n" + reply.body;
        if (!sendAll(fd, out))
            return;
    }
}

} // namespace

bool smokeRun()
{
    // Read once per process, the first time it is asked.
    static const bool smoke = qEnvironmentVariableIntValue("VESKO_BENCH_SMOKE") != 0;
    return smoke;
}

void returnFreedMemory()
{
    // Blocks of 128 KiB or more are mapped on their own, and free space at the heap top beyond 128
    // KiB is returned.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

qint64 residentBytes()
{
    // The status file reports kB, hence the factor 1024.
    return statusKiB("VmRSS:") * 1024;
}

qint64 peakResidentBytes()
{
    return statusKiB("VmHWM:") * 1024;
}

void resetPeakResident()
{
    // Writing "5" resets the peak resident size (VmHWM) to the current one.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

PeakAbove::PeakAbove()
{
    resetPeakResident();
    m_base = residentBytes();
}

qint64 PeakAbove::extra() const
{
    // Clamped at zero, so the result is never negative.
    return std::max<qint64>(0, peakResidentBytes() - m_base);
}

UploadSink::UploadSink(SinkAnswer answer)
{
    // Port 0 lets the kernel choose; getsockname reads it back before the fork so both processes
    // know it.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The child never leaves its accept loop; only the parent goes on to close the listener and
    // return.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::signal(SIGCHLD, SIG_IGN); // connection children are reaped by the system
        for (;;) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            // Each connection gets its own grandchild, so a slow client never holds up accept; the
            // accept loop closes its copy of the descriptor.
            if (::fork() == 0) {
                ::close(listener);
                serveConnection(fd, answer, m_port);
                ::close(fd);
                ::_exit(0);
            }
            ::close(fd);
        }
    }
    ::close(listener);
}

UploadSink::~UploadSink()
{
    // Only a parent holding a child pid stops it and waits, so no zombie is left.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

QUrl UploadSink::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions a benchmark's runs come with their aggregates (mean, median, stddev, cv) after
    // them: the median replaces the single runs, and no spread is ever taken for a time.
    for (const Run &run : runs) {
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
            continue;
        // Keys look like "BM_Name" or "BM_Name/1000".
        const std::string name = run.run_name.function_name
                                 + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
        times[name] = run.GetAdjustedRealTime();
        units[name] = benchmark::GetTimeUnitString(run.time_unit);
        // E.g. 250 in milliseconds divided by a multiplier of 1e3 gives 0.25 s.
        seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto &[key, counter] : run.counters)
            counters[name][key] = counter.value;
    }
}

double RatioReporter::secondsOf(const std::string &name) const
{
    const auto found = seconds.find(name);
    return found == seconds.end() ? 0.0 : found->second;
}

std::optional<double> RatioReporter::ratio(const std::string &ours, const std::string &baseline) const
{
    const auto a = seconds.find(ours);
    const auto b = seconds.find(baseline);
    // A baseline of zero or less yields nothing rather than dividing by it.
    if (a == seconds.end() || b == seconds.end() || b->second <= 0)
        return std::nullopt;
    return a->second / b->second;
}

void RatioReporter::printRatio(const std::string &ours, const std::string &baseline) const
{
    // A row left out by --benchmark_filter prints nothing rather than a ratio of zero.
    const std::optional<double> r = ratio(ours, baseline);
    if (!r)
        return;
    const std::string unit = units.at(ours);
    std::printf("%-44s %10.2f %s   %-36s %10.2f %s   ratio %.2fx\n", ours.c_str(), times.at(ours), unit.c_str(),
                baseline.c_str(), times.at(baseline), units.at(baseline).c_str(), *r);
}

void RatioReporter::printRatio(const char *label, const std::string &ours, const std::string &baseline) const
{
    // A missing row prints "0.00x" here instead of skipping the line.
    std::printf("%s: %.2fx\n", label, ratio(ours, baseline).value_or(0.0));
}

QByteArray videoBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    char *data = bytes.data();
    // A xorshift32 step per 4 KiB block; adding the byte index makes bytes within a block differ
    // too.
    quint32 state = 2463534242u;
    for (qsizetype i = 0; i < size; i += 4096) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The last block is clamped: size 5000 gives blocks [0,4096) and [4096,5000).
        const qsizetype end = std::min(size, i + 4096);
        for (qsizetype j = i; j < end; ++j)
            data[j] = char(state + quint32(j));
    }
    return bytes;
}

std::vector<char *> withInterleavedRepetitions(int argc, char **argv, int repetitions,
                                               std::vector<std::string> &storage)
{
    std::vector<char *> arguments(argv, argv + argc);
    storage.clear();
    // Each option is added only when the command line holds no argument starting with its key,
    // e.g. "--benchmark_repetitions".
    for (const std::string &option : {std::string("--benchmark_enable_random_interleaving=true"),
                                      "--benchmark_repetitions=" + std::to_string(repetitions)}) {
        const std::string key = option.substr(0, option.find('='));
        if (std::none_of(arguments.begin(), arguments.end(),
                         [&](const char *argument) { return std::string_view(argument).starts_with(key); }))
            storage.push_back(option);
    }
    // The returned pointers point into `storage`, which must outlive them and not change; each
    // insert goes right after argv[0].
    for (std::string &option : storage)
        arguments.insert(arguments.begin() + 1, option.data());
    return arguments;
}

} // namespace vesko::bench
