/*
 * Decodes the "tiktok-oauth" claim into tokens, the user and optional creator limits, and turns
 * those tokens into a stored JSON record with absolute expiry times. start and handleCallback pass
 * the instance's client to OAuthHandoff under the function's name.
 */
#include "publishing/platforms/TikTokServerAuth.h"

#include "publishing/platforms/JsonFields.h"
#include "publishing/platforms/TokenDates.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko {

TikTokServerAuth::Handoff TikTokServerAuth::Handoff::fromJson(const QByteArray &body)
{
    const JsonFields fields = JsonFields::parse(body);
    Handoff handoff;
    handoff.accessToken = fields.text(u"accessToken"_s);
    handoff.refreshToken = fields.text(u"refreshToken"_s);
    // "expiresIn" is required, while the refresh token's lifetime may be missing.
    handoff.expiresIn = fields.number(u"expiresIn"_s);
    handoff.refreshExpiresIn = fields.optionalNumber(u"refreshExpiresIn"_s);
    handoff.openId = fields.text(u"openId"_s);
    const JsonFields user = fields.object(u"user"_s);
    handoff.user = {user.text(u"displayName"_s), user.optionalText(u"username"_s), user.optionalText(u"avatarUrl"_s)};
    // Creator settings exist only when the reply has a "creator" object; each of its members is
    // optional.
    if (const std::optional<JsonFields> creator = fields.optionalObject(u"creator"_s)) {
        handoff.creator = Creator{creator->optionalTexts(u"privacyLevelOptions"_s),
                                  creator->optionalInteger(u"maxVideoPostDurationSec"_s)};
    }
    return handoff;
}

HandoffStart TikTokServerAuth::start(const SecureRandom &random) const
{
    // The member client is used, so unlike MetaServerAuth no client is passed per call.
    return OAuthHandoff(function).start(client, random);
}

QCoro::Task<TikTokServerAuth::Handoff> TikTokServerAuth::handleCallback(QUrl callback, QString expectedState) const
{
    return claimHandoff<Handoff>(OAuthHandoff(function), std::move(callback), std::move(expectedState), client);
}

// The lifetimes become dates counted from `now`: with expiresIn 86400, expiresAt is one day after
// `now`.
QString TikTokServerAuth::tokenRecord(const Handoff &handoff, const QDateTime &now)
{
    QJsonObject record{
        {u"accessToken"_s, handoff.accessToken},
        {u"refreshToken"_s, handoff.refreshToken},
        {u"expiresAt"_s, internetDateTime(addSeconds(now, handoff.expiresIn))},
    };
    // Without a refresh lifetime, the record has no "refreshExpiresAt" key at all.
    if (handoff.refreshExpiresIn)
        record.insert(u"refreshExpiresAt"_s, internetDateTime(addSeconds(now, *handoff.refreshExpiresIn)));
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

} // namespace vesko
