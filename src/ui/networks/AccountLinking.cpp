/*
 * The plan builders turn each platform's hand-off into keyring items named from a fixed prefix
 * plus the platform's identifier, and account records pointing at them. link() carries a plan out
 * in three passes: keyring writes, with items that are new to the keyring removed on failure;
 * replacement of the project's account for each record's platform; then one save. Only link()
 * writes to the store or the keyring.
 */
#include "ui/networks/AccountLinking.h"

#include "model/KeychainError.h"
#include "model/Project.h"
#include "model/SecretStore.h"
#include "model/SocialAccount.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/platforms/XToken.h"

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Joined to an organisation's id to match the author URN in linkedInPlan.
const QString kOrganizationURN = u"urn:li:organization:"_s;
const QString kPersonURN = u"urn:li:person:"_s;

// Takes back the items this attempt added (absent before it) that no account of the store names.
void removeAddedItems(const QStringList &added, const ModelContext &context, SecretStore &secrets)
{
    // Fetched once: an added item is kept when any fetched account, of whatever project, still
    // names it.
    const QList<SocialAccount *> accounts = context.fetch<SocialAccount>();
    for (const QString &key : added) {
        const bool named = std::any_of(accounts.begin(), accounts.end(),
                                       [&key](const SocialAccount *a) { return a->keychainTokenKey() == key; });
        if (!named)
            (void)secrets.remove(key);
    }
}

} // namespace

