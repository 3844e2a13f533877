/*
 * Implements the X connection through the backend function: it reads the hand-off and refresh
 * replies, starts and claims the OAuth hand-off, and hands out a valid token. validAccessToken()
 * loads the stored token and returns it while enough validity remains; otherwise it joins or
 * starts a refresh kept in a map by account. awaitShared() removes that entry once the refresh
 * ends, and refresh() calls the function's refresh action and saves the new token. tokenRecord()
 * writes a token for cloud publishing.
 */
#include "publishing/platforms/XServerAuth.h"

#include "backend/SupabaseClient.h"
#include "model/SocialPlatform.h"
#include "model/social/SocialError.h"
#include "publishing/platforms/JsonFields.h"
#include "publishing/platforms/TokenDates.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko {

XServerAuth::Handoff XServerAuth::Handoff::fromJson(const QByteArray &body)
{
    const JsonFields fields = JsonFields::parse(body);
    Handoff handoff;
    handoff.accessToken = fields.text(u"accessToken"_s);
    handoff.refreshToken = fields.optionalText(u"refreshToken"_s);
    handoff.expiresIn = fields.number(u"expiresIn"_s);
    const JsonFields user = fields.object(u"user"_s);
    handoff.user = {user.text(u"id"_s), user.text(u"username"_s), user.text(u"name"_s),
                    user.optionalText(u"profileImageUrl"_s)};
    return handoff;
}

XServerAuth::Refreshed XServerAuth::Refreshed::fromJson(const QByteArray &body)
{
    const JsonFields fields = JsonFields::parse(body);
    return {fields.text(u"accessToken"_s), fields.optionalText(u"refreshToken"_s), fields.number(u"expiresIn"_s)};
}

XServerAuth::XServerAuth(SupabaseClient &client, SecretStore &store)
    : m_client(client)
    , m_store(store)
    , m_refreshes(std::make_shared<Refreshes>())
{
}

HandoffStart XServerAuth::start(const SecureRandom &random) const
{
    return OAuthHandoff(function).start(m_client, random);
}

QCoro::Task<XServerAuth::Handoff> XServerAuth::handleCallback(QUrl callback, QString expectedState) const
{
    return claimHandoff<Handoff>(OAuthHandoff(function), std::move(callback), std::move(expectedState), m_client);
}

QCoro::Task<XToken> XServerAuth::validAccessToken(QString account)
{
    const XTokenLookup lookup = XToken::load(m_store, account);
    if (lookup.outcome == XTokenLookup::Outcome::keyringUnavailable)
        throw *lookup.keyringError;
    if (!lookup.token)
        throw SocialError::notConnected(SocialPlatform::x);
    const XToken &token = *lookup.token;
    // Validity left is measured on the backend client's clock: with 119 s left the token is
    // renewed, and with 120 s it is returned as is.
    const qint64 leftMs = m_client.clock()().msecsTo(token.expiresAt);
    if (leftMs >= std::chrono::milliseconds(refreshMargin).count())
        co_return token;
    // An expiring token without a refresh token cannot be renewed, so the account counts as not
    // connected.
    if (!token.refreshToken)
        throw SocialError::notConnected(SocialPlatform::x);

    // A refresh already running for this account is joined rather than started again, which would
    // spend the refresh token a second time.
    auto running = m_refreshes->find(account);
    if (running == m_refreshes->end())
        running = m_refreshes->emplace(account, SharedTask<XToken>(refresh(m_client, m_store, account, token))).first;
    XToken fresh = co_await awaitShared(m_refreshes, account, running->second);
    co_return fresh;
}

// This is static and holds the map through a shared pointer, so a waiting call can still finish
// and clean up after the instance is gone.
QCoro::Task<XToken> XServerAuth::awaitShared(std::shared_ptr<Refreshes> refreshes, QString account,
                                             SharedTask<XToken> shared)
{
    // Whoever sees the run end first forgets it, so the next expiry starts a new refresh.
    const auto forget = [&] {
        const auto entry = refreshes->find(account);
        // The task is compared before erasing, so a newer refresh for the same account is never
        // removed by an older one ending.
        if (entry != refreshes->end() && entry->second == shared)
            refreshes->erase(entry);
    };
    try {
        XToken fresh = co_await shared.result();
        forget();
        co_return fresh;
    } catch (...) {
        forget();
        throw;
    }
}

QCoro::Task<XToken> XServerAuth::refresh(SupabaseClient &client, SecretStore &store, QString account, XToken stored)
{
    SupabaseClient::FunctionCall call;
    call.function = function;
    call.action = u"refresh"_s;
    call.body = QJsonDocument(QJsonObject{{u"refreshToken"_s, *stored.refreshToken}}).toJson(QJsonDocument::Compact);
    call.timeout = std::chrono::seconds(120);
    const QByteArray body = co_await client.functionRequest(std::move(call));
    const Refreshed refreshed = Refreshed::fromJson(body);
    XToken fresh;
    fresh.accessToken = refreshed.accessToken;
    // When the reply carries no new refresh token, the stored one is kept.
    fresh.refreshToken = refreshed.refreshToken ? refreshed.refreshToken : stored.refreshToken;
    // The expiry counts from the moment the reply arrives; for example, expiresIn 7200 gives two
    // hours after that moment.
    fresh.expiresAt = addSeconds(client.clock()(), refreshed.expiresIn);
    // The token is saved before it is returned, so a failed save throws and the caller never
    // receives a token that was not stored.
    XToken::save(store, fresh, account);
    co_return fresh;
}

QString XServerAuth::tokenRecord(const XToken &token, const QString &username)
{
    const QJsonObject record{
        {u"accessToken"_s, token.accessToken},
        {u"refreshToken"_s, token.refreshToken ? QJsonValue(*token.refreshToken) : QJsonValue(QJsonValue::Null)},
        {u"expiresAt"_s, internetDateTime(token.expiresAt)},
        {u"username"_s, username},
    };
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

} // namespace vesko
