#pragma once
// What the platform client tests share: a network manager without proxy, the request core on it, and a sleeper
// that records each pause and returns at once, so polling runs in milliseconds.
#include "backend/NetworkError.h"
#include "backend/http/HttpClient.h"
#include "model/social/SocialError.h"
#include "model/store/Error.h"
#include "publishing/platforms/MonotonicClock.h"
#include "publishing/platforms/Sleeper.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <chrono>
#include <exception>
#include <memory>

namespace vesko::test {

inline QCoro::Task<> pausedNoTime(HttpCancellation cancellation)
{
    if (cancellation.isCancelled())
        throw NetworkError::cancelled();
    co_return;
}

struct RecordingSleeper {
    std::shared_ptr<QList<std::chrono::milliseconds>> pauses = std::make_shared<QList<std::chrono::milliseconds>>();

    Sleeper sleeper() const
    {
        return [pauses = pauses](std::chrono::milliseconds duration, HttpCancellation cancellation) {
            pauses->append(duration);
            return pausedNoTime(std::move(cancellation));
        };
    }
};

// A monotonic clock that only the sleeper moves: every pause advances it by its length, at once.
struct FakeTime {
    std::shared_ptr<std::chrono::milliseconds> now = std::make_shared<std::chrono::milliseconds>(1'000'000);
    RecordingSleeper recorder;

    Sleeper sleeper() const
    {
        return
            [now = now, pauses = recorder.pauses](std::chrono::milliseconds duration, HttpCancellation cancellation) {
                pauses->append(duration);
                *now += duration;
                return pausedNoTime(std::move(cancellation));
            };
    }
    MonotonicClock clock() const
    {
        return [now = now] { return *now; };
    }
    const QList<std::chrono::milliseconds> &pauses() const { return *recorder.pauses; }
};

struct NetworkFixture {
    NetworkFixture() { network.setProxy(QNetworkProxy::NoProxy); }

    QNetworkAccessManager network;
    HttpClient http{network};
};

// What a failed upload threw, as the test compares it: a SocialError's description or an Error's message.
inline QString errorText(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("<no error>");
    try {
        std::rethrow_exception(error);
    } catch (const SocialError &social) {
        return social.toString();
    } catch (const Error &other) {
        return other.message();
    }
}

// A fake platform API and a client pointed at it, pausing on a fake clock: what a client test builds afresh for
// each test function. `endpoints` gives the client's endpoints on the fake.
template <typename Fake, typename Client>
struct FakePlatform {
    template <typename Endpoints>
    explicit FakePlatform(Endpoints endpoints)
        : client(net.http, endpoints(fake), time.sleeper(), time.clock())
    {
    }

    Fake fake;
    NetworkFixture net;
    FakeTime time;
    Client client;
};

} // namespace vesko::test
