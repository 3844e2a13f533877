#include "server/CloudPull.h"

#include "server/Database.h"
#include "server/JsonBytes.h"
#include "server/SqliteReaders.h"

#include <QDateTime>
#include <QHashFunctions>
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

// The sizes of this thread's last answer, room reserved for the next one (a desktop pulls the same posts again and
// again); between a small answer's and a bound that keeps an idle thread from holding much.
constexpr qsizetype cloudPullDefaultSize = 4096;
constexpr qsizetype cloudPullLargestHint = 8 * 1024 * 1024;
struct CloudPullSizes {
    qsizetype variants = cloudPullDefaultSize;
    qsizetype heads = cloudPullDefaultSize;
};
thread_local CloudPullSizes cloudPullSizeHint;

// Compared in place eight bytes at a time: ids and states are short, and a library call for each of the
// thousands a pull makes costs more than the comparison.
bool cloudPullSame(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    const char *x = a.data();
    const char *y = b.data();
    qsizetype left = a.size();
    for (; left >= 8; left -= 8, x += 8, y += 8) {
        quint64 u;
        quint64 v;
        std::memcpy(&u, x, 8);
        std::memcpy(&v, y, 8);
        if (u != v)
            return false;
    }
    for (; left > 0; --left)
        if (*x++ != *y++)
            return false;
    return true;
}

// Whether `text` is `word`: a comparison of known length, made in place.
template <std::size_t size>
bool cloudPullIs(QByteArrayView text, const char (&word)[size])
{
    return text.size() == qsizetype(size - 1) && std::memcmp(text.data(), word, size - 1) == 0;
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
    QByteArrayView text(int column) const { return nullableText(column).value_or(QByteArrayView()); }
    // The column's value is taken once and read through the value interface, which skips the statement checks
    // each column call makes (the connection serves one thread at a time). SQLite gives no text for NULL, nor when
    // it runs out of memory.
    std::optional<QByteArrayView> nullableText(int column) const
    {
        sqlite3_value *value = sqlite3_column_value(m_statement, column);
        const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(value));
        if (!data) {
            if (sqlite3_value_type(value) != SQLITE_NULL)
                fail();
            return std::nullopt;
        }
        return QByteArrayView(data, sqlite3_value_bytes(value));
    }
    std::optional<qint64> nullableInteger(int column) const
    {
        sqlite3_value *value = sqlite3_column_value(m_statement, column);
        if (sqlite3_value_type(value) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_value_int64(value);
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
            m_posts.reserve(cloudPullSizeHint.variants);
            m_heads.reserve(cloudPullSizeHint.heads);
            m_ids.reserve(cloudPullSizeHint.heads / 4);
        }
        m_running = true;
        Run run;
        run.key = cloudPullKey(job.postId);
        run.idFrom = m_ids.size();
        run.idSize = job.postId.size();
        run.variantsFrom = m_posts.size();
        m_ids.append(job.postId);
        m_runs.push_back(run);
    }
    Run &run = m_runs.back();
    const auto bound = [](const std::optional<QByteArrayView> &text) {
        return text ? jsonStringBound(text->size()) : 4;
    };
    const qsizetype before = m_posts.size();
    char *const start = startWriting(m_posts, 128 + bound(job.error) + bound(job.permalink) + bound(job.platform)
                                                  + bound(job.platformPostId) + bound(job.state));
    char *out = start;
    if (before > run.variantsFrom)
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
    finishWriting(m_posts, out);
    if (cloudPullIs(job.state, "processing"))
        ++run.processing;
    else if (cloudPullIs(job.state, "pending"))
        ++run.pending;
    else if (cloudPullIs(job.state, "published"))
        ++run.published;
    else if (cloudPullIs(job.state, "failed"))
        ++run.failed;
}

