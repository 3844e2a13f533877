#include "server/CloudPull.h"

#include "server/Database.h"
#include "server/JsonBytes.h"
#include "server/SqliteReaders.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string_view>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr char cloudPullJobsSql[] = "SELECT post_id, platform, state, platform_post_id, permalink, error, "
                                    "published_at FROM cloud_jobs WHERE user_id = ? ORDER BY post_id, platform";
constexpr char cloudPullPostsSql[] = "SELECT id FROM cloud_posts WHERE user_id = ? ORDER BY scheduled_at, id";

// The size of this thread's last answer, room reserved for the next one (a desktop pulls the same posts again and
// again); between a small answer's and a bound that keeps an idle thread from holding much.
constexpr qsizetype cloudPullDefaultSize = 4096;
constexpr qsizetype cloudPullLargestHint = 8 * 1024 * 1024;
thread_local qsizetype cloudPullSizeHint = cloudPullDefaultSize;

bool cloudPullSame(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

// Byte order, the one SQLite sorts texts in by default.
bool cloudPullBefore(QByteArrayView a, QByteArrayView b)
{
    return std::string_view(a.data(), size_t(a.size())) < std::string_view(b.data(), size_t(b.size()));
}

// A text's first eight bytes as a number that sorts as they do (missing bytes as zeros): two texts whose keys
// differ are in their keys' order; equal keys need the whole texts.
quint64 cloudPullKey(QByteArrayView text)
{
    uchar bytes[8] = {};
    std::memcpy(bytes, text.data(), size_t(std::min<qsizetype>(text.size(), 8)));
    return qFromBigEndian<quint64>(bytes);
}

template <std::size_t size>
char *cloudPullLiteral(char *out, const char (&text)[size])
{
    std::memcpy(out, text, size - 1);
    return out + size - 1;
}

char *cloudPullNullable(char *out, const std::optional<QByteArrayView> &text)
{
    return text ? writeJsonString(out, *text) : cloudPullLiteral(out, "null");
}

// A UTC instant as QDateTime::toString(Qt::ISODate) writes it ("2026-03-01T09:30:00Z", the milliseconds left out),
// quoted; by hand from 1970 to 9999, where it is the same.
char *cloudPullIsoDate(char *out, qint64 ms)
{
    constexpr qint64 msPerDay = 24 * 3600 * 1000;
    constexpr qint64 lastMs = 253402300799999; // 9999-12-31T23:59:59.999Z
    if (ms < 0 || ms > lastMs) {
        const QByteArray text = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate).toUtf8();
        return writeJsonString(out, text); // at most the same 20 characters (nothing past year 9999)
    }
    // Days since 1970 to a civil date (proleptic Gregorian calendar).
    const qint64 days = ms / msPerDay;
    const qint64 seconds = (ms % msPerDay) / 1000;
    const qint64 z = days + 719468;
    const qint64 era = z / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const auto digits = [&out](int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            out[i] = char('0' + value % 10);
        out += count;
    };
    *out++ = '"';
    digits(year, 4);
    *out++ = '-';
    digits(month, 2);
    *out++ = '-';
    digits(day, 2);
    *out++ = 'T';
    digits(int(seconds / 3600), 2);
    *out++ = ':';
    digits(int(seconds / 60 % 60), 2);
    *out++ = ':';
    digits(int(seconds % 60), 2);
    *out++ = 'Z';
    *out++ = '"';
    return out;
}

// The whole post's status from its jobs' states (skipped ones do not count).
QByteArrayView cloudPullStatus(int processing, int pending, int published, int failed)
{
    if (processing > 0)
        return "publishing";
    if (pending > 0 || (published == 0 && failed == 0))
        return "scheduled";
    if (failed == 0)
        return "published";
    return published == 0 ? QByteArrayView("failed") : QByteArrayView("partial");
}

// One of a reader's kept statements, run with the user's id; reset for its next use when it goes.
class CloudPullStatement {
public:
    CloudPullStatement(SqliteReader &reader, const char *sql, const QByteArray &userId)
        : m_db(reader.db())
        , m_statement(reader.statement(sql))
    {
        sqlite3_bind_text(m_statement, 1, userId.constData(), int(userId.size()), SQLITE_STATIC);
    }
    ~CloudPullStatement()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    CloudPullStatement(const CloudPullStatement &) = delete;
    CloudPullStatement &operator=(const CloudPullStatement &) = delete;

    bool next()
    {
        const int status = sqlite3_step(m_statement);
        if (status == SQLITE_ROW)
            return true;
        if (status != SQLITE_DONE)
            fail();
        return false;
    }
    QByteArrayView text(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QByteArrayView(data, sqlite3_column_bytes(m_statement, column));
    }
    // One call fewer than asking the column's type first: SQLite gives no text for NULL (nor when out of memory).
    std::optional<QByteArrayView> nullableText(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        if (!data) {
            if (sqlite3_errcode(m_db) == SQLITE_NOMEM)
                fail();
            return std::nullopt;
        }
        return QByteArrayView(data, sqlite3_column_bytes(m_statement, column));
    }
    std::optional<qint64> nullableInteger(int column) const
    {
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_int64(m_statement, column);
    }

private:
    [[noreturn]] void fail() const { throw DatabaseError(std::string("pull query failed: ") + sqlite3_errmsg(m_db)); }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement;
};

} // namespace

