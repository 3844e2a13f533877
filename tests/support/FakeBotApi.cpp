/*
 * A fake Telegram Bot API on a local TCP server, where handleRequest dispatches each
 * "/bot<token>/<method>" request. Updates queued by tests go into the bot's unconfirmed list and
 * into its full history. getUpdates answers at once when anything at or above its offset is
 * pending; otherwise it parks the socket in m_waiting with a single-shot timer. queueUpdate wakes
 * at most one waiting poll through answerWaiting, and the timer, a disconnect, removeBot or
 * releasePolls end the rest. Every answer goes through fakeBotApiWrite, which writes the raw
 * HTTP/1.1 response itself.
 */
#include "support/FakeBotApi.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Writes a whole HTTP response by hand, with the reason phrase "OK" only for 200.
void fakeBotApiWrite(QTcpSocket *socket, int status, const QJsonObject &body)
{
    // A poll whose client already closed has a null QPointer or a dead socket, so a late answer is
    // dropped here instead of written into nothing.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error")
                  + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(bytes.size())
                  + "\r\n\r\n" + bytes);
}

// The error body shape Telegram uses, with the HTTP status repeated as "error_code".
QJsonObject fakeBotApiRefusal(int code, const QString &description)
{
    return QJsonObject{{u"ok"_s, false}, {u"error_code"_s, code}, {u"description"_s, description}};
}

} // namespace

FakeBotApi::FakeBotApi(QObject *parent)
    : QAbstractHttpServer(parent)
{
    auto *server = new QTcpServer(this);
    // Port 0 lets the system pick a free port. If listening fails, m_port stays 0 and baseUrl
    // names port 0.
    if (server->listen(QHostAddress::LocalHost, 0)) {
        bind(server);
        m_port = server->serverPort();
    } else {
        qWarning("FakeBotApi: cannot listen");
    }
}

FakeBotApi::~FakeBotApi() = default;

QUrl FakeBotApi::baseUrl() const
{
    return QUrl(u"http://127.0.0.1:%1"_s.arg(m_port));
}

void FakeBotApi::addBot(const QString &token, qint64 id, const QString &username)
{
    Bot bot;
    bot.id = id;
    bot.username = username;
    m_bots.insert(token, bot);
}

void FakeBotApi::refuseWebhook(const QString &token, bool refuse)
{
    // operator[] inserts a default Bot (id 0, empty username) for a token not yet added, and that
    // token then passes the known-token check in handleRequest.
    m_bots[token].refuseWebhook = refuse;
}

qint64 FakeBotApi::queueUpdate(const QString &token, QJsonObject update)
{
    Bot &bot = m_bots[token];
    // Ids start at 1 and rise per bot. The update goes both into the unconfirmed list and into
    // `all`, which replayOnNextPoll hands out again.
    const qint64 id = bot.nextUpdate++;
    update.insert(u"update_id"_s, id);
    bot.updates.append(update);
    bot.all.append(update);
    // Queuing can answer a poll that is already waiting, so the client sees the update without a
    // new request.
    answerWaiting(token);
    return id;
}

qint64 FakeBotApi::sendText(const QString &token, qint64 chatId, const QString &text, const QString &firstName)
{
    const QJsonObject chat{{u"id"_s, chatId}, {u"type"_s, u"private"_s}, {u"first_name"_s, firstName}};
    return queueUpdate(token, QJsonObject{{u"message"_s, QJsonObject{{u"message_id"_s, m_nextMessage++},
                                                                     {u"chat"_s, chat},
                                                                     {u"from"_s, QJsonObject{{u"id"_s, chatId}}},
                                                                     {u"date"_s, 1767225600},
                                                                     {u"text"_s, text}}}});
}

qint64 FakeBotApi::pressButton(const QString &token, qint64 chatId, const QString &data)
{
    const QJsonObject message{{u"message_id"_s, m_nextMessage++},
                              {u"chat"_s, QJsonObject{{u"id"_s, chatId}, {u"type"_s, u"private"_s}}}};
    // The callback id reads the counter after the message took its id, so message_id 3 gives
    // "cb4".
    return queueUpdate(token, QJsonObject{{u"callback_query"_s, QJsonObject{{u"id"_s, u"cb%1"_s.arg(m_nextMessage)},
                                                                            {u"from"_s, QJsonObject{{u"id"_s, chatId}}},
                                                                            {u"message"_s, message},
                                                                            {u"data"_s, data}}}});
}

int FakeBotApi::waitingPolls(const QString &token) const
{
    return int(std::count_if(m_waiting.cbegin(), m_waiting.cend(),
                             [&](const Waiting &waiting) { return waiting.token == token && waiting.socket; }));
}

int FakeBotApi::waitingPolls() const
{
    return int(
        std::count_if(m_waiting.cbegin(), m_waiting.cend(), [](const Waiting &waiting) { return waiting.socket; }));
}

QJsonArray FakeBotApi::pending(const QString &token, qint64 offset)
{
    // operator[] creates the bot if it is unknown, so this never fails.
    Bot &bot = m_bots[token];
    QJsonArray kept;
    for (const QJsonValue &update : std::as_const(bot.updates)) {
        // An offset confirms every update below it, as Telegram does.
        if (update.toObject().value(u"update_id"_s).toInteger() >= offset)
            kept.append(update);
    }
    bot.updates = kept;
    return kept;
}

void FakeBotApi::finishWaiting(qsizetype index, const QJsonArray &updates)
{
    // The entry is taken out before its timer is released. deleteLater is used because this can
    // run inside that same timer's timeout.
    Waiting waiting = m_waiting.takeAt(index);
    if (waiting.timer)
        waiting.timer->deleteLater();
    fakeBotApiWrite(waiting.socket, 200, QJsonObject{{u"ok"_s, true}, {u"result"_s, updates}});
}

