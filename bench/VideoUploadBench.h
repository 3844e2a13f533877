#pragma once
// What the 200 MB video upload benchmarks share: a proxy-less HTTP client and the video, the timing loop that keeps
// the client's peak memory above the video's own bytes, the plain loopback upload they are measured against, and
// the peak lines printed after the ratios.
#include "BenchSupport.h"

#include "backend/http/HttpClient.h"
#include "model/social/PublishableMedia.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace vesko::bench {

inline const qsizetype kVideoBytes = sized<qsizetype>(200 * 1024 * 1024, 12 * 1024 * 1024);

// A proxy-less network, the request core on it and the 200 MB video to send.
struct VideoUpload {
    VideoUpload() { network.setProxy(QNetworkProxy::NoProxy); }

    QNetworkAccessManager network;
    HttpClient http{network};
    const PublishableMedia video{videoBytes(kVideoBytes), QStringLiteral("video/mp4"), MediaKind::video};
};

// Runs `send` once an iteration and reports throughput and the largest peak above the video's bytes.
template <typename Send>
void measureUpload(benchmark::State &state, Send send)
{
    qint64 extra = 0;
    for (auto _ : state) {
        const PeakAbove peak;
        send();
        extra = std::max(extra, peak.extra());
    }
    constexpr double mib = 1024.0 * 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * kVideoBytes);
    state.counters["peak_above_file_MiB"] = double(extra) / mib;
    state.counters["extra_copies"] = double(extra) / double(kVideoBytes);
}

// The baseline: the same bytes posted to `url` by QNetworkAccessManager alone.
inline void plainLoopbackUpload(benchmark::State &state, const QUrl &url)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    const QByteArray video = videoBytes(kVideoBytes);
    measureUpload(state, [&] {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("video/mp4"));
        QNetworkReply *reply = network.post(request, video);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
    });
}

inline void printPeaksAboveTheFile(RatioReporter &reporter, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        std::printf("%-36s peak above the file: %.1f MiB (%.2f extra copies)\n", name,
                    reporter.counters[name]["peak_above_file_MiB"], reporter.counters[name]["extra_copies"]);
}

} // namespace vesko::bench
