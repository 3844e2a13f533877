#pragma once
// The signed-in user as the application shows it, whichever account back end holds it.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vesko {

struct UserSession {
    QString id;    // the backend user's id, or the local account's id
    QString email; // empty when the backend user has none
    QString displayName;
    QDateTime createdAt;

    // Compact JSON with "id", "email", "displayName" and "createdAt" (seconds since 2001-01-01 UTC).
    QByteArray toJson() const;
    // Nothing unless all four keys are there with the right types.
    static std::optional<UserSession> fromJson(const QByteArray &json);

    QString toString() const;

    friend bool operator==(const UserSession &, const UserSession &) = default;
};

} // namespace vesko