std::optional<QUrl> AccountLinking::remoteAddress(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString AccountLinking::metaPageKey(const QString &pageID)
{
    return u"social.meta.page."_s + pageID;
}

QString AccountLinking::linkedInKey(const QString &memberID)
{
    return u"social.linkedin."_s + memberID;
}

QString AccountLinking::xKey(const QString &userID)
{
    return u"social.x."_s + userID;
}

QString AccountLinking::tiktokKey(const QString &openID)
{
    return u"social.tiktok."_s + openID;
}

LinkPlan AccountLinking::metaPlan(const MetaHandoff &handoff, const std::optional<QString> &chosenPage,
                                  const std::optional<QString> &chosenInstagram)
{
    LinkPlan plan;
    for (const MetaPage &page : handoff.pages) {
        // An optional compared with a QString is unequal when it holds none, so a none choice
        // selects no Page.
        const bool pageChosen = page.id == chosenPage;
        const bool instagramChosen = page.instagram && page.instagram->id == chosenInstagram;
        if (!pageChosen && !instagramChosen)
            continue;
        // One token per Page even when its Facebook and Instagram accounts are both chosen: both
        // records share this key.
        const QString key = metaPageKey(page.id);
        plan.tokens.append({key, page.accessToken});
        if (pageChosen)
            plan.accounts.append(
                {SocialPlatform::facebook, page.name, page.id, key, remoteAddress(page.pictureURL), page.id});
        if (instagramChosen) {
            const MetaPage::Instagram &account = *page.instagram;
            // Without a username, the Instagram id is written after the @.
            plan.accounts.append({SocialPlatform::instagram, u"@"_s + account.username.value_or(account.id), account.id,
                                  key, remoteAddress(account.profilePictureURL), page.id});
        }
    }
    return plan;
}

LinkPlan AccountLinking::linkedInPlan(const LinkedInHandoff &handoff, const QString &authorURN)
{
    // A person URN, or one matching no organisation, leaves this null and the member's own profile
    // is linked.
    const LinkedInOrganization *organization = nullptr;
    for (const LinkedInOrganization &candidate : handoff.organizations) {
        if (kOrganizationURN + candidate.id == authorURN) {
            organization = &candidate;
            break;
        }
    }
    // The key follows the member even when posting as an organisation, so all of one member's
    // authors share one keyring item.
    const QString key = linkedInKey(handoff.member.id);
    std::optional<QUrl> avatar = organization ? remoteAddress(organization->logoUrl) : std::nullopt;
    // An organisation with no logo falls back to the member's picture; one whose logo is present
    // but not http(s) gets no avatar.
    if (!organization || !organization->logoUrl)
        avatar = remoteAddress(handoff.member.pictureUrl);
    LinkPlan plan;
    plan.tokens.append({key, handoff.accessToken});
    plan.accounts.append({SocialPlatform::linkedin, organization ? organization->name : handoff.member.name, authorURN,
                          key, avatar, std::nullopt});
    return plan;
}

LinkPlan AccountLinking::xPlan(const XServerAuth::Handoff &handoff, const QDateTime &now)
{
    // expiresIn is in seconds: 7200 gives now plus 7,200,000 ms.
    const XToken token{handoff.accessToken, handoff.refreshToken, now.addMSecs(qint64(handoff.expiresIn * 1000.0))};
    const QString key = xKey(handoff.user.id);
    LinkPlan plan;
    // The keyring item holds the whole token record as JSON, not just the access token.
    plan.tokens.append({key, QString::fromUtf8(token.toJson())});
    plan.accounts.append({SocialPlatform::x, u"@"_s + handoff.user.username, handoff.user.id, key,
                          remoteAddress(handoff.user.profileImageUrl), std::nullopt});
    return plan;
}

LinkPlan AccountLinking::tiktokPlan(const TikTokServerAuth::Handoff &handoff, const QDateTime &now)
{
    const QString key = tiktokKey(handoff.openId);
    // "@username" when a username is present, else the display name without "@".
    const QString name = handoff.user.username ? u"@"_s + *handoff.user.username : handoff.user.displayName;
    LinkPlan plan;
    plan.tokens.append({key, TikTokServerAuth::tokenRecord(handoff, now)});
    plan.accounts.append(
        {SocialPlatform::tiktok, name, handoff.openId, key, remoteAddress(handoff.user.avatarUrl), std::nullopt});
    return plan;
}

LinkOutcome AccountLinking::link(const LinkPlan &plan, const PersistentIdentifier &projectID, ModelContext &context,
                                 SecretStore &secrets)
{
    LinkOutcome outcome;
    Project *project = context.model<Project>(projectID);
    // Checked before any keyring write, so a vanished project leaves the keyring untouched.
    if (!project || project->isDeleted()) {
        outcome.error = projectGone;
        return outcome;
    }
    // Nothing is written and no error is set, so succeeded() is false with no banner.
    if (plan.accounts.isEmpty())
        return outcome;

    QStringList added;
    for (const TokenItem &token : plan.tokens) {
        try {
            // Only keys with no item before this write count as added; items that already existed
            // keep the value written over them.
            if (!secrets.read(token.key))
                added.append(token.key);
            secrets.save(token.value, token.key);
        } catch (const KeychainError &e) {
            // Items this attempt created are taken back unless an account already names them; the
            // records are not touched yet.
            removeAddedItems(added, context, secrets);
            outcome.error = e.message();
            return outcome;
        }
    }

    QList<SocialAccount *> inserted;
    for (const AccountRecord &record : plan.accounts) {
        // Every account of the record's platform goes, so the project ends with one per platform;
        // in a Meta plan the Facebook record does not remove the Instagram one.
        for (SocialAccount *existing : project->accounts()) {
            if (existing->platform() == record.platform)
                context.deleteObject(existing);
        }
        auto account = std::make_unique<SocialAccount>(record.platform, record.displayName, record.externalID,
                                                       record.keychainTokenKey);
        account->setAvatarURL(record.avatarURL);
        account->setLinkedPageID(record.linkedPageID);
        SocialAccount *raw = context.insert(std::move(account));
        raw->setProject(project);
        inserted.append(raw);
    }
    // An inserted account may be deleted again by a later record of the same platform; linked
    // keeps only the ones still alive.
    for (const SocialAccount *account : inserted) {
        if (!account->isDeleted())
            outcome.linked.append(account->persistentModelID());
    }
    // A failed save keeps the linked ids beside the error, so succeeded() can be true while a
    // banner shows.
    try {
        context.save();
    } catch (const Error &e) {
        outcome.error = saveFailedPrefix + e.message();
    }
    return outcome;
}

} // namespace vesko
