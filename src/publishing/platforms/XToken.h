#pragma once
// One X account's tokens, kept as compact JSON in one secret-store item per account (the account's
// keychainTokenKey, "social.x." followed by the X user id). "expiresAt" is stored as seconds since
// 2001-01-01 00:00:00 UTC; "refreshToken" is left out when there is none.
#include "model/KeychainError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vesko {

class SecretStore;

struct XTokenLookup;

struct XToken {
    QString accessToken;
    std::optional<QString> refreshToken;
    QDateTime expiresAt;

    QByteArray toJson() const;
    // Nothing when the text is not this record (a missing member, a date written as text, …).
    static std::optional<XToken> fromJson(const QByteArray &json);

    // No item, or an item that is not a token record, reads as absent. Never throws.
    static XTokenLookup load(const SecretStore &store, const QString &account);
    // Throws the store's KeychainError.
    static void save(SecretStore &store, const XToken &token, const QString &account);

    friend bool operator==(const XToken &, const XToken &) = default;
    // For test failures; never the tokens themselves.
    QString toString() const;
};

// What XToken::load() found. An unreadable keyring is an outcome of its own, so that callers can tell "this
// account has no token" from "the keyring could not be read" and show the keyring's own message.
struct XTokenLookup {
    enum class Outcome { found, absent, keyringUnavailable };
    Outcome outcome = Outcome::absent;
    std::optional<XToken> token;               // set when found
    std::optional<KeychainError> keyringError; // set when the keyring could not be read
};

} // namespace vesko
