#pragma once
// What the bridge's files share: a connected bot as read from the database, and a reply on its way to Telegram.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesko {

struct TelegramBotRow {
    QString userId;
    QString botId; // empty while no bot is connected
    QString username;
    QString token;     // opened
    qint64 chatId = 0; // 0 while not paired
    QString chatName;
    std::optional<qint64> pairedAt;
    QString pairingHash;
    qint64 pairingExpires = 0;
    QString aiProvider;
    QString aiModel;
    QString aiWorkspace;
    QString aiKey; // opened; empty without one
    bool enabled = true;
    int maxPosts = 3;
    qint64 offset = 0;
    QString timeZone; // IANA id of the desktop's zone; empty: UTC
};

// A message for the bot's chat, or the answer to a button press when `callbackId` is set.
struct TelegramOutgoing {
    QString html;
    QString kind;
    std::optional<QJsonObject> markup;
    QString callbackId;
    bool logged = true; // kept in the conversation the desktop shows
};

// The columns TelegramBotRow is read from, in its order.
inline const QString telegramBotColumns = QStringLiteral(
    "user_id, bot_id, bot_username, token_sealed, chat_id, chat_name, paired_at, pairing_hash, pairing_expires, "
    "ai_provider, ai_model, ai_workspace, ai_key_sealed, enabled, max_posts, update_offset, time_zone");

} // namespace vesko
