#pragma once
// What the cloud mirror sends and compares, as pure functions of the models: the change fingerprint of a post,
// the post payload and its withdrawal body, the connection record and its removal body, and the project-sync body.
// Nothing here sends, saves or throws; main thread only (they read model objects).
#include "model/SocialPlatform.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace vesko {

class Post;
class PostMedia;
class PostVariant;
class Project;
class SocialAccount;

namespace CloudFormat {
// JSON keys and values shared with the backend's functions.
inline const QString idKey = QStringLiteral("id");
inline const QString platformKey = QStringLiteral("platform");
inline const QString externalIdKey = QStringLiteral("externalId");
} // namespace CloudFormat

// The keyed 64-bit hash of a text's UTF-8 bytes, drawn anew at every start; tests may set the 16-byte key.
qint64 cloudTextHash(const QString &text);
void setCloudHashKey(const QByteArray &key);

// "E|T|V|M|A": the date in whole seconds (cut toward zero, "0" without a date), the title's hash, every variant
// sorted by raw platform, every medium's kind and size, and the project's accounts sorted. The body is not part of it.
QString makeCloudFingerprint(const Post &post);

// The enabled variants whose platform the cloud publishes, in relationship order.
QList<PostVariant *> cloudVariants(const Post &post);

// One media entry of the post payload: the medium's public address, "image/jpeg" or a video's type, and its kind.
QJsonObject cloudMediaEntry(const PostMedia &medium);

// The post payload: "id", "title", "scheduledAt" (now when the post has none), the entries of the given variants
// that have an account of their platform in the post's project, and the given media entries.
QJsonObject cloudPostPayload(const Post &post, const QList<PostVariant *> &variants, const QJsonArray &media,
                             const QDateTime &now);
QByteArray cloudPostBody(const QJsonObject &payload);
// {"id": cloudID}, with "ifUnstarted": true when the backend is to keep the post whole if it began it.
QByteArray cloudWithdrawBody(const QString &cloudID, bool ifUnstarted = false);

// The connection record sent to register an account with its token.
QByteArray connectionRecordBody(const SocialAccount &account, const QString &token);
// {"platform", "externalId"}
QByteArray connectionRemovalBody(SocialPlatform platform, const QString &externalID);

// The two-letter region of the system locale, "FR" when it has none.
QString currentMarketRegion();
// {"projects": [...]} in the given order, keys sorted, compact: the same content always gives the same bytes.
QByteArray projectSyncBody(const QList<Project *> &projects, const QString &region);

} // namespace vesko
