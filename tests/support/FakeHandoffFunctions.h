#pragma once
// The backend's connection hand-off functions mounted on a FakeBackend, answering like the deployed ones:
// "<function>/start" (the browser's first stop, redirecting to the network), "<function>/claim" (the record of an
// authorised state, once; no session needed) and "x-oauth/refresh" (a new X access token for a single-use refresh
// token, for a signed-in user). Errors come back as {"error": "…"} with the function's status.
#include "support/FakeBackend.h"

#include <QHash>
#include <QJsonObject>
#include <QUrl>

#include <optional>

namespace vesko {

class FakeHandoffFunctions {
public:
    // Mounts the routes on `backend`, which must outlive this object.
    explicit FakeHandoffFunctions(FakeBackend &backend);

    // As if the user had gone through the network's consent for `state`: its claim now returns `record`, once.
    void authorise(const QString &function, const QString &state, const QJsonObject &record);
    // The address through which the backend calls the application back.
    static QUrl callback(const QString &state, const QString &status = QStringLiteral("ok"),
                         const std::optional<QString> &message = std::nullopt);

    // A refresh token the x-oauth function accepts once, and the reply it then gives.
    void addXRefreshToken(const QString &refreshToken, const QJsonObject &reply);
    bool isXRefreshTokenValid(const QString &refreshToken) const { return m_xRefreshTokens.contains(refreshToken); }

    QList<FakeRequest> claims(const QString &function) const;
    QList<FakeRequest> refreshes() const;

private:
    FakeResponse start(const QString &function, const FakeRequest &request);
    FakeResponse claim(const QString &function, const FakeRequest &request);
    FakeResponse refresh(const FakeRequest &request);

    FakeBackend &m_backend;
    // "<function> <state>" -> record waiting for its claim.
    QHash<QString, QJsonObject> m_authorised;
    QHash<QString, QJsonObject> m_xRefreshTokens;
};

} // namespace vesko
