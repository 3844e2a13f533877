// The long polling of the connected bots: one lease per bot so exactly one instance polls it, and each update
// handled once, its effects committed with the bot's offset by the lease's holder only.
#include "server/BackendServer.h"
#include "server/telegram/BotApiClient.h"
#include "server/telegram/TelegramBridge.h"
#include "server/telegram/TelegramRows.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTelegramPolling, "vesko.server.telegram.polling")

namespace vesko {

namespace {

// Thrown inside an update's transaction when another instance took the bot meanwhile: nothing is committed.
struct TelegramPollingLeaseLost {};

} // namespace

// Defers the scan to the event loop with a zero-delay timer, so it runs after the caller returns
// instead of inside it. For example, connect stores the bot and builds its reply before polling of
// that bot begins.
void TelegramBridge::scanNow()
{
    QTimer::singleShot(0, this, &TelegramBridge::scan);
}

// Finds the first network manager carrying fewer than botsPerManager polls and counts one more
// poll on it. When every manager is full, it creates a new one behind the server's proxy with a
// load of 1. Managers are never removed, so an index handed out stays valid for as long as the
// bridge lives.
int TelegramBridge::takeManager()
{
    for (size_t index = 0; index < m_managers.size(); ++index) {
        if (m_managerLoad[index] < botsPerManager) {
            ++m_managerLoad[index];
            return int(index);
        }
    }
    m_managers.push_back(std::make_unique<QNetworkAccessManager>());
    m_managers.back()->setProxy(m_server.m_network.proxy());
    m_managerLoad.push_back(1);
    return int(m_managers.size() - 1);
}

// Releases one poll's share of a manager. The range check and the zero floor turn an unknown index
// or a second release into no-ops, so a load never goes below zero.
void TelegramBridge::giveManager(int index)
{
    if (index >= 0 && size_t(index) < m_managerLoad.size() && m_managerLoad[size_t(index)] > 0)
        --m_managerLoad[size_t(index)];
}

// A lease lasts the long-poll wait plus 30 s. For example, a 25 s wait gives a 55000 ms lease, so
// a renewal before every wait always lands before it lapses.
void TelegramBridge::scan()
{
    const qint64 now = nowMs();
    const qint64 leaseMs = (qint64(m_server.m_config.telegramPollSeconds) + 30) * 1000;
    try {
        QStringList candidates;
        // Candidates are bots with a token whose lease is free, has lapsed, or is already this
        // instance's.
        QSqlQuery rows = m_server.m_db->exec(
            u"SELECT bot_id FROM telegram_bots WHERE bot_id IS NOT NULL AND token_sealed IS NOT NULL "
            u"AND (lease_owner IS NULL OR lease_until < ? OR lease_owner = ?)"_s,
            {now, m_instance});
        while (rows.next())
            candidates << rows.value(0).toString();
        for (const QString &botId : std::as_const(candidates)) {
            // A bot this instance already polls keeps its single coroutine.
            if (m_polls.contains(botId))
                continue;
            // The claim repeats the candidate condition inside one UPDATE. When two instances race
            // for the same bot, only the one whose update matches the row gets an affected count
            // of 1.
            QSqlQuery claim = m_server.m_db->exec(
                u"UPDATE telegram_bots SET lease_owner = ?, lease_until = ? WHERE bot_id = ? "
                u"AND token_sealed IS NOT NULL AND (lease_owner IS NULL OR lease_until < ? OR lease_owner = ?)"_s,
                {m_instance, now + leaseMs, botId, now, m_instance});
            if (claim.numRowsAffected() != 1)
                continue; // another instance was quicker
            Poll poll;
            // The generation tells this poll apart from an earlier one for the same bot that may
            // still be unwinding. pollBot removes the map entry only when the generation matches,
            // so a finishing old poll never removes a newer one.
            poll.generation = ++m_generation;
            m_polls.insert(botId, poll);
            // The empty continuation starts the coroutine without anyone awaiting it; pollBot
            // cleans up after itself.
            QCoro::connect(pollBot(botId, poll.generation, poll.cancellation), this, [] {});
        }
    } catch (const DatabaseError &error) {
        // A failed scan only logs, with the token redacted, and the next timer tick tries again.
        qCWarning(lcTelegramPolling).noquote() << "scan failed:" << redactBotToken(QString::fromUtf8(error.what()));
    }
}

// Removing the entry here means the stopped coroutine's own cleanup finds either nothing or a
// newer generation, and leaves that generation alone.
void TelegramBridge::stopPolling(const QString &botId)
{
    const auto poll = m_polls.find(botId);
    if (poll == m_polls.end())
        return;
    poll->cancellation.cancel();
    m_polls.erase(poll);
}

// Goes through user_id and then reads that user's row with botOf. It answers nothing if the row
// has meanwhile moved to another bot, so a stale bot id never yields another bot's token or
// offset.
std::optional<TelegramBotRow> TelegramBridge::botById(const QString &botId)
{
    const std::optional<QVariant> user = m_server.m_db->scalar(u"SELECT user_id FROM telegram_bots WHERE bot_id = ?"_s,
                                                               {botId});
    if (!user)
        return std::nullopt;
    std::optional<TelegramBotRow> row = botOf(user->toString());
    if (row && row->botId != botId)
        return std::nullopt;
    return row;
}

// Each round renews the lease, reloads the bot, long-polls getUpdates from the stored offset, and
// handles the updates one at a time. Every await may outlive the bridge, so the QPointer is
// checked after each one. Once the bridge is gone, the coroutine returns without touching members,
// including the manager count.
QCoro::Task<> TelegramBridge::pollBot(QString botId, quint64 generation, HttpCancellation cancellation)
{
    QPointer<TelegramBridge> self(this);
    const int manager = takeManager();
    const int waitSeconds = m_server.m_config.telegramPollSeconds;
    const qint64 leaseMs = (qint64(waitSeconds) + 30) * 1000;
    const QUrl base = m_server.m_config.telegramApiBase;
    QNetworkAccessManager *network = m_managers.at(size_t(manager)).get();
    while (!cancellation.isCancelled()) {
        std::optional<TelegramBotRow> bot;
        try {
            // Renewed before every wait, so a lapsed lease means this instance stopped polling long ago.
            QSqlQuery renew = m_server.m_db->exec(
                u"UPDATE telegram_bots SET lease_until = ? WHERE bot_id = ? AND lease_owner = ? "
                u"AND token_sealed IS NOT NULL"_s,
                {nowMs() + leaseMs, botId, m_instance});
            // Zero affected rows means the lease went to another instance or the token was
            // removed. In that case bot stays empty and the loop ends.
            if (renew.numRowsAffected() == 1)
                bot = botById(botId);
        } catch (const DatabaseError &error) {
            qCWarning(lcTelegramPolling).noquote() << "lease renewal failed:" << QString::fromUtf8(error.what());
        }
        // A token that cannot be opened also comes back empty, and it stops the poll just like a
        // missing one.
        if (!bot || bot->token.isEmpty())
            break;
        QJsonArray updates;
        bool failed = false;
        try {
            BotApiClient client(*network, base, bot->token);
            updates = co_await client.getUpdates(bot->offset, waitSeconds, cancellation);
        } catch (const BotApiError &error) {
            failed = true;
            if (self && !cancellation.isCancelled())
                qCWarning(lcTelegramPolling).noquote() << error.description();
        }
        if (!self || cancellation.isCancelled())
            co_return;
        // After a failed getUpdates the poll waits retryMilliseconds and tries again. A cancelled
        // sleep may throw; that is swallowed, and the loop condition then ends the poll.
        if (failed) {
            try {
                co_await sleepFor(std::chrono::milliseconds(retryMilliseconds), cancellation);
            } catch (...) {
            }
            if (!self)
                co_return;
            continue;
        }
        // Updates are handled strictly in order, and each commits its own offset. A batch cut
        // short therefore resumes at the first unhandled update on the next getUpdates.
        bool holding = true;
        for (const QJsonValue &update : std::as_const(updates)) {
            holding = co_await handleUpdate(botId, update.toObject());
            if (!self)
                co_return;
            if (!holding || cancellation.isCancelled())
                break;
        }
        if (!holding)
            break;
    }
    // Reached only while the bridge still exists; each early return above skips this cleanup.
    giveManager(manager);
    const auto poll = m_polls.find(botId);
    if (poll != m_polls.end() && poll->generation == generation)
        m_polls.erase(poll);
}

// Answers false when the bot is gone, the lease was lost or the commit failed, which ends the
// poll. It answers true otherwise, including for an update it skipped.
QCoro::Task<bool> TelegramBridge::handleUpdate(QString botId, QJsonObject update)
{
    QPointer<TelegramBridge> self(this);
    const qint64 updateId = update.value(u"update_id"_s).toInteger(-1);
    // Without an update_id there is no offset to advance, so the update is passed over without any
    // write.
    if (updateId < 0)
        co_return true;
    std::optional<TelegramBotRow> bot = botById(botId);
    if (!bot)
        co_return false;
    // An update recorded earlier skips all message and callback work. It still goes through the
    // transaction below, so the offset moves past it.
    const bool handledBefore = m_server.m_db
                                   ->scalar(
                                       u"SELECT update_id FROM telegram_updates WHERE bot_id = ? AND update_id = ?"_s,
                                       {botId, updateId})
                                   .has_value();
    // write holds the update's database effects. It runs only inside the transaction, and only if
    // this instance is the one that records the update.
    std::function<void()> write;
    QList<TelegramOutgoing> outgoing;
    // decide gets this shared list. Its contents are appended to the replies only after write has
    // run inside the transaction.
    auto decided = std::make_shared<QList<TelegramOutgoing>>();
    qint64 chatId = 0;
    const QString userId = bot->userId;
    if (!handledBefore && update.value(u"message"_s).isObject()) {
        const QJsonObject message = update.value(u"message"_s).toObject();
        const QJsonObject chat = message.value(u"chat"_s).toObject();
        chatId = chat.value(u"id"_s).toInteger();
        const QString text = message.value(u"text"_s).toString();
        // mid(6) drops the six characters of "/start". For example, "/start abc " leaves the code
        // "abc", and a bare "/start" leaves an empty code.
        if (text == u"/start" || text.startsWith(u"/start "_s)) {
            const QString code = text.mid(6).trimmed();
            // The code is valid only if it is non-empty, a pairing hash is stored, the digests
            // match under ServerCrypto::equal, and the expiry has not passed. A missing expiry
            // reads as 0 and so always counts as expired.
            const bool valid = !code.isEmpty() && !bot->pairingHash.isEmpty()
                               && ServerCrypto::equal(ServerCrypto::digest(code).toUtf8(), bot->pairingHash.toUtf8())
                               && nowMs() < bot->pairingExpires;
            if (valid) {
                // The chat name falls back from the group title, to first and last name, to the
                // username.
                QString name = chat.value(u"title"_s).toString();
                if (name.isEmpty())
                    name = (chat.value(u"first_name"_s).toString() + u' ' + chat.value(u"last_name"_s).toString())
                               .trimmed();
                if (name.isEmpty())
                    name = chat.value(u"username"_s).toString();
                const qint64 now = nowMs();
                write = [this, userId, chatId, name, now] {
                    // Single use: the code is forgotten with the pairing it made.
                    m_server.m_db->exec(u"UPDATE telegram_bots SET chat_id = ?, chat_name = ?, paired_at = ?, "
                                        u"pairing_hash = NULL, pairing_expires = NULL WHERE user_id = ?"_s,
                                        {chatId, name, now, userId});
                    logMessage(userId, u"in"_s, u"/start"_s, u"text"_s);
                };
                outgoing.append({u"✅ Bot relié à VeskoDesk. Écris-moi ce que tu veux publier et je te proposerai "
                                 u"des publications."_s,
                                 u"pairing"_s, std::nullopt, QString()});
            } else if (bot->chatId != 0 && chatId == bot->chatId) {
                write = [this, userId] { logMessage(userId, u"in"_s, u"/start"_s, u"text"_s); };
                outgoing.append({u"Ton bot est déjà relié à VeskoDesk. Écris-moi ce que tu veux publier."_s, u"text"_s,
                                 std::nullopt, QString()});
            } else if (bot->chatId == 0 && !code.isEmpty()) {
                // Nobody is paired yet: the person who opened a stale link learns why nothing happens.
                outgoing.append({u"Ce lien d'appairage n'est plus valable. Demande-en un nouveau dans VeskoDesk."_s,
                                 u"error"_s, std::nullopt, QString(), false});
            }
        } else if (bot->chatId != 0 && chatId == bot->chatId && !text.trimmed().isEmpty()) {
            // The AI may take minutes: the lease is kept alive meanwhile, so no other instance takes the bot over
            // and handles this update a second time.
            const qint64 leaseMs = (qint64(m_server.m_config.telegramPollSeconds) + 30) * 1000;
            // The timer lives on this coroutine's frame and stops when the branch ends. Renewing
            // every third of the lease, for example every 18333 ms for a 55000 ms lease, leaves
            // two chances before it lapses. Renewal failures are ignored.
            QTimer renewal;
            renewal.setInterval(int(leaseMs / 3));
            QObject::connect(&renewal, &QTimer::timeout, this, [this, botId, leaseMs] {
                try {
                    m_server.m_db->exec(
                        u"UPDATE telegram_bots SET lease_until = ? WHERE bot_id = ? AND lease_owner = ?"_s,
                        {nowMs() + leaseMs, botId, m_instance});
                } catch (const DatabaseError &) {
                }
            });
            renewal.start();
            // converse returns the replies and may set write, for the transaction to apply.
            outgoing = co_await converse(*bot, text, write);
            if (!self)
                co_return false;
        }
    } else if (!handledBefore && update.value(u"callback_query"_s).isObject()) {
        const QJsonObject callback = update.value(u"callback_query"_s).toObject();
        // A callback's chat comes from the message its button belongs to. Callbacks from any chat
        // other than the paired one change nothing.
        chatId = callback.value(u"message"_s).toObject().value(u"chat"_s).toObject().value(u"id"_s).toInteger();
        if (bot->chatId != 0 && chatId == bot->chatId)
            write = decide(*bot, callback.value(u"data"_s).toString(), callback.value(u"id"_s).toString(), decided);
    }
    bool inserted = false;
    try {
        m_server.m_db->transaction([&] {
            // An update handed out again leaves the offset where it is, but only the lease's holder commits.
            QSqlQuery offset = m_server.m_db->exec(
                u"UPDATE telegram_bots SET update_offset = CASE WHEN update_offset < ? THEN ? ELSE update_offset END "
                u"WHERE bot_id = ? AND lease_owner = ?"_s,
                {updateId + 1, updateId + 1, botId, m_instance});
            if (offset.numRowsAffected() != 1)
                throw TelegramPollingLeaseLost();
            // The unique key on (bot_id, update_id) lets exactly one commit record the update. A
            // loser, including a redelivered update, still commits the offset but runs no write
            // and logs nothing.
            inserted = m_server.m_db
                           ->exec(u"INSERT INTO telegram_updates (bot_id, update_id, handled_at) VALUES (?, ?, ?) "
                                  u"ON CONFLICT (bot_id, update_id) DO NOTHING"_s,
                                  {botId, updateId, nowMs()})
                           .numRowsAffected()
                       == 1;
            if (!inserted)
                return;
            if (write)
                write();
            outgoing.append(*decided);
            // Callback answers are never logged; other replies are logged unless marked otherwise.
            for (const TelegramOutgoing &line : std::as_const(outgoing)) {
                if (line.logged && line.callbackId.isEmpty())
                    logMessage(userId, u"out"_s, line.html, line.kind);
            }
        });
    } catch (const TelegramPollingLeaseLost &) {
        co_return false;
    } catch (const DatabaseError &error) {
        qCWarning(lcTelegramPolling).noquote() << "update not committed:" << QString::fromUtf8(error.what());
        co_return false;
    }
    // Sending happens after the commit, so a failed send never undoes the update. A stop between
    // the commit and the send loses the reply rather than repeating the update's effects.
    if (inserted && !outgoing.isEmpty())
        co_await deliver(bot->token, chatId, outgoing);
    // The signal is emitted for every committed update, including ones that were only skipped.
    if (self)
        Q_EMIT updateHandled(botId, updateId);
    co_return true;
}

// Ensures the user's row exists, bumps its message_seq, and uses the new value as the message id;
// for example, a seq of 7 gives the message id 8. Callers run it inside a transaction so that the
// increment's row lock serializes concurrent writers. The read-back dereferences without checking,
// because the insert guarantees the row.
void TelegramBridge::logMessage(const QString &userId, const QString &direction, const QString &html,
                                const QString &kind)
{
    Database &db = *m_server.m_db;
    // The user's row is locked by this update, so ids only grow and never repeat across instances.
    db.exec(u"INSERT INTO telegram_bots (user_id, updated_at) VALUES (?, ?) ON CONFLICT (user_id) DO NOTHING"_s,
            {userId, nowMs()});
    db.exec(u"UPDATE telegram_bots SET message_seq = message_seq + 1 WHERE user_id = ?"_s, {userId});
    const qint64 id = db.scalar(u"SELECT message_seq FROM telegram_bots WHERE user_id = ?"_s, {userId})->toLongLong();
    db.exec(
        u"INSERT INTO telegram_messages (user_id, id, direction, text, kind, created_at) VALUES (?, ?, ?, ?, ?, ?)"_s,
        {userId, id, direction, html, kind, nowMs()});
}

// Replies go out in order on the server's shared network manager. A failed line is logged and the
// rest are still sent; only the bridge going away stops the loop.
QCoro::Task<> TelegramBridge::deliver(QString token, qint64 chatId, QList<TelegramOutgoing> outgoing)
{
    QPointer<TelegramBridge> self(this);
    BotApiClient client(m_server.m_network, m_server.m_config.telegramApiBase, token);
    for (const TelegramOutgoing &line : outgoing) {
        try {
            if (!line.callbackId.isEmpty())
                co_await client.answerCallbackQuery(line.callbackId, line.html);
            else
                co_await client.sendMessage(chatId, line.html, line.markup);
        } catch (const BotApiError &error) {
            if (self)
                qCWarning(lcTelegramPolling).noquote() << error.description();
        }
        if (!self)
            co_return;
    }
}

} // namespace vesko
