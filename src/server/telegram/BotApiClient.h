#pragma once
// One bot's calls to the Telegram Bot API: who the bot is, dropping its webhook, long polling for updates,
// sending messages and answering button presses. The bot token is part of every address path, so no text this
// client produces (errors, log lines) ever holds it: every one goes through redactBotToken first.
#include "backend/http/HttpCancellation.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stdexcept>

QT_BEGIN_NAMESPACE
class QNetworkAccessManager;
QT_END_NAMESPACE

namespace vesko {

// A failed Bot API call. `refused` is Telegram's answer {"ok": false} with its code (401: the token is not valid);
// otherwise no usable answer came. what() is the redacted description.
class BotApiError : public std::runtime_error {
public:
    BotApiError(bool refused, int code, const QString &description)
        : std::runtime_error(description.toStdString())
        , m_refused(refused)
        , m_code(code)
    {
    }
    bool refused() const { return m_refused; }
    int code() const { return m_code; }
    QString description() const { return QString::fromStdString(what()); }

private:
    bool m_refused;
    int m_code;
};

// `text` with any bot token in it masked: the given one, and anything shaped like one ("123456:ABC…").
QString redactBotToken(QString text, const QString &token = {});

// A token of the shape Telegram hands out; anything else is refused before it reaches an address.
bool isWellFormedBotToken(const QString &token);

class BotApiClient {
public:
    struct Me {
        QString id;
        QString username;
    };
    static constexpr std::chrono::seconds callTimeout{30};

    // `network` must outlive every task; `base` is the Bot API's address ("https://api.telegram.org").
    BotApiClient(QNetworkAccessManager &network, QUrl base, QString token);

    QCoro::Task<Me> getMe();
    QCoro::Task<> deleteWebhook();
    // The updates from `offset` on, waiting up to `waitSeconds` for one.
    QCoro::Task<QJsonArray> getUpdates(qint64 offset, int waitSeconds, HttpCancellation cancellation = {});
    // Sends an HTML message; `markup` is the reply_markup object.
    QCoro::Task<> sendMessage(qint64 chatId, QString html, std::optional<QJsonObject> markup = std::nullopt);
    QCoro::Task<> answerCallbackQuery(QString callbackId, QString text);

private:
    // `once`: the request creates something the user sees, so the transport never sends it a second time.
    QCoro::Task<QJsonValue> call(QString method, QJsonObject parameters, std::chrono::milliseconds timeout,
                                 HttpCancellation cancellation, bool once = false);

    QNetworkAccessManager &m_network;
    QUrl m_base;
    QString m_token;
};

} // namespace vesko
