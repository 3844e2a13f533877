/*
 * Runs the browser hand-off shared by the backend's OAuth edge functions. makeState turns fresh
 * random bytes into a state, and start puts it into the function's start address. When the browser
 * comes back, queryItems and queryItemValue read the callback's query by hand, and checkCallback
 * tests the state before the status. Only then does handleCallback post the claim, without
 * sign-in, and return the raw reply body for the caller to decode. The state that start returns
 * must be the one passed to handleCallback.
 */
#include "publishing/platforms/OAuthHandoff.h"

#include "backend/SupabaseClient.h"
#include "model/social/SocialError.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// 32 bytes give 43 base64url characters once the padding is dropped, since 32 × 8 / 6 ≈ 42.7 is
// rounded up.
constexpr qsizetype kStateBytes = 32;

// Only percent escapes are decoded, so "a+b" stays "a+b" and does not become "a b".
QString decoded(const QByteArray &encoded)
{
    return QUrl::fromPercentEncoding(encoded);
}

} // namespace

OAuthHandoff::OAuthHandoff(QString function)
    : m_function(std::move(function))
{
}

QString OAuthHandoff::makeState(const SecureRandom &random)
{
    // A missing random function is treated like a source that failed.
    const std::optional<QByteArray> bytes = random ? random(kStateBytes) : std::nullopt;
    // The bytes must come in the exact count and must not all be zero.
    const bool usable = bytes && bytes->size() == kStateBytes
                        && std::any_of(bytes->cbegin(), bytes->cend(), [](char byte) { return byte != 0; });
    if (!usable)
        throw SocialError::oauth(u"impossible de générer un état de sécurité"_s);
    // The base64url alphabet is ASCII letters, digits, "-" and "_", so Latin-1 conversion loses
    // nothing and the state needs no escaping in a query.
    return QString::fromLatin1(bytes->toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

HandoffStart OAuthHandoff::start(const SupabaseClient &client, const SecureRandom &random) const
{
    HandoffStart result;
    result.state = makeState(random);
    // For "meta-oauth" this gives "functions/v1/meta-oauth/start" with "state" as its query.
    result.address = client.url(u"functions/v1/%1/start"_s.arg(m_function), {{u"state"_s, result.state}});
    return result;
}

QList<CallbackQueryItem> OAuthHandoff::queryItems(const QUrl &callback)
{
    QList<CallbackQueryItem> items;
    // An empty list makes checkCallback fail on the missing state.
    if (!callback.isValid() || !callback.hasQuery())
        return items;
    // The query is read still encoded, so an escaped "&" or "=" inside a value is decoded only
    // after splitting and cannot cut the item.
    const QByteArray query = callback.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &piece : query.split('&')) {
        // Empty pieces, as in "a&&b" or after a trailing "&", are skipped.
        if (piece.isEmpty())
            continue;
        // The split is at the first "=" only: "a=b=c" gives the name "a" and the value "b=c".
        const qsizetype equals = piece.indexOf('=');
        if (equals < 0)
            items.append({decoded(piece), std::nullopt});
        else
            items.append({decoded(piece.first(equals)), decoded(piece.sliced(equals + 1))});
    }
    return items;
}

std::optional<QString> OAuthHandoff::queryItemValue(const QString &name, const QList<CallbackQueryItem> &items)
{
    for (const CallbackQueryItem &item : items) {
        // The first item with that name decides, even if it has no value: "state&state=x" gives no
        // state.
        if (item.first == name)
            return item.second;
    }
    return std::nullopt;
}

void OAuthHandoff::checkCallback(const QUrl &callback, const QString &expectedState)
{
    const QList<CallbackQueryItem> items = queryItems(callback);
    const std::optional<QString> state = queryItemValue(u"state"_s, items);
    // An empty state is refused even when an empty state is expected.
    if (!state || state->isEmpty() || *state != expectedState)
        throw SocialError::oauth(u"état de sécurité invalide"_s);
    const std::optional<QString> status = queryItemValue(u"status"_s, items);
    // A missing status counts as not "ok"; the error text is the callback's "message", or
    // "refusé".
    if (status != u"ok"_s)
        throw SocialError::oauth(queryItemValue(u"message"_s, items).value_or(u"refusé"_s));
}

QCoro::Task<QByteArray> OAuthHandoff::handleCallback(QUrl callback, QString expectedState, SupabaseClient &client) const
{
    checkCallback(callback, expectedState);
    SupabaseClient::FunctionCall call;
    call.function = m_function;
    call.action = u"claim"_s;
    call.body = QJsonDocument(QJsonObject{{u"state"_s, expectedState}}).toJson(QJsonDocument::Compact);
    // The claim may wait up to 120 seconds.
    call.timeout = std::chrono::seconds(120);
    // The claim is made before or without a backend sign-in: the state alone identifies it.
    call.authorized = false;
    // The body is returned undecoded; claimHandoff turns it into the record.
    co_return co_await client.functionRequest(std::move(call));
}

} // namespace vesko
