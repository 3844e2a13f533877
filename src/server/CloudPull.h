#pragma once
// The statuses of a user's cloud posts as the desktop pulls them, written straight as JSON bytes (a thousand posts
// would otherwise make a tree of tens of thousands of QJsonValues): {"posts": [{"id", "last_error", "status",
// "variants": [{"error", "permalink", "platform", "postId", "publishedAt", "state"}]}]}, posts by date, each post's
// variants by platform, byte for byte what QJsonDocument's compact form gives for the same values.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "server/HttpServer.h"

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
    // The whole answer as pieces of the writer's own buffers, about one a post, sent without joining them; the
    // writer is spent.
    PiecedBody finishPieces();
    // The whole answer in one; the writer is spent.
    QByteArray finish() { return finishPieces().joined(); }

private:
    // A run of one post's jobs, written out whole in m_posts once its last job is in: `,{"id":…,"last_error":…,
    // "status":…,"variants":[…]}` at [from, to), its variants at [variantsFrom, variantsTo). A post's jobs come
    // together, so each post has one run; should they not, its runs are joined in the order they came.
    struct Run {
        quint64 key = 0;      // the id's first eight bytes, most significant first: most comparisons end there
        qsizetype idFrom = 0; // the post's id in m_ids
        qsizetype idSize = 0;
        qsizetype from = 0;
        qsizetype to = 0;
        qsizetype variantsFrom = 0;
        qsizetype variantsTo = 0;
        int processing = 0;
        int pending = 0;
        int published = 0;
        int failed = 0;
        qsizetype errorFrom = -1; // the run's last error as written in its variants, if any
        qsizetype errorTo = -1;
    };
    QByteArrayView idOf(const Run &run) const { return QByteArrayView(m_ids).sliced(run.idFrom, run.idSize); }
    // Writes the run being read out to m_posts.
    void endRun();
    // Sorts the runs by post id (keeping each post's runs in order) once every job is in.
    void indexRuns();
    // Puts the post its run wrote next in the answer, after what m_extra holds before it.
    void addRun(const Run &run, bool first);

    QByteArray m_ids;
    std::vector<Run> m_runs;
    bool m_running = false;
    QByteArray m_runVariants; // the variants of the run being read
    QByteArray m_posts;
    bool m_indexed = false;
    // What the runs do not hold: the answer's two ends, posts without jobs, posts whose jobs came apart.
    QByteArray m_extra = QByteArrayLiteral("{\"posts\":[");
    struct Piece {
        bool posts = false;
        qsizetype from = 0;
        qsizetype to = 0;
    };
    std::vector<Piece> m_pieces;
    qsizetype m_extraFrom = 0; // where the piece of m_extra being written starts
    bool m_firstPost = true;
};

// The pull's answer through SQLite's own interface; throws DatabaseError.
QByteArray cloudPullJson(SqliteReader &reader, const QString &userId);
// The same in the pieces the server sends.
PiecedBody cloudPullPieces(SqliteReader &reader, const QString &userId);
// The same through the server's database, on any driver; throws DatabaseError.
QByteArray cloudPullJson(Database &db, const QString &userId);

} // namespace vesko