void CloudPullWriter::addJob(const Job &job)
{
    if (!m_running || !cloudPullSame(idOf(m_runs.back()), job.postId)) {
        if (m_running) {
            endRun();
        } else { // an answer about the size of the last one on this thread, without regrowing
            m_posts.reserve(cloudPullSizeHint);
            m_ids.reserve(cloudPullSizeHint / 8);
            m_runVariants.reserve(4096);
        }
        m_running = true;
        Run run;
        run.key = cloudPullKey(job.postId);
        run.idFrom = m_ids.size();
        run.idSize = job.postId.size();
        m_ids.append(job.postId);
        m_runs.push_back(run);
        m_runVariants.resize(0);
    }
    Run &run = m_runs.back();
    const auto bound = [](const std::optional<QByteArrayView> &text) {
        return text ? jsonStringBound(text->size()) : 4;
    };
    const qsizetype before = m_runVariants.size();
    char *const start = startWriting(m_runVariants, 128 + bound(job.error) + bound(job.permalink) + bound(job.platform)
                                                        + bound(job.platformPostId) + bound(job.state));
    char *out = start;
    if (before > 0)
        *out++ = ',';
    out = cloudPullLiteral(out, "{\"error\":");
    if (job.error) {
        run.errorFrom = before + (out - start);
        out = writeJsonString(out, *job.error);
        run.errorTo = before + (out - start);
    } else {
        out = cloudPullLiteral(out, "null");
    }
    out = cloudPullLiteral(out, ",\"permalink\":");
    out = cloudPullNullable(out, job.permalink);
    out = cloudPullLiteral(out, ",\"platform\":");
    out = writeJsonString(out, job.platform);
    out = cloudPullLiteral(out, ",\"postId\":");
    out = cloudPullNullable(out, job.platformPostId);
    out = cloudPullLiteral(out, ",\"publishedAt\":");
    out = job.publishedAt ? cloudPullIsoDate(out, *job.publishedAt) : cloudPullLiteral(out, "null");
    out = cloudPullLiteral(out, ",\"state\":");
    out = writeJsonString(out, job.state);
    *out++ = '}';
    finishWriting(m_runVariants, out);
    if (cloudPullSame(job.state, "processing"))
        ++run.processing;
    else if (cloudPullSame(job.state, "pending"))
        ++run.pending;
    else if (cloudPullSame(job.state, "published"))
        ++run.published;
    else if (cloudPullSame(job.state, "failed"))
        ++run.failed;
}

void CloudPullWriter::endRun()
{
    m_running = false;
    Run &run = m_runs.back();
    const QByteArrayView variants(m_runVariants);
    const QByteArrayView error = run.errorFrom >= 0 ? variants.sliced(run.errorFrom, run.errorTo - run.errorFrom)
                                                    : QByteArrayView("null");
    const QByteArrayView id = idOf(run);
    run.from = m_posts.size();
    char *const start = startWriting(m_posts, 96 + jsonStringBound(id.size()) + error.size() + variants.size());
    char *out = cloudPullLiteral(start, ",{\"id\":");
    out = writeJsonString(out, id);
    out = cloudPullLiteral(out, ",\"last_error\":");
    std::memcpy(out, error.data(), size_t(error.size()));
    out += error.size();
    out = cloudPullLiteral(out, ",\"status\":\"");
    const QByteArrayView status = cloudPullStatus(run.processing, run.pending, run.published, run.failed);
    std::memcpy(out, status.data(), size_t(status.size()));
    out += status.size();
    out = cloudPullLiteral(out, "\",\"variants\":[");
    run.variantsFrom = run.from + (out - start);
    std::memcpy(out, variants.data(), size_t(variants.size()));
    out += variants.size();
    run.variantsTo = run.from + (out - start);
    if (run.errorFrom >= 0) { // from now on where it is in m_posts
        run.errorFrom += run.variantsFrom;
        run.errorTo += run.variantsFrom;
    }
    out = cloudPullLiteral(out, "]}");
    finishWriting(m_posts, out);
    run.to = m_posts.size();
}

void CloudPullWriter::indexRuns()
{
    m_indexed = true;
    if (m_running)
        endRun();
    const auto byId = [this](const Run &a, const Run &b) {
        return a.key != b.key ? a.key < b.key : cloudPullBefore(idOf(a), idOf(b));
    };
    if (!std::is_sorted(m_runs.cbegin(), m_runs.cend(), byId)) // they come sorted from SQLite
        std::stable_sort(m_runs.begin(), m_runs.end(), byId);
    m_pieces.reserve(m_runs.size() + 2);
}

void CloudPullWriter::addRun(const Run &run, bool first)
{
    if (m_extra.size() > m_extraFrom)
        m_pieces.push_back({false, m_extraFrom, m_extra.size()});
    m_extraFrom = m_extra.size();
    m_pieces.push_back({true, run.from + (first ? 1 : 0), run.to}); // without the comma before the first post
}

