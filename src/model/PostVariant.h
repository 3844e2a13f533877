#pragma once
// The text of one post for one platform, whether it goes out there, and what happened when it was published.
#include "model/PostStatus.h"
#include "model/SocialPlatform.h"
#include "model/store/ModelObject.h"

namespace vesko {

class Post;

class PostVariant : public ModelObject {
    Q_GADGET
public:
    PostVariant(SocialPlatform platform, const QString &text, bool isEnabled);
    static const EntityDescriptor &entityDescriptor();

    QString platformRaw() const { return textValue(PlatformRaw); }
    void setPlatformRaw(const QString &v) { setValue(PlatformRaw, v); }
    // Facebook for any raw text that is no platform.
    SocialPlatform platform() const
    {
        return SocialPlatforms::fromRaw(platformRaw()).value_or(SocialPlatform::facebook);
    }
    QString text() const { return textValue(Text); }
    void setText(const QString &v) { setValue(Text, v); }
    bool isEnabled() const { return boolValue(IsEnabled); }
    void setIsEnabled(bool v) { setValue(IsEnabled, v); }
    QString publishStateRaw() const { return textValue(PublishStateRaw); }
    void setPublishStateRaw(const QString &v) { setValue(PublishStateRaw, v); }
    // Pending for any raw text that is no state.
    PublishState publishState() const { return publishStateFromRaw(publishStateRaw()).value_or(PublishState::pending); }
    std::optional<QString> externalID() const { return optionalText(ExternalID); }
    void setExternalID(const std::optional<QString> &v) { setOptional(ExternalID, v); }
    std::optional<QString> permalink() const { return optionalText(Permalink); }
    void setPermalink(const std::optional<QString> &v) { setOptional(Permalink, v); }
    std::optional<QString> errorMessage() const { return optionalText(ErrorMessage); }
    void setErrorMessage(const std::optional<QString> &v) { setOptional(ErrorMessage, v); }
    std::optional<QDateTime> publishedAt() const { return optionalDateTime(PublishedAt); }
    void setPublishedAt(const std::optional<QDateTime> &v) { setOptional(PublishedAt, v); }
    // Set with the "failed" state when the request that creates the post got no clear answer: the post may be
    // live, and only the user says whether it went out. Meaningless in any other state (an older version may
    // have moved the state on without clearing it).
    bool isOutcomeUnknown() const { return boolValue(OutcomeUnknown); }
    void setIsOutcomeUnknown(bool v) { setValue(OutcomeUnknown, v); }

    Post *post() const;
    void setPost(Post *post);

    // Positions of the values and relationships in entityDescriptor(), in its order.
    enum Field {
        PlatformRaw,
        Text,
        IsEnabled,
        PublishStateRaw,
        ExternalID,
        Permalink,
        ErrorMessage,
        PublishedAt,
        OutcomeUnknown
    };
    Q_ENUM(Field)
    enum Relation { PostRelation };
    Q_ENUM(Relation)

private:
    struct Blank {};
    explicit PostVariant(Blank);
};

} // namespace vesko
