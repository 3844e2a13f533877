#pragma once
// The backend session: tokens, expiry and the signed-in backend user. Read from the authentication answers
// ("backend form") and kept in the keyring as JSON ("stored form"); dates are UTC.
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesko {

struct SupabaseUser {
    QString id; // empty when the backend gave none
    std::optional<QString> email;
    std::optional<QDateTime> createdAt;
    QString displayName; // user_metadata.display_name; empty when absent

    // From the backend form ("id", "email", "created_at", "user_metadata"); never fails.
    static SupabaseUser fromBackend(const QJsonObject &user);

    friend bool operator==(const SupabaseUser &, const SupabaseUser &) = default;
};

struct SupabaseSession {
    QString accessToken;
    QString refreshToken;
    QDateTime expiresAt;
    SupabaseUser user;

    // The stored form: compact JSON with "accessToken", "refreshToken", "expiresAt" and "user" ("id", "email",
    // "createdAt", "displayName"), dates as seconds since 2001-01-01 UTC, absent e-mail and date left out.
    QByteArray toStoredJson() const;
    // Nothing when the text is not the stored form.
    static std::optional<SupabaseSession> fromStoredJson(const QByteArray &json);

    // "session of <id> until <date>": for test failures; never the tokens.
    QString toString() const;

    friend bool operator==(const SupabaseSession &, const SupabaseSession &) = default;
};

// An internet date-time ("2024-05-01T10:00:00.123456Z", with or without fractional seconds); nothing otherwise.
std::optional<QDateTime> parseInternetDateTime(const QString &text);

} // namespace vesko
