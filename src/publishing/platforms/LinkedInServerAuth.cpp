/*
 * Decodes the backend's claim reply into a LinkedInHandoff: the token data, the member, and each
 * organization in reply order. Both OAuth steps are delegated to an OAuthHandoff bound to the
 * "linkedin-oauth" function name. start() comes first, and its state is later passed to
 * handleCallback() as `expectedState`.
 */
#include "publishing/platforms/LinkedInServerAuth.h"

#include "publishing/platforms/JsonFields.h"

using namespace Qt::StringLiterals;

namespace vesko {

LinkedInOrganization LinkedInOrganization::fromJson(const JsonFields &fields)
{
    // id and name are read with text(); the logo is read with optionalText().
    return {fields.text(u"id"_s), fields.text(u"name"_s), fields.optionalText(u"logoUrl"_s)};
}

LinkedInHandoff LinkedInHandoff::fromJson(const QByteArray &body)
{
    const JsonFields fields = JsonFields::parse(body);
    LinkedInHandoff handoff;
    handoff.accessToken = fields.text(u"accessToken"_s);
    handoff.expiresIn = fields.integer(u"expiresIn"_s);
    handoff.refreshToken = fields.optionalText(u"refreshToken"_s);
    const JsonFields member = fields.object(u"member"_s);
    // The member's picture is optional, like an organization's logo.
    handoff.member = {member.text(u"id"_s), member.text(u"name"_s), member.optionalText(u"pictureUrl"_s)};
    for (const JsonFields &organization : fields.objects(u"organizations"_s))
        handoff.organizations.append(LinkedInOrganization::fromJson(organization));
    return handoff;
}

HandoffStart LinkedInServerAuth::start(const SupabaseClient &client, const SecureRandom &random)
{
    return OAuthHandoff(function).start(client, random);
}

QCoro::Task<LinkedInHandoff> LinkedInServerAuth::handleCallback(QUrl callback, QString expectedState,
                                                                SupabaseClient &client)
{
    // The claimed body is decoded by LinkedInHandoff::fromJson().
    return claimHandoff<LinkedInHandoff>(OAuthHandoff(function), std::move(callback), std::move(expectedState), client);
}

} // namespace vesko
