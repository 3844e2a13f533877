#pragma once
// One connected account of a project on one platform. It holds the keyring account name of its token, never the
// token; whoever unlinks an account removes that keyring item.
#include "model/SocialPlatform.h"
#include "model/store/ModelObject.h"

#include <QUrl>

namespace vesko {

class Project;

class SocialAccount : public ModelObject {
    Q_GADGET
public:
    SocialAccount(SocialPlatform platform, const QString &displayName, const QString &externalID,
                  const QString &keychainTokenKey);
    static const EntityDescriptor &entityDescriptor();

    QString platformRaw() const { return textValue(PlatformRaw); }
    void setPlatformRaw(const QString &v) { setValue(PlatformRaw, v); }
    // Facebook for any raw text that is no platform.
    SocialPlatform platform() const
    {
        return SocialPlatforms::fromRaw(platformRaw()).value_or(SocialPlatform::facebook);
    }
    QString displayName() const { return textValue(DisplayName); }
    void setDisplayName(const QString &v) { setValue(DisplayName, v); }
    QString externalID() const { return textValue(ExternalID); }
    void setExternalID(const QString &v) { setValue(ExternalID, v); }
    std::optional<QUrl> avatarURL() const;
    void setAvatarURL(const std::optional<QUrl> &v);
    QDateTime connectedAt() const { return dateTimeValue(ConnectedAt); }
    QString keychainTokenKey() const { return textValue(KeychainTokenKey); }
    void setKeychainTokenKey(const QString &v) { setValue(KeychainTokenKey, v); }
    std::optional<QString> linkedPageID() const { return optionalText(LinkedPageID); }
    void setLinkedPageID(const std::optional<QString> &v) { setOptional(LinkedPageID, v); }
    std::optional<QDateTime> cloudSyncedAt() const { return optionalDateTime(CloudSyncedAt); }
    void setCloudSyncedAt(const std::optional<QDateTime> &v) { setOptional(CloudSyncedAt, v); }

    Project *project() const;
    void setProject(Project *project);

    // Positions of the values and relationships in entityDescriptor(), in its order.
    enum Field {
        PlatformRaw,
        DisplayName,
        ExternalID,
        AvatarURL,
        ConnectedAt,
        KeychainTokenKey,
        LinkedPageID,
        CloudSyncedAt
    };
    Q_ENUM(Field)
    enum Relation { ProjectRelation };
    Q_ENUM(Relation)

private:
    struct Blank {};
    explicit SocialAccount(Blank);
};

} // namespace vesko
