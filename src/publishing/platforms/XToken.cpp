/*
 * Turns an X account's tokens into compact JSON and back, and reads or writes that JSON as one
 * secret-store item per account. load() catches every read failure and reports it as an outcome in
 * XTokenLookup. save() lets the store's errors through.
 */
#include "publishing/platforms/XToken.h"

#include "backend/DecodingError.h"
#include "model/SecretStore.h"
#include "publishing/platforms/JsonFields.h"
#include "publishing/platforms/TokenDates.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vesko {

QByteArray XToken::toJson() const
{
    QJsonObject object{{u"accessToken"_s, accessToken}, {u"expiresAt"_s, referenceSeconds(expiresAt)}};
    // An absent refresh token leaves the key out rather than writing null, so fromJson reads it
    // back through optionalText as missing.
    if (refreshToken)
        object.insert(u"refreshToken"_s, *refreshToken);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<XToken> XToken::fromJson(const QByteArray &json)
{
    try {
        const JsonFields fields = JsonFields::parse(json);
        XToken token;
        token.accessToken = fields.text(u"accessToken"_s);
        token.refreshToken = fields.optionalText(u"refreshToken"_s);
        token.expiresAt = fromReferenceSeconds(fields.number(u"expiresAt"_s));
        return token;
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

XTokenLookup XToken::load(const SecretStore &store, const QString &account)
{
    XTokenLookup lookup;
    std::optional<QString> text;
    try {
        text = store.read(account);
    } catch (const KeychainError &error) {
        lookup.outcome = XTokenLookup::Outcome::keyringUnavailable;
        lookup.keyringError = error;
        return lookup;
    } catch (const std::exception &) {
        lookup.outcome = XTokenLookup::Outcome::keyringUnavailable;
        lookup.keyringError = KeychainError(-1);
        return lookup;
    }
    if (!text)
        return lookup;
    lookup.token = fromJson(text->toUtf8());
    // Text that does not parse leaves outcome at its default, absent, with no token, just like a
    // missing item.
    if (lookup.token)
        lookup.outcome = XTokenLookup::Outcome::found;
    return lookup;
}

void XToken::save(SecretStore &store, const XToken &token, const QString &account)
{
    store.save(QString::fromUtf8(token.toJson()), account);
}

QString XToken::toString() const
{
    return u"XToken(expires %1, %2 refresh token)"_s.arg(expiresAt.toUTC().toString(Qt::ISODateWithMs),
                                                         refreshToken ? u"with"_s : u"no"_s);
}

} // namespace vesko
