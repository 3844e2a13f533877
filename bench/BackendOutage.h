#pragma once
// A backend for the benchmarks of withdrawals across an outage, answered from the sink's own process: it lists the
// mirrored posts it holds, it is down (502, as a proxy in front of a stopped server), or it carried every withdrawal
// out and lists none. The mode is read at each request from a file both processes see.
#include "HeldCloudWorld.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesko::bench {

enum class Backend : char { listing = 'l', down = 'd', emptied = 'e' };

// The file that holds the mode; set once in main(), before the sinks are made.
inline std::string g_backendModeFile;

inline void setBackend(Backend mode)
{
    std::ofstream(g_backendModeFile, std::ios::trunc) << char(mode);
}

inline Backend backendNow()
{
    char mode = char(Backend::listing);
    std::ifstream(g_backendModeFile) >> mode;
    return Backend(mode);
}

// Lists `listed` (the posts' states) while the mode says so; takes every withdrawal.
inline SinkAnswer answerListing(QByteArray listed)
{
    return [listed = std::move(listed)](const QByteArray &method, const QByteArray &path, int) {
        const Backend mode = backendNow();
        if (mode == Backend::down)
            return SinkReply{502, QByteArrayLiteral("Content-Type: text/plain\r\n"), QByteArrayLiteral("Bad Gateway")};
        if (path.startsWith("/functions/v1/cloud-sync/posts")) {
            if (method == "GET")
                return SinkReply{200, QByteArrayLiteral("Content-Type: application/json\r\n"),
                                 mode == Backend::listing ? listed : QByteArrayLiteral(R"({"posts":[]})")};
            if (method == "DELETE")
                return SinkReply{200, QByteArrayLiteral("Content-Type: application/json\r\n"),
                                 QByteArrayLiteral(R"({"ok":true})")};
        }
        return unexpectedRequest();
    };
}

// The counts of posts the outage benchmarks compare.
inline const std::vector<qint64> kOutageCounts = {1'000, 10'000};

// Registers `run` once per count: one burst each, timed by hand (its longest stall), in milliseconds.
inline void registerOutageRows(const char *name, void (*run)(benchmark::State &))
{
    for (qint64 count : kOutageCounts)
        benchmark::RegisterBenchmark(name, run)
            ->Arg(count)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
}

// One backend per count of posts (scaled), each answering from a process of its own: made in main() before any
// thread, the mode file with them.
class OutageBackends {
public:
    OutageBackends()
    {
        g_backendModeFile = m_modeDir.filePath(QStringLiteral("backend")).toStdString();
        setBackend(Backend::listing);
        for (qint64 count : kOutageCounts) {
            const int posts = scaled(count);
            m_sinks.emplace(posts, std::make_unique<UploadSink>(answerListing(mirroredStatesAnswer(posts))));
        }
    }
    const UploadSink &at(int posts) const { return *m_sinks.at(posts); }

private:
    QTemporaryDir m_modeDir;
    std::map<int, std::unique_ptr<UploadSink>> m_sinks;
};

} // namespace vesko::bench
