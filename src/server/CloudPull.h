#pragma once
// The statuses of a user's cloud posts as the desktop pulls them, written straight as JSON bytes (a thousand posts
// would otherwise make a tree of tens of thousands of QJsonValues): {"posts": [{"id", "last_error", "status",
// "variants": [{"error", "permalink", "platform", "postId", "publishedAt", "state"}]}]}, posts by date, each post's
// variants by platform, byte for byte what QJsonDocument's compact form gives for the same values.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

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
    // A run of one post's jobs, its variants written in a row in m_variants. A post's jobs come together, so each
    // post has one run; should they not, its runs are joined in the order they came.
    struct Run {
        qsizetype idFrom = 0; // the post's id in m_ids
        qsizetype idSize = 0;
        qsizetype from = 0; // its variants in m_variants
        qsizetype to = 0;
        int processing = 0;
        int pending = 0;
        int published = 0;
        int failed = 0;
        qsizetype errorFrom = -1; // the last error of the run as written in its variants, if any
        qsizetype errorTo = -1;
    };
    QByteArrayView idOf(const Run &run) const { return QByteArrayView(m_ids).sliced(run.idFrom, run.idSize); }
    // Sorts the runs by post id (keeping each post's runs in order) once every job is in.
    void indexRuns();

    QByteArray m_ids;
    QByteArray m_variants;
    std::vector<Run> m_runs;
    bool m_indexed = false;
    QByteArray m_out = QByteArrayLiteral("{\"posts\":[");
    bool m_firstPost = true;
};

// The pull's answer through SQLite's own interface; throws DatabaseError.
QByteArray cloudPullJson(SqliteReader &reader, const QString &userId);
// The same through the server's database, on any driver; throws DatabaseError.
QByteArray cloudPullJson(Database &db, const QString &userId);

} // namespace vesko
