/*
 * Turns the JSON that the "meta-oauth" claim returns into a MetaHandoff: the authorising user and
 * each managed Page, with its Page token and an optional linked Instagram account. start and
 * handleCallback only hand the function's name to OAuthHandoff, so a callback is checked and
 * claimed before any JSON is decoded.
 */
#include "publishing/platforms/MetaServerAuth.h"

#include "publishing/platforms/JsonFields.h"

using namespace Qt::StringLiterals;

namespace vesko {

MetaPage MetaPage::fromJson(const JsonFields &fields)
{
    MetaPage page;
    page.id = fields.text(u"id"_s);
    page.name = fields.text(u"name"_s);
    page.accessToken = fields.text(u"access_token"_s);
    page.pictureURL = fields.optionalText(u"picture_url"_s);
    // The Instagram part is built only when the Page object has an "instagram" member, and then
    // its "id" is required.
    if (const std::optional<JsonFields> instagram = fields.optionalObject(u"instagram"_s)) {
        page.instagram = Instagram{instagram->text(u"id"_s), instagram->optionalText(u"username"_s),
                                   instagram->optionalText(u"profile_picture_url"_s)};
    }
    return page;
}

// The body is parsed once; "user" must be an object with "id" and "name".
MetaHandoff MetaHandoff::fromJson(const QByteArray &body)
{
    const JsonFields fields = JsonFields::parse(body);
    const JsonFields user = fields.object(u"user"_s);
    MetaHandoff handoff;
    handoff.user = {user.text(u"id"_s), user.text(u"name"_s)};
    // Pages keep the reply's order, and each one goes through MetaPage::fromJson.
    for (const JsonFields &page : fields.objects(u"pages"_s))
        handoff.pages.append(MetaPage::fromJson(page));
    return handoff;
}

HandoffStart MetaServerAuth::start(const SupabaseClient &client, const SecureRandom &random)
{
    return OAuthHandoff(function).start(client, random);
}

QCoro::Task<MetaHandoff> MetaServerAuth::handleCallback(QUrl callback, QString expectedState, SupabaseClient &client)
{
    return claimHandoff<MetaHandoff>(OAuthHandoff(function), std::move(callback), std::move(expectedState), client);
}

} // namespace vesko
