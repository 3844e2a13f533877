#pragma once
// The protocol shared by the connection hand-offs that run through the backend's edge functions (Meta, LinkedIn,
// TikTok, X): a one-time state and the start address the browser opens, the check of the callback the backend
// sends into the "vesko" scheme, and the claim that returns the member's record as JSON.
//
// start() throws SocialError::oauth when no secure random state can be made; the callback check throws
// SocialError::oauth ("état de sécurité invalide", the backend's message or "refusé"); the claim throws what the
// backend client throws (NetworkError, SupabaseError::api) unchanged.
#include "publishing/platforms/SecureRandom.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace vesko {

class SupabaseClient;

// One query item of a callback: its name and its value, which is absent for an item without "=".
using CallbackQueryItem = std::pair<QString, std::optional<QString>>;

struct HandoffStart {
    QUrl address;  // the function's start page, with the state as its only query item
    QString state; // kept by the caller until the callback, never stored
};

class OAuthHandoff {
public:
    // `function` is the edge function's name: "meta-oauth", "linkedin-oauth", "tiktok-oauth", "x-oauth".
    explicit OAuthHandoff(QString function);

    const QString &function() const { return m_function; }

    // 43 characters of base64url made of 32 fresh random bytes. A failing source, or one that gives only zero
    // bytes, would make a state anybody could guess: both throw SocialError::oauth instead.
    static QString makeState(const SecureRandom &random);
    HandoffStart start(const SupabaseClient &client, const SecureRandom &random = systemSecureRandom()) const;

    // The callback's query items in order, percent-decoded ("+" stays "+"); none for an unreadable address.
    static QList<CallbackQueryItem> queryItems(const QUrl &callback);
    // The value of the first item called `name`; absent when there is none or when that first one has no value.
    static std::optional<QString> queryItemValue(const QString &name, const QList<CallbackQueryItem> &items);
    // Throws SocialError::oauth unless the callback carries the expected state and the status "ok". The state is
    // checked first, so a forged callback is reported as such whatever its status says.
    static void checkCallback(const QUrl &callback, const QString &expectedState);

    // Checks the callback, then claims the result and returns the reply's body (a 2xx answer). `client` must
    // outlive the call.
    QCoro::Task<QByteArray> handleCallback(QUrl callback, QString expectedState, SupabaseClient &client) const;

private:
    QString m_function;
};

// handleCallback() followed by Record::fromJson(body), which throws DecodingError for a reply of another shape.
template <typename Record>
QCoro::Task<Record> claimHandoff(OAuthHandoff handoff, QUrl callback, QString expectedState, SupabaseClient &client)
{
    const QByteArray body = co_await handoff.handleCallback(std::move(callback), std::move(expectedState), client);
    co_return Record::fromJson(body);
}

} // namespace vesko
