#pragma once
// One planned publication of a project: title, common text, optional publication time, status, one variant per
// platform and its media. Deleting a post deletes its variants and media.
#include "model/PostStatus.h"
#include "model/store/ModelObject.h"

#include <optional>

namespace vesko {

class PostMedia;
class PostVariant;
class Project;

class Post : public ModelObject {
    Q_GADGET
public:
    Post(const QString &title, const QString &body, std::optional<QDateTime> scheduledAt, PostStatus status);
    static const EntityDescriptor &entityDescriptor();

    QString title() const { return textValue(Title); }
    void setTitle(const QString &v) { setValue(Title, v); }
    QString body() const { return textValue(Body); }
    void setBody(const QString &v) { setValue(Body, v); }
    // A post without a date never comes due.
    std::optional<QDateTime> scheduledAt() const { return optionalDateTime(ScheduledAt); }
    void setScheduledAt(const std::optional<QDateTime> &v) { setOptional(ScheduledAt, v); }
    // Whether the scheduler sends the post by this moment, its status aside: its date has come and it is no
    // assistant's proposal. Read in place, date first: the scheduler asks it of every scheduled post each pass, and
    // most of them lie ahead.
    bool isDueBy(const QDateTime &moment) const { return dateTimeAtOrBefore(ScheduledAt, moment) && !isProposal(); }
    QDateTime createdAt() const { return dateTimeValue(CreatedAt); }
    const QString &statusRaw() const { return textValue(StatusRaw); }
    void setStatusRaw(const QString &v) { setValue(StatusRaw, v); }
    // Draft for any raw text that is no status, letter case included.
    PostStatus status() const { return postStatusFromRaw(statusRaw()).value_or(PostStatus::draft); }
    void setStatus(PostStatus s) { setValue(StatusRaw, rawValue(s)); }
    QByteArrayList mediaBookmarks() const { return bytesListValue(MediaBookmarks); }
    std::optional<QString> lastError() const { return optionalText(LastError); }
    void setLastError(const std::optional<QString> &v) { setOptional(LastError, v); }
    std::optional<QString> cloudID() const { return optionalText(CloudID); }
    void setCloudID(const std::optional<QString> &v) { setOptional(CloudID, v); }
    std::optional<QString> cloudFingerprint() const { return optionalText(CloudFingerprint); }
    void setCloudFingerprint(const std::optional<QString> &v) { setOptional(CloudFingerprint, v); }
    std::optional<QDateTime> cloudSyncedAt() const { return optionalDateTime(CloudSyncedAt); }
    void setCloudSyncedAt(const std::optional<QDateTime> &v) { setOptional(CloudSyncedAt, v); }
    bool isProposal() const { return boolValue(IsProposal); }
    void setIsProposal(bool v) { setValue(IsProposal, v); }
    // The assistant's draft becomes the user's own post: a proposal that is scheduled or published is no longer
    // deleted when the conversation is reset. Every path that schedules or publishes a post calls it (detail sheet,
    // composer, scheduler); harmless on a post that was never a proposal.
    void acceptProposal() { setIsProposal(false); }
    // Set while the application itself sends the post (saved before the first request leaves); a post that still
    // carries it at start-up was interrupted by a quit or a crash.
    std::optional<QDateTime> publishingSince() const { return optionalDateTime(PublishingSince); }
    void setPublishingSince(const std::optional<QDateTime> &v) { setOptional(PublishingSince, v); }

    Project *project() const;
    void setProject(Project *project);
    QList<PostVariant *> variants() const;
    void setVariants(const QList<PostVariant *> &variants);
    QList<PostMedia *> media() const;
    void setMedia(const QList<PostMedia *> &media);
    void addMedia(PostMedia *medium);

    // Positions of the values and relationships in entityDescriptor(), in its order.
    enum Field {
        Title,
        Body,
        ScheduledAt,
        CreatedAt,
        StatusRaw,
        MediaBookmarks,
        LastError,
        CloudID,
        CloudFingerprint,
        CloudSyncedAt,
        IsProposal,
        PublishingSince
    };
    Q_ENUM(Field)
    enum Relation { ProjectRelation, Variants, Media };
    Q_ENUM(Relation)

private:
    struct Blank {};
    explicit Post(Blank);
};

} // namespace vesko
