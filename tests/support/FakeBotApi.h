#pragma once
// The Telegram Bot API on 127.0.0.1 for tests: bots known by their tokens, getMe, deleteWebhook, long-polled
// getUpdates (a poll with nothing to take waits until an update comes or its "timeout" runs out), sendMessage and
// answerCallbackQuery. Tests play the user by queuing messages and button presses, then read what each bot sent.
// An unknown token gets 401 like Telegram's. Everything runs on the owning thread.
#include <QAbstractHttpServer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>

QT_BEGIN_NAMESPACE
class QTcpSocket;
class QTimer;
QT_END_NAMESPACE

namespace vesko {

class FakeBotApi : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit FakeBotApi(QObject *parent = nullptr);
    ~FakeBotApi() override;

    QUrl baseUrl() const;

    void addBot(const QString &token, qint64 id, const QString &username);
    // Telegram forgets the bot: every call with its token gets 401, the polls it holds at that moment included.
    void removeBot(const QString &token);
    // The bot's next getUpdates gets every update ever queued, whatever its offset confirmed (as after a lost
    // confirmation).
    void replayOnNextPoll(const QString &token) { m_replay.insert(token); }
    // deleteWebhook answers {"ok": false} for this bot.
    void refuseWebhook(const QString &token, bool refuse = true);

    // A text message from `chatId` to the bot; its update id.
    qint64 sendText(const QString &token, qint64 chatId, const QString &text,
                    const QString &firstName = QStringLiteral("Léa"));
    // A press on an inline button of a message the bot sent to `chatId`.
    qint64 pressButton(const QString &token, qint64 chatId, const QString &data);

    // Long polls waiting now, for one bot or for all.
    int waitingPolls(const QString &token) const;
    int waitingPolls() const;
    // The most long polls of one bot that were ever open at once.
    int mostConcurrentPolls(const QString &token) const { return m_mostPolls.value(token); }
    // getUpdates calls received for the bot.
    int pollCount(const QString &token) const { return m_pollCount.value(token); }
    // The parameters of every sendMessage and answerCallbackQuery of the bot, oldest first.
    QList<QJsonObject> sentMessages(const QString &token) const { return m_sent.value(token); }
    QList<QJsonObject> callbackAnswers(const QString &token) const { return m_answers.value(token); }
    // Every request path received (each holds a token).
    const QStringList &paths() const { return m_paths; }
    // Answers every waiting poll with an empty list.
    void releasePolls();

Q_SIGNALS:
    void messageSent(const QString &token);
    void pollWaiting(const QString &token);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Bot {
        qint64 id = 0;
        QString username;
        bool refuseWebhook = false;
        QJsonArray updates; // not yet confirmed by an offset
        QJsonArray all;
        qint64 nextUpdate = 1;
    };
    struct Waiting {
        QPointer<QTcpSocket> socket;
        QString token;
        qint64 offset = 0;
        QTimer *timer = nullptr;
    };

    qint64 queueUpdate(const QString &token, QJsonObject update);
    QJsonArray pending(const QString &token, qint64 offset);
    void answerWaiting(const QString &token);
    void finishWaiting(qsizetype index, const QJsonArray &updates);

    quint16 m_port = 0;
    QHash<QString, Bot> m_bots;
    QList<Waiting> m_waiting;
    QHash<QString, int> m_mostPolls;
    QHash<QString, int> m_pollCount;
    QHash<QString, QList<QJsonObject>> m_sent;
    QHash<QString, QList<QJsonObject>> m_answers;
    QStringList m_paths;
    QSet<QString> m_replay;
    qint64 m_nextMessage = 1;
};

} // namespace vesko
