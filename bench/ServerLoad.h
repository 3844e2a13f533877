#pragma once
// Many clients at once against the backend server in this process: keep-alive HTTP/1.1 connections on loopback,
// each driven by a thread of its own (kept for the whole row) while this thread runs the server's event loop; and the
// same work as bare SQL on SQLite's own interface, for the floor the server is measured against. Header only, like
// BenchServer.h.
#include <QByteArray>
#include <QEventLoop>
#include <QMetaObject>
#include <QString>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace vesko::bench {

// One keep-alive connection to 127.0.0.1:port, used by one thread at a time.
class LoopbackClient {
public:
    explicit LoopbackClient(quint16 port)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the server");
    }
    ~LoopbackClient() { ::close(m_fd); }
    LoopbackClient(const LoopbackClient &) = delete;
    LoopbackClient &operator=(const LoopbackClient &) = delete;

    struct Answer {
        int status = 0;
        QByteArray body;
    };

    // Sends one whole request and reads its answer (a Content-Length body); status 0 when the connection failed.
    Answer exchange(const QByteArray &request)
    {
        for (qsizetype sent = 0; sent < request.size();) {
            const ssize_t n = ::send(m_fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return {};
            sent += n;
        }
        qsizetype headEnd = -1;
        while ((headEnd = m_buffer.indexOf("\r\n\r\n")) < 0) {
            if (!receive())
                return {};
        }
        Answer answer;
        answer.status = m_buffer.mid(9, 3).toInt();
        const QByteArray head = m_buffer.left(headEnd).toLower();
        const qsizetype lengthAt = head.indexOf("\r\ncontent-length:");
        const qsizetype length =
            lengthAt < 0
                ? 0
                : head.mid(lengthAt + 17, head.indexOf('\r', lengthAt + 2) - lengthAt - 17).trimmed().toLongLong();
        // The body is read into its own buffer, as a client keeping it would.
        answer.body.resize(length);
        const qsizetype buffered = std::min(length, m_buffer.size() - headEnd - 4);
        memcpy(answer.body.data(), m_buffer.constData() + headEnd + 4, size_t(buffered));
        m_buffer.remove(0, headEnd + 4 + buffered);
        for (qsizetype have = buffered; have < length;) {
            const ssize_t n = ::recv(m_fd, answer.body.data() + have, size_t(length - have), 0);
            if (n <= 0)
                return {};
            have += n;
        }
        return answer;
    }

private:
    bool receive()
    {
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, n);
        return true;
    }

    int m_fd;
    QByteArray m_buffer;
};

// A request in its bytes: a JSON body (or none) with the publishable key and, when given, a bearer.
inline QByteArray loopbackRequest(const QByteArray &method, const QByteArray &pathAndQuery, const QByteArray &key,
                                  const QByteArray &body = {}, const QByteArray &bearer = {})
{
    QByteArray request = method + ' ' + pathAndQuery + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key + "\r\n";
    if (!bearer.isEmpty())
        request += "Authorization: Bearer " + bearer + "\r\n";
    if (!body.isEmpty())
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return request + "\r\n" + body;
}

// The text of a JSON string member `"name":"…"` in `json` (no escapes expected); empty when absent.
inline QByteArray jsonTextMember(const QByteArray &json, const QByteArray &name)
{
    const QByteArray marker = '"' + name + "\":\"";
    const qsizetype start = json.indexOf(marker);
    if (start < 0)
        return {};
    const qsizetype from = start + marker.size();
    return json.mid(from, json.indexOf('"', from) - from);
}

// `count` threads kept for a whole row, each running `work(i)` once a round, all at once: starting threads is no part
// of what a row measures. With `eventLoop`, round() runs this thread's event loop (the server in this process) until
// every thread's work ended.
class ClientCrew {
public:
    ClientCrew(int count, std::function<void(int)> work)
        : m_work(std::move(work))
    {
        m_threads.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this, i] { serve(i); });
    }
    ~ClientCrew()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_start.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    ClientCrew(const ClientCrew &) = delete;
    ClientCrew &operator=(const ClientCrew &) = delete;

    void round(bool eventLoop)
    {
        QEventLoop loop;
        {
            const std::lock_guard lock(m_mutex);
            m_left = int(m_threads.size());
            m_loop = eventLoop ? &loop : nullptr;
            ++m_round;
        }
        m_start.notify_all();
        if (eventLoop) {
            loop.exec();
        } else {
            std::unique_lock lock(m_mutex);
            m_done.wait(lock, [this] { return m_left == 0; });
        }
    }

private:
    void serve(int i)
    {
        int seen = 0;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_start.wait(lock, [&] { return m_stopping || m_round != seen; });
                if (m_stopping)
                    return;
                seen = m_round;
            }
            m_work(i);
            const std::lock_guard lock(m_mutex);
            if (--m_left == 0) {
                if (m_loop)
                    QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
                m_done.notify_all();
            }
        }
    }

    const std::function<void(int)> m_work;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    int m_round = 0;
    int m_left = 0;
    bool m_stopping = false;
    QEventLoop *m_loop = nullptr;
};

// One connection of SQLite's own interface to a database file, with its statements prepared once.
class BareSqlite {
public:
    explicit BareSqlite(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            throw std::runtime_error("cannot open the database");
        sqlite3_busy_timeout(m_db, 5000);
        run("PRAGMA synchronous=NORMAL");
    }
    ~BareSqlite()
    {
        for (sqlite3_stmt *statement : m_statements)
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    BareSqlite(const BareSqlite &) = delete;
    BareSqlite &operator=(const BareSqlite &) = delete;

    // Prepares `sql` once; the index for step().
    int prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(m_db));
        m_statements.push_back(statement);
        return int(m_statements.size()) - 1;
    }

    using Value = std::variant<QByteArrayView, qint64>;

    // Runs statement `index` with `values`, reading every column of every row as a client would; the rows.
    int step(int index, std::initializer_list<Value> values = {})
    {
        sqlite3_stmt *statement = m_statements[size_t(index)];
        int position = 0;
        for (const Value &value : values) {
            ++position;
            if (const auto *text = std::get_if<QByteArrayView>(&value))
                sqlite3_bind_text(statement, position, text->data(), int(text->size()), SQLITE_STATIC);
            else
                sqlite3_bind_int64(statement, position, std::get<qint64>(value));
        }
        int rows = 0;
        int status = SQLITE_ROW;
        while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
            ++rows;
            for (int column = 0, columns = sqlite3_column_count(statement); column < columns; ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        if (status != SQLITE_DONE)
            throw std::runtime_error(std::string("statement failed: ") + sqlite3_errmsg(m_db));
        return rows;
    }

    void run(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("statement failed: ") + sqlite3_errmsg(m_db));
    }

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
};

} // namespace vesko::bench
