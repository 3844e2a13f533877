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
    // The whole answer, in one buffer (the socket takes one piece faster than a thousand); the writer is spent.
    QByteArray finish();

private:
    // A run of one post's jobs: its variants, written in m_posts as its jobs come, at [variantsFrom, variantsTo),
    // and once its last job is in, the post's head `{"id":…,"last_error":…,"status":…,"variants":[` in m_heads at
    // [headFrom, headTo); the post is the two and `]}`. A post's jobs come together, so each post has one run;
    // should they not, its runs are joined in the order they came.
    struct Run {
        quint64 key = 0;      // the id's first eight bytes, most significant first: most comparisons end there
        qsizetype idFrom = 0; // the post's id in m_ids
        qsizetype idSize = 0;
        qsizetype headFrom = 0;
        qsizetype headTo = 0;
        qsizetype variantsFrom = 0;
        qsizetype variantsTo = 0;
        int processing = 0;
        int pending = 0;
        int published = 0;
        int failed = 0;
        qsizetype errorFrom = -1; // the run's last error as written in m_posts, if any
        qsizetype errorTo = -1;
    };
    QByteArrayView idOf(const Run &run) const { return QByteArrayView(m_ids).sliced(run.idFrom, run.idSize); }
    // Writes the head of the run being read.
    void endRun();
    // Sorts the runs by post id (keeping each post's runs in order) and indexes them by id, once every job is in.
    void indexRuns();
    // The runs of post `id`, in order.
    std::pair<const Run *, const Run *> runsOf(QByteArrayView id) const;
    // Puts the post its run wrote next in the answer, after what m_extra holds before it (and its comma).
    void addRun(const Run &run, bool first);

    QByteArray m_ids;
    std::vector<Run> m_runs;
    // Open addressing by the id's hash: 1 + the index of a post's first run, 0 where free.
    std::vector<quint32> m_runIndex;
    bool m_running = false;
    QByteArray m_posts;
    QByteArray m_heads;
    bool m_indexed = false;
    // What the runs do not hold: the answer's two ends, posts without jobs, posts whose jobs came apart.
    QByteArray m_extra = QByteArrayLiteral("{\"posts\":[");
    // The answer in order, joined by finish(): a run's post (after a comma when `from` is 1), or m_extra's bytes
    // [from, to).
    struct Piece {
        const Run *run = nullptr;
        qsizetype from = 0;
        qsizetype to = 0;
    };
    std::vector<Piece> m_pieces;
    qsizetype m_extraFrom = 0; // where the piece of m_extra being written starts
    bool m_firstPost = true;
};

// The pull's answer through SQLite's own interface; throws DatabaseError.
QByteArray cloudPullJson(SqliteReader &reader, const QString &userId);
// The same through the server's database, on any driver; throws DatabaseError.
QByteArray cloudPullJson(Database &db, const QString &userId);

} // namespace vesko
