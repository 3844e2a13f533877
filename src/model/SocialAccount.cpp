/*
 * Describes how a connected account is stored and builds new ones stamped with a UTC connection
 * time. The avatar address is kept as text and turned into a QUrl and back at its accessors. The
 * project link goes through the one to-one relation, whose inverse is the project's "accounts"
 * list.
 */
#include "model/SocialAccount.h"

#include "model/Project.h"

using namespace Qt::StringLiterals;

namespace vesko {

const EntityDescriptor &SocialAccount::entityDescriptor()
{
    // No value has a store default, so every value comes from the constructor, the setters or the
    // stored record.
    static const EntityDescriptor descriptor{
        u"SocialAccount"_s,
        {
            {u"platformRaw"_s, FieldType::text},
            {u"displayName"_s, FieldType::text},
            {u"externalID"_s, FieldType::text},
            {u"avatarURL"_s, FieldType::optionalText},
            {u"connectedAt"_s, FieldType::dateTime},
            {u"keychainTokenKey"_s, FieldType::text},
            {u"linkedPageID"_s, FieldType::optionalText},
            {u"cloudSyncedAt"_s, FieldType::optionalDateTime},
        },
        {
            {.name = u"project"_s,
             .targetEntity = u"Project"_s,
             .kind = RelationKind::toOne,
             .inverse = u"accounts"_s,
             .holdsColumn = true},
        },
        [] { return std::unique_ptr<ModelObject>(new SocialAccount(Blank{})); },
    };
    return descriptor;
}

// The factory's instance, built for loading, whose values come from the store.
SocialAccount::SocialAccount(Blank)
    : ModelObject(entityDescriptor(), ForLoading{})
{
}

SocialAccount::SocialAccount(SocialPlatform platform, const QString &displayName, const QString &externalID,
                             const QString &keychainTokenKey)
    : ModelObject(entityDescriptor())
{
    setValue(PlatformRaw, rawValue(platform));
    setValue(DisplayName, displayName);
    setValue(ExternalID, externalID);
    // Set only here; the header has no setter, so it stays the creation time.
    setValue(ConnectedAt, QDateTime::currentDateTimeUtc());
    setValue(KeychainTokenKey, keychainTokenKey);
}

std::optional<QUrl> SocialAccount::avatarURL() const
{
    const auto text = optionalText(AvatarURL);
    // QUrl parses tolerantly, so a malformed text gives an invalid QUrl, not nothing; only a
    // missing value gives nothing.
    return text ? std::optional<QUrl>(QUrl(*text)) : std::nullopt;
}

void SocialAccount::setAvatarURL(const std::optional<QUrl> &v)
{
    // Stores the URL's string form; no URL clears the value.
    setOptional(AvatarURL, v ? std::optional<QString>(v->toString()) : std::nullopt);
}

Project *SocialAccount::project() const
{
    // The cast relies on the relation's target entity being "Project".
    return static_cast<Project *>(toOne(ProjectRelation));
}
void SocialAccount::setProject(Project *project)
{
    setToOne(ProjectRelation, project);
}

} // namespace vesko