void CloudPullWriter::addPost(QByteArrayView id)
{
    if (!m_indexed)
        indexRuns();
    const bool first = std::exchange(m_firstPost, false);
    const quint64 key = cloudPullKey(id);
    const auto [from, to] = std::equal_range(m_runs.cbegin(), m_runs.cend(), id,
                                             [this, key](const auto &a, const auto &b) {
                                                 if constexpr (std::is_same_v<std::decay_t<decltype(a)>, Run>)
                                                     return a.key != key ? a.key < key : cloudPullBefore(idOf(a), b);
                                                 else
                                                     return key != b.key ? key < b.key : cloudPullBefore(a, idOf(b));
                                             });
    if (to - from == 1) {
        addRun(*from, first);
        return;
    }
    // No job, or jobs that came apart: the post is written again from its runs.
    int processing = 0;
    int pending = 0;
    int published = 0;
    int failed = 0;
    const Run *lastError = nullptr;
    for (auto run = from; run != to; ++run) {
        processing += run->processing;
        pending += run->pending;
        published += run->published;
        failed += run->failed;
        if (run->errorFrom >= 0)
            lastError = &*run;
    }
    if (!first)
        m_extra.append(',');
    char *out = startWriting(m_extra, jsonStringBound(id.size()) + 64);
    out = cloudPullLiteral(out, "{\"id\":");
    out = writeJsonString(out, id);
    out = cloudPullLiteral(out, ",\"last_error\":");
    finishWriting(m_extra, out);
    if (lastError)
        m_extra.append(m_posts.constData() + lastError->errorFrom, lastError->errorTo - lastError->errorFrom);
    else
        m_extra.append("null", 4);
    m_extra.append(",\"status\":\"");
    m_extra.append(cloudPullStatus(processing, pending, published, failed));
    m_extra.append("\",\"variants\":[");
    for (auto run = from; run != to; ++run) {
        if (run != from)
            m_extra.append(',');
        m_extra.append(m_posts.constData() + run->variantsFrom, run->variantsTo - run->variantsFrom);
    }
    m_extra.append("]}");
}

PiecedBody CloudPullWriter::finishPieces()
{
    if (!m_indexed)
        indexRuns();
    m_extra.append("]}");
    m_pieces.push_back({false, m_extraFrom, m_extra.size()});
    cloudPullSizeHint = std::clamp<qsizetype>(m_posts.size(), cloudPullDefaultSize, cloudPullLargestHint);
    PiecedBody body;
    body.buffers.reserve(2);
    const QByteArray &extra = body.buffers.emplace_back(std::move(m_extra));
    const QByteArray &posts = body.buffers.emplace_back(std::move(m_posts));
    body.pieces.reserve(m_pieces.size());
    for (const Piece &piece : m_pieces)
        body.pieces.emplace_back((piece.posts ? posts : extra).constData() + piece.from, piece.to - piece.from);
    return body;
}

PiecedBody cloudPullPieces(SqliteReader &reader, const QString &userId)
{
    const QByteArray user = userId.toUtf8();
    CloudPullWriter writer;
    {
        CloudPullStatement jobs(reader, cloudPullJobsSql, user);
        while (jobs.next())
            writer.addJob({jobs.text(0), jobs.text(1), jobs.text(2), jobs.nullableText(3), jobs.nullableText(4),
                           jobs.nullableText(5), jobs.nullableInteger(6)});
    }
    CloudPullStatement posts(reader, cloudPullPostsSql, user);
    while (posts.next())
        writer.addPost(posts.text(0));
    return writer.finishPieces();
}

QByteArray cloudPullJson(SqliteReader &reader, const QString &userId)
{
    return cloudPullPieces(reader, userId).joined();
}

QByteArray cloudPullJson(Database &db, const QString &userId)
{
    const auto nullableText = [](const QVariant &value) -> std::optional<QByteArray> {
        if (value.isNull())
            return std::nullopt;
        return value.toString().toUtf8();
    };
    CloudPullWriter writer;
    QSqlQuery jobs = db.exec(QString::fromLatin1(cloudPullJobsSql), {userId});
    while (jobs.next()) {
        const QByteArray postId = jobs.value(0).toString().toUtf8();
        const QByteArray platform = jobs.value(1).toString().toUtf8();
        const QByteArray state = jobs.value(2).toString().toUtf8();
        const std::optional<QByteArray> platformPostId = nullableText(jobs.value(3));
        const std::optional<QByteArray> permalink = nullableText(jobs.value(4));
        const std::optional<QByteArray> error = nullableText(jobs.value(5));
        const QVariant publishedAt = jobs.value(6);
        writer.addJob({postId, platform, state, platformPostId, permalink, error,
                       publishedAt.isNull() ? std::nullopt : std::optional<qint64>(publishedAt.toLongLong())});
    }
    QSqlQuery posts = db.exec(QString::fromLatin1(cloudPullPostsSql), {userId});
    while (posts.next())
        writer.addPost(posts.value(0).toString().toUtf8());
    return writer.finish();
}

} // namespace vesko