void CloudPullWriter::endRun()
{
    m_running = false;
    Run &run = m_runs.back();
    run.variantsTo = m_posts.size();
    const QByteArrayView error = run.errorFrom >= 0
                                     ? QByteArrayView(m_posts).sliced(run.errorFrom, run.errorTo - run.errorFrom)
                                     : QByteArrayView("null");
    const QByteArrayView id = idOf(run);
    run.headFrom = m_heads.size();
    char *out = startWriting(m_heads, 96 + jsonStringBound(id.size()) + error.size());
    out = cloudPullLiteral(out, "{\"id\":");
    out = writeJsonString(out, id);
    out = cloudPullLiteral(out, ",\"last_error\":");
    std::memcpy(out, error.data(), size_t(error.size()));
    out += error.size();
    out = cloudPullLiteral(out, ",\"status\":\"");
    const QByteArrayView status = cloudPullStatus(run.processing, run.pending, run.published, run.failed);
    std::memcpy(out, status.data(), size_t(status.size()));
    out += status.size();
    out = cloudPullLiteral(out, "\",\"variants\":[");
    finishWriting(m_heads, out);
    run.headTo = m_heads.size();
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
    // At most half full, so that a missing id ends its probe soon.
    size_t slots = 16;
    while (slots < 2 * m_runs.size())
        slots *= 2;
    m_runIndex.assign(slots, 0);
    for (size_t i = 0; i < m_runs.size(); ++i) {
        if (i > 0 && cloudPullSame(idOf(m_runs[i - 1]), idOf(m_runs[i])))
            continue;
        size_t slot = qHash(idOf(m_runs[i])) & (slots - 1);
        while (m_runIndex[slot] != 0)
            slot = (slot + 1) & (slots - 1);
        m_runIndex[slot] = quint32(i + 1);
    }
    m_pieces.reserve(m_runs.size() + 2);
}

std::pair<const CloudPullWriter::Run *, const CloudPullWriter::Run *> CloudPullWriter::runsOf(QByteArrayView id) const
{
    const size_t mask = m_runIndex.size() - 1;
    for (size_t slot = qHash(id) & mask; m_runIndex[slot] != 0; slot = (slot + 1) & mask) {
        const Run *first = m_runs.data() + m_runIndex[slot] - 1;
        if (!cloudPullSame(idOf(*first), id))
            continue;
        const Run *end = m_runs.data() + m_runs.size();
        const Run *last = first + 1;
        while (last != end && cloudPullSame(idOf(*last), id))
            ++last;
        return {first, last};
    }
    return {nullptr, nullptr};
}

void CloudPullWriter::addRun(const Run &run, bool first)
{
    if (m_extra.size() > m_extraFrom)
        m_pieces.push_back({nullptr, m_extraFrom, m_extra.size()});
    m_extraFrom = m_extra.size();
    m_pieces.push_back({&run, first ? 0 : 1, 0});
}

void CloudPullWriter::addPost(QByteArrayView id)
{
    if (!m_indexed)
        indexRuns();
    const bool first = std::exchange(m_firstPost, false);
    const auto [from, to] = runsOf(id);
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

QByteArray CloudPullWriter::finish()
{
    if (!m_indexed)
        indexRuns();
    m_extra.append("]}");
    m_pieces.push_back({nullptr, m_extraFrom, m_extra.size()});
    // With room to spare: a write asks for the most its values could take, and the same answer again must not
    // grow a buffer (twice its size, copied) at its last post.
    const auto roomFor = [](const QByteArray &buffer) {
        return std::clamp<qsizetype>(buffer.size() + buffer.size() / 8 + 4096, cloudPullDefaultSize,
                                     cloudPullLargestHint);
    };
    cloudPullSizeHint = {roomFor(m_posts), roomFor(m_heads)};
    qsizetype size = 0;
    for (const Piece &piece : m_pieces) {
        const Run *run = piece.run;
        size += run ? piece.from + run->headTo - run->headFrom + run->variantsTo - run->variantsFrom + 2
                    : piece.to - piece.from;
    }
    QByteArray answer(size, Qt::Uninitialized);
    char *out = answer.data();
    const auto copy = [&out](const QByteArray &from, qsizetype begin, qsizetype end) {
        std::memcpy(out, from.constData() + begin, size_t(end - begin));
        out += end - begin;
    };
    for (const Piece &piece : m_pieces) {
        if (const Run *run = piece.run) {
            if (piece.from > 0)
                *out++ = ',';
            copy(m_heads, run->headFrom, run->headTo);
            copy(m_posts, run->variantsFrom, run->variantsTo);
            out = cloudPullLiteral(out, "]}");
        } else {
            copy(m_extra, piece.from, piece.to);
        }
    }
    return answer;
}

QByteArray cloudPullJson(SqliteReader &reader, const QString &userId)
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
    return writer.finish();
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
