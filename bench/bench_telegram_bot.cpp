// The server's resident memory per idle Telegram bot: 1,000 connected bots each holding its long poll open at a
// stand-in for the Bot API that never answers (in its own process, so its sockets and buffers never count), against
// the idle server's own resident memory, measured in the same run. The descriptor limit is raised to its hard
// limit first: every poll holds a connection.
#include "BenchSupport.h"

#include "server/BackendServer.h"
#include "server/ServerCrypto.h"
#include "server/telegram/TelegramBridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace vesko;
using namespace vesko::bench;
using namespace Qt::StringLiterals;

namespace {

const int kBots = sized(1000, 20);

// Accepts connections on 127.0.0.1 in a forked child and reads what comes, answering nothing: every long poll
// stays open as an idle bot's does.
class SilentBotApi {
public:
    SilentBotApi()
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(listener, 4096) != 0
            || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_pid = fork();
        if (m_pid == 0) {
            std::vector<pollfd> sockets{{listener, POLLIN, 0}};
            char buffer[4096];
            for (;;) {
                if (::poll(sockets.data(), sockets.size(), -1) < 0)
                    continue;
                for (size_t i = sockets.size(); i-- > 1;) {
                    if (sockets[i].revents != 0 && read(sockets[i].fd, buffer, sizeof buffer) <= 0) {
                        close(sockets[i].fd);
                        sockets.erase(sockets.begin() + long(i));
                    }
                }
                if (sockets[0].revents & POLLIN) {
                    const int connection = accept(listener, nullptr, nullptr);
                    if (connection >= 0)
                        sockets.push_back({connection, POLLIN, 0});
                }
            }
        }
        close(listener);
    }
    ~SilentBotApi()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1"_s.arg(m_port)); }

private:
    int m_pid = -1;
    int m_port = 0;
};

SilentBotApi *silentApi = nullptr;

void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void BM_IdleBots(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        ServerConfig config;
        config.listenPort = 0;
        config.publishableKey = u"sb_publishable_bench-key-0123456789"_s;
        config.jwtSecret = QByteArray(32, 's');
        config.encryptionKey = QByteArray(32, 'e');
        config.storageFolder = dir.filePath(u"storage"_s);
        config.database.path = dir.filePath(u"bench.db"_s);
        config.telegramApiBase = silentApi->url();
        config.telegramPollSeconds = 50;
        BackendServer server(config);
        server.start();
        settle(sized(500, 100));
        const qint64 idle = residentBytes();

        const SecretBox box(config.encryptionKey);
        // Bot ids and tokens line up: the index is padded to nine digits after an 8, so for i = 7
        // the id is 8000000007 and the token starts 8000000007:. All rows go in one transaction,
        // and each token is sealed with the same encryption key the server is configured with.
        server.database().transaction([&] {
            for (int i = 0; i < kBots; ++i)
                server.database().exec(
                    u"INSERT INTO telegram_bots (user_id, bot_id, bot_username, token_sealed, updated_at) "
                    u"VALUES (?, ?, ?, ?, 0)"_s,
                    {u"user-%1"_s.arg(i), QString::number(8000000000LL + i), u"bot_%1"_s.arg(i),
                     box.seal(u"8%1:AAbenchbenchbenchbenchbench"_s.arg(i, 9, 10, QChar(u'0')).toUtf8())});
        });
        server.telegram().scanNow();
        QElapsedTimer waited;
        waited.start();
        // Waits until every bot is polling, or 30 s at most; bots_polling then records how many
        // actually got there.
        while (server.telegram().polledBots().size() < kBots && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        settle(sized(3000, 300)); // every poll connected and sent
        const qint64 polling = residentBytes();
        state.counters["idle_server_KiB"] = double(idle) / 1024.0;
        // The growth is divided by the bot count: 20,480,000 more bytes over 1,000 bots gives 20
        // KiB each.
        state.counters["per_bot_KiB"] = double(polling - idle) / kBots / 1024.0;
        state.counters["bots_polling"] = double(server.telegram().polledBots().size());
    }
}

} // namespace

int main(int argc, char **argv)
{
    returnFreedMemory();
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    SilentBotApi api; // forked before the application object and any thread
    silentApi = &api;
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("BM_IdleBots", BM_IdleBots)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &counters = reporter.counters["BM_IdleBots"];
    // Prints only when the row ran and reported a positive idle size, so the ratio never divides
    // by zero. For 20 KiB per bot on a 40,000 KiB idle server, the ratio is 0.0005.
    if (counters.count("per_bot_KiB") && counters.at("idle_server_KiB") > 0)
        std::printf("\nResident memory per idle bot (%d polling): %.1f KiB; idle server %.0f KiB; ratio %.4f\n",
                    int(counters.at("bots_polling")), counters.at("per_bot_KiB"), counters.at("idle_server_KiB"),
                    counters.at("per_bot_KiB") / counters.at("idle_server_KiB"));
    return 0;
}
