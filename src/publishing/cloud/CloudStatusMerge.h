#pragma once
// The backend's publishing states of the mirrored posts: the answer of the state pull, decoded, and its merge into
// the local variants. Decoding throws DecodingError for an answer that is not the envelope (not JSON, a required
// key missing, a wrong type anywhere); the merge never fails and runs in one stretch. Main thread only.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vesko {

class Post;

struct RemoteCloudVariant {
    QString platform;
    QString state;
    std::optional<QString> postId;
    std::optional<QString> permalink;
    std::optional<QString> error;
    std::optional<QString> publishedAt;
};

struct RemoteCloudPost {
    QString id;
    QString status;
    QList<RemoteCloudVariant> variants;
};

// {"posts": [...]}; an id listed twice keeps its first entry.
QList<RemoteCloudPost> decodeCloudStates(const QByteArray &body);

// A remote time stamp with or without fractional seconds; nothing when it is neither.
std::optional<QDateTime> parseCloudTimestamp(const QString &text);

// Merges the remote states into the posts that carry a cloud id, in order. A post the backend lists takes the
// states of its variants when the remote status is publishing, published, partial or failed, then its status is
// derived again. Whatever the statuses, a variant whose outcome is unknown here (or that the backend was sending)
// takes its job's state once the backend published it, is sending it or knows its failure. A post that is a draft
// here stays a draft: its networks take what the backend published or is sending, and its last error names what the
// backend kept of it.
// Once a listed post is due, its enabled variants still pending for a network its project has no account for,
// which the backend therefore never received, end failed. A
// scheduled post the backend does not list, mirrored more than 120 s before `now`, becomes a draft without mirror
// marks, unless `mayReset` refuses (a copy another user's backend may hold).
void mergeCloudStates(const QList<Post *> &posts, const QList<RemoteCloudPost> &remote, const QDateTime &now,
                      const std::function<bool(const Post &)> &mayReset = {});

} // namespace vesko
