#pragma once
// The statuses of a user's cloud posts as the desktop pulls them, written straight as JSON bytes (a thousand posts
// would otherwise make a tree of tens of thousands of QJsonValues): {"posts": [{"id", "last_error", "status",
// "variants": [{"error", "permalink", "platform", "postId", "publishedAt", "state"}]}]}, posts by date, each post's
// variants by platform, byte for byte what QJsonDocument's compact form gives for the same values.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace vesko {

class Database;
class SqliteReader;

class CloudPullWriter {
public:
    struct Job {
        QByteArrayView postId;
        QByteArrayView platform;
        QByteArrayView state;
        std::optional<QByteArrayView> platformPostId;
        std::optional<QByteArrayView> permalink;
        std::optional<QByteArrayView> error;
        std::optional<qint64> publishedAt; // milliseconds since the epoch
    };

    // Every job first, ordered by post and platform; then every post id, in the answer's order.
    void addJob(const Job &job);
    void addPost(QByteArrayView id);
    // The whole answer; the writer is spent.
    QByteArray finish();

private:
    // A post's variants are one range of m_variants (its jobs come together); the answer writes its status first.
    struct Jobs {
        qsizetype from = 0;
        qsizetype to = 0;
        int processing = 0;
        int pending = 0;
        int published = 0;
        int failed = 0;
        std::optional<QByteArray> lastError;
    };

    QByteArray m_variants;
    QHash<QByteArray, Jobs> m_jobs;
    QByteArray m_currentPost;
    Jobs *m_current = nullptr;
    QByteArray m_out = QByteArrayLiteral("{\"posts\":[");
    bool m_firstPost = true;
};

// The pull's answer through SQLite's own interface; throws DatabaseError.
QByteArray cloudPullJson(SqliteReader &reader, const QString &userId);
// The same through the server's database, on any driver; throws DatabaseError.
QByteArray cloudPullJson(Database &db, const QString &userId);

} // namespace vesko