void FakeBotApi::answerWaiting(const QString &token)
{
    // Only the first waiting poll of this token with something at or above its offset gets the
    // updates, and the loop stops there. Each check still prunes the list with that poll's offset.
    for (qsizetype i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting.at(i).token != token)
            continue;
        const QJsonArray updates = pending(token, m_waiting.at(i).offset);
        if (!updates.isEmpty()) {
            finishWaiting(i, updates);
            return;
        }
    }
}

void FakeBotApi::removeBot(const QString &token)
{
    m_bots.remove(token);
    // Walking backwards keeps takeAt from shifting entries not yet visited.
    for (qsizetype i = m_waiting.size() - 1; i >= 0; --i) {
        if (m_waiting.at(i).token != token)
            continue;
        Waiting waiting = m_waiting.takeAt(i);
        if (waiting.timer)
            waiting.timer->deleteLater();
        fakeBotApiWrite(waiting.socket, 401, fakeBotApiRefusal(401, u"Unauthorized"_s));
    }
}

void FakeBotApi::releasePolls()
{
    // Each finishWaiting removes entry 0, so the loop ends once every poll has an empty answer.
    while (!m_waiting.isEmpty())
        finishWaiting(0, QJsonArray());
}

bool FakeBotApi::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString path = request.url().path();
    m_paths << path;
    // A body that is not a JSON object gives an empty object, so "offset" and "timeout" then read
    // as 0.
    const QJsonObject parameters = QJsonDocument::fromJson(request.body()).object();
    // "/bot<token>/<method>"
    const QString token = path.section(u'/', 1, 1).mid(3);
    const QString method = path.section(u'/', 2, 2);
    if (!path.startsWith(u"/bot"_s) || !m_bots.contains(token)) {
        fakeBotApiWrite(socket, 401, fakeBotApiRefusal(401, u"Unauthorized"_s));
        return true;
    }
    Bot &bot = m_bots[token];
    if (method == u"getMe") {
        fakeBotApiWrite(socket, 200,
                        QJsonObject{{u"ok"_s, true},
                                    {u"result"_s, QJsonObject{{u"id"_s, bot.id},
                                                              {u"is_bot"_s, true},
                                                              {u"first_name"_s, bot.username},
                                                              {u"username"_s, bot.username}}}});
    } else if (method == u"deleteWebhook") {
        if (bot.refuseWebhook)
            fakeBotApiWrite(socket, 400, fakeBotApiRefusal(400, u"Bad Request: webhook refused"_s));
        else
            fakeBotApiWrite(socket, 200, QJsonObject{{u"ok"_s, true}, {u"result"_s, true}});
    } else if (method == u"getUpdates") {
        ++m_pollCount[token];
        const qint64 offset = parameters.value(u"offset"_s).toInteger();
        // QSet::remove is true only while the token is in the set, so a replay serves exactly one
        // poll. It returns the whole history without pruning anything.
        const QJsonArray updates = m_replay.remove(token) ? bot.all : pending(token, offset);
        if (!updates.isEmpty()) {
            fakeBotApiWrite(socket, 200, QJsonObject{{u"ok"_s, true}, {u"result"_s, updates}});
            return true;
        }
        Waiting waiting;
        waiting.socket = socket;
        waiting.token = token;
        waiting.offset = offset;
        // The timer is parented to this object and freed through finishWaiting or the disconnect
        // handler.
        waiting.timer = new QTimer(this);
        waiting.timer->setSingleShot(true);
        QTimer *timer = waiting.timer;
        // The entry is found by its timer, not by an index, because indexes shift as other polls
        // finish.
        QObject::connect(timer, &QTimer::timeout, this, [this, timer] {
            for (qsizetype i = 0; i < m_waiting.size(); ++i) {
                if (m_waiting.at(i).timer == timer) {
                    finishWaiting(i, QJsonArray());
                    return;
                }
            }
        });
        // "timeout" is in seconds with a floor of one, so a missing or zero value waits 1000 ms.
        timer->start(std::max<qint64>(1, parameters.value(u"timeout"_s).toInteger()) * 1000);
        m_waiting.append(waiting);
        // A client that gave up on its poll leaves no waiting entry behind.
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this, timer] {
            for (qsizetype i = 0; i < m_waiting.size(); ++i) {
                if (m_waiting.at(i).timer == timer) {
                    m_waiting.takeAt(i).timer->deleteLater();
                    return;
                }
            }
        });
        // The count is taken after the append, so it includes this poll.
        m_mostPolls[token] = std::max(m_mostPolls.value(token), waitingPolls(token));
        Q_EMIT pollWaiting(token);
    } else if (method == u"sendMessage") {
        // Parameters are kept for sentMessages. The returned message_id comes from the same
        // counter that simulated messages use.
        m_sent[token].append(parameters);
        fakeBotApiWrite(
            socket, 200,
            QJsonObject{
                {u"ok"_s, true},
                {u"result"_s, QJsonObject{{u"message_id"_s, m_nextMessage++},
                                          {u"chat"_s, QJsonObject{{u"id"_s, parameters.value(u"chat_id"_s)}}}}}});
        Q_EMIT messageSent(token);
    } else if (method == u"answerCallbackQuery") {
        m_answers[token].append(parameters);
        fakeBotApiWrite(socket, 200, QJsonObject{{u"ok"_s, true}, {u"result"_s, true}});
    } else {
        fakeBotApiWrite(socket, 404, fakeBotApiRefusal(404, u"Not Found: method not found"_s));
    }
    return true;
}

// Answers with the same Telegram-style 404 body as an unknown method.
void FakeBotApi::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    fakeBotApiWrite(socket, 404, fakeBotApiRefusal(404, u"Not Found"_s));
}

} // namespace vesko
