// The cloud pull's answer, written as bytes rather than through QJsonDocument: the desktop must not be able to tell
// the difference. Strings come out as Qt's compact writer makes them, dates as QDateTime's ISO form, and the answer
// is the same whether it is read through SQLite's own interface off the Qt thread or through Qt Sql; statuses and
// last errors follow the jobs. The server's database keeps its statements prepared across calls, failures and
// transactions.
#include "server/CloudPull.h"
#include "server/Database.h"
#include "server/JsonBytes.h"
#include "server/SqliteReaders.h"
#include "support/StartedTask.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Every post and job is written under this user unless a call names another; each pull asks for
// this user alone, so rows written for anyone else must stay out of the answer.
const QString kPullUser = u"user-a"_s;

// What QJsonDocument writes for `text` as a string.
QByteArray qtJsonString(const QString &text)
{
    // Wrapping the text in a one-element array lets Qt's compact writer do the escaping; for "a"
    // it writes ["a"], and dropping the first and last byte leaves "a" with its quotes, the exact
    // bytes the writer under test must produce.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

class tst_CloudPull : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void stringsAreWrittenAsQtWritesThem_data();
    void stringsAreWrittenAsQtWritesThem();
    void malformedUtf8BecomesReplacementCharacters();
    void escapesAreFoundWhereverTheyStand();
    void publishedDatesAreWrittenAsQtWritesThem_data();
    void publishedDatesAreWrittenAsQtWritesThem();
    void everyPathGivesTheSameAnswer();
    void postsWithoutJobsOrWithJobsApart();
    void eachPostGetsItsOwnJobs();
    void readsOffThreadResumeOnTheCallersThread();
    void keptStatementsSurviveFailuresAndRollbacks();

private:
    // The post gets the fixed title 'Titre', no media and zero times; `at` is its scheduled time,
    // which orders the pull's answer.
    void addPost(const QString &id, qint64 at, const QString &user = kPullUser);
    void addJob(const QString &post, const QString &platform, const QString &state, const QVariant &error = {},
                const QVariant &publishedAt = {}, const QString &user = kPullUser);
    QByteArray pullThroughReader();

    // Each test gets a fresh directory, so the database file and its rows never carry over from
    // one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

void tst_CloudPull::init()
{
    // The pull database lives in a temporary directory removed when the test ends.
    m_dir = std::make_unique<QTemporaryDir>();
    DatabaseConfig config;
    config.path = m_dir->filePath(u"pull.db"_s);
    m_db = std::make_unique<Database>(config);
}

void tst_CloudPull::cleanup()
{
    // The database is released before the directory, so its file is closed before the directory
    // holding it is removed.
    m_db.reset();
    m_dir.reset();
}

void tst_CloudPull::addPost(const QString &id, qint64 at, const QString &user)
{
    m_db->run(u"INSERT INTO cloud_posts (user_id, id, title, scheduled_at, media, created_at, updated_at) "
              u"VALUES (?, ?, 'Titre', ?, '[]', 0, 0)"_s,
              {user, id, at});
}

void tst_CloudPull::addJob(const QString &post, const QString &platform, const QString &state, const QVariant &error,
                           const QVariant &publishedAt, const QString &user)
{
    // A job counts as published only when a published time is given, whatever its state text says;
    // only then does it get a platform post id "id-<post>" and a permalink built from the post id,
    // otherwise both are NULL.
    const bool published = publishedAt.isValid();
    m_db->run(u"INSERT INTO cloud_jobs (user_id, post_id, platform, external_id, text, state, platform_post_id, "
              u"permalink, error, published_at, scheduled_at, updated_at) "
              u"VALUES (?, ?, ?, 'account', 'Texte', ?, ?, ?, ?, ?, 0, 0)"_s,
              {user, post, platform, state, published ? QVariant(u"id-"_s + post) : QVariant(),
               published ? QVariant(u"https://exemple.fr/p/"_s + post) : QVariant(), error, publishedAt});
}

QByteArray tst_CloudPull::pullThroughReader()
{
    // A new reader connection on the same file each call, so each pull sees only what the main
    // connection has committed.
    SqliteReaders readers(m_dir->filePath(u"pull.db"_s));
    return readers.read([](SqliteReader &reader) { return cloudPullJson(reader, kPullUser); });
}

// Rows cover escaping: quotes and backslashes, the named escapes, other control characters, DEL,
// multi-byte UTF-8 including a joined emoji sequence, the two Unicode separators and HTML-like
// text; in every row Qt's own output is the expected result.
void tst_CloudPull::stringsAreWrittenAsQtWritesThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"Publié sur Instagram"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("quotes and backslashes") << u"Le « jeton » \"expiré\" C:\\chemin\\"_s;
    QTest::newRow("named escapes") << u"ligne 1\nligne 2\r\ttab\b\f"_s;
    QTest::newRow("other control characters")
        << u"nul "_s + QChar(0) + u" un "_s + QChar(1) + u" esc "_s + QChar(0x1B) + u" fin "_s + QChar(0x1F);
    QTest::newRow("delete is kept") << u"avant "_s + QChar(0x7F) + u" après"_s;
    QTest::newRow("two, three and four bytes") << u"é ñ € 中文 🚀 👩‍👩‍👧"_s;
    QTest::newRow("line and paragraph separators") << u"a"_s + QChar(0x2028) + u"b"_s + QChar(0x2029) + u"c"_s;
    QTest::newRow("slash and angle brackets") << u"</script> & <b>"_s;
}

void tst_CloudPull::stringsAreWrittenAsQtWritesThem()
{
    QFETCH(QString, text);
    QByteArray fromUtf16;
    // The UTF-16 overload, starting from an empty buffer.
    appendJsonString(fromUtf16, QStringView(text));
    QCOMPARE(fromUtf16, qtJsonString(text));
    // The UTF-8 overload writes after existing bytes, so this also checks that it appends rather
    // than replacing what the buffer held.
    QByteArray fromUtf8 = "prefix:";
    appendJsonString(fromUtf8, QByteArrayView(text.toUtf8()));
    QCOMPARE(fromUtf8, "prefix:" + qtJsonString(text));
}

void tst_CloudPull::malformedUtf8BecomesReplacementCharacters()
{
    // A lone surrogate is escaped as Qt escapes it; bytes that are not UTF-8 never reach the client as they are.
    const QString lone = QString(u"a"_s) + QChar(0xD800) + u"b"_s;
    QByteArray written;
    appendJsonString(written, QStringView(lone));
    QCOMPARE(written, qtJsonString(lone));
    QCOMPARE(written, QByteArray("\"a\\ud800b\""));

    written.clear();
    // The eleven bytes include sequences that are not valid UTF-8; the expected output replaces
    // them with replacement characters rather than passing them through.
    appendJsonString(written, QByteArrayView("a\xC3(b\xED\xA0\x80z\xF0\x9F\x9A", 11));
    QCOMPARE(written, QByteArray("\"a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"
                                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""));
    // Whatever the input bytes, the result must still parse as JSON.
    QVERIFY(QJsonDocument::fromJson("[" + written + "]").isArray());
}

// Texts are checked eight bytes at a time, then byte by byte: a character to escape or a non-ASCII one is found at
// any place in texts of any length around those steps.
void tst_CloudPull::escapesAreFoundWhereverTheyStand()
{
    // Two of these are multi-byte in UTF-8, so the special byte can also straddle an eight-byte
    // boundary.
    for (const QString &special : {u"\""_s, u"\\"_s, u"\n"_s, QString(QChar(0x1F)), u"é"_s, u"🚀"_s}) {
        // Lengths 1 to 20 cover texts shorter than eight bytes, exactly eight or sixteen, and with
        // a tail after whole eight-byte blocks; with length 9 and at 8, a quote is the ninth byte,
        // just after the first block.
        for (int length = 1; length <= 20; ++length) {
            for (int at = 0; at < length; ++at) {
                const QString text = QString(at, u'a') + special + QString(length - at - 1, u'b');
                QByteArray written;
                appendJsonString(written, QByteArrayView(text.toUtf8()));
                QCOMPARE(written, qtJsonString(text));
            }
        }
    }
}

void tst_CloudPull::publishedDatesAreWrittenAsQtWritesThem_data()
{
    QTest::addColumn<qint64>("publishedAt");
    QTest::newRow("epoch") << qint64(0);
    // Qt::ISODate has no fraction of a second, so the 999 milliseconds must be dropped, not
    // rounded up.
    QTest::newRow("milliseconds are left out") << qint64(1'777'777'777'999);
    QTest::newRow("leap day") << QDateTime(QDate(2028, 2, 29), QTime(23, 59, 59), Qt::UTC).toMSecsSinceEpoch();
    QTest::newRow("new year") << QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    QTest::newRow("century not leap") << QDateTime(QDate(2100, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    QTest::newRow("last of year 9999") << qint64(253'402'300'799'999);
    QTest::newRow("past year 9999") << qint64(253'402'300'800'000);
    QTest::newRow("before 1970") << qint64(-86'400'001);
}

void tst_CloudPull::publishedDatesAreWrittenAsQtWritesThem()
{
    QFETCH(qint64, publishedAt);
    addPost(u"post"_s, 0);
    addJob(u"post"_s, u"x"_s, u"published"_s, {}, publishedAt);
    // The single post has a single variant, so the date is at posts[0].variants[0].publishedAt.
    const QJsonValue written =
        QJsonDocument::fromJson(pullThroughReader()).object()[u"posts"_s][0][u"variants"_s][0][u"publishedAt"_s];
    // The expected text is whatever Qt itself writes for that instant, including at the edges of
    // year 9999 and before 1970.
    QCOMPARE(written.toString(), QDateTime::fromMSecsSinceEpoch(publishedAt, Qt::UTC).toString(Qt::ISODate));
}

void tst_CloudPull::everyPathGivesTheSameAnswer()
{
    // One text that needs escaping of a quote, a backslash, a newline and a control character, and
    // that holds non-ASCII letters and a four-byte emoji.
    const QString tricky = u"Refusé : « jeton \"expiré\" »\nréessaie 🚀 \\ "_s + QChar(1);
    addPost(u"partial"_s, 3000);
    addJob(u"partial"_s, u"instagram"_s, u"published"_s, {}, qint64(1'780'000'000'000));
    addJob(u"partial"_s, u"facebook"_s, u"failed"_s, tricky);
    addPost(u"waiting"_s, 1000);
    addJob(u"waiting"_s, u"x"_s, u"pending"_s);
    addJob(u"waiting"_s, u"linkedin"_s, u"skipped"_s, u"ancienne erreur"_s);
    addPost(u"sending"_s, 2000);
    addJob(u"sending"_s, u"tiktok"_s, u"processing"_s);
    addJob(u"sending"_s, u"x"_s, u"failed"_s, QString());
    addPost(u"empty"_s, 2000);
    addPost(u"lost"_s, 4000);
    addJob(u"lost"_s, u"x"_s, u"failed"_s, u"première"_s);
    addJob(u"lost"_s, u"linkedin"_s, u"skipped"_s);
    // Another user's post with a pending job: it must not appear in the five posts expected below.
    addPost(u"theirs"_s, 500, u"user-b"_s);
    addJob(u"theirs"_s, u"x"_s, u"pending"_s, {}, {}, u"user-b"_s);

    const QByteArray answer = pullThroughReader();
    // The Qt Sql path on the main connection must give byte for byte what the SQLite reader gave.
    QCOMPARE(cloudPullJson(*m_db, kPullUser), answer);
    // What QJsonDocument writes for the same values is the same bytes.
    const QJsonDocument parsed = QJsonDocument::fromJson(answer);
    QVERIFY(parsed.isObject());
    // Re-serialising the parsed answer with Qt's compact writer gives the same bytes, so key
    // order, number forms and escapes all match Qt.
    QCOMPARE(parsed.toJson(QJsonDocument::Compact), answer);

    struct Expected {
        QString id;
        QString status;
        QJsonValue lastError;
        QStringList platforms;
    };
    // Ordered by scheduled time (1000, 2000, 2000, 3000, 4000), with "empty" ahead of "sending" at
    // the tie; each post's variants are listed by platform name, and "theirs" of user-b is absent.
    const QList<Expected> expected{
        {u"waiting"_s, u"scheduled"_s, u"ancienne erreur"_s, {u"linkedin"_s, u"x"_s}},
        {u"empty"_s, u"scheduled"_s, QJsonValue::Null, {}},
        {u"sending"_s, u"publishing"_s, u""_s, {u"tiktok"_s, u"x"_s}},
        {u"partial"_s, u"partial"_s, tricky, {u"facebook"_s, u"instagram"_s}},
        {u"lost"_s, u"failed"_s, u"première"_s, {u"linkedin"_s, u"x"_s}},
    };
    const QJsonArray posts = parsed.object()[u"posts"_s].toArray();
    QCOMPARE(posts.size(), expected.size());
    for (qsizetype i = 0; i < posts.size(); ++i) {
        const QJsonObject post = posts[i].toObject();
        QCOMPARE(post[u"id"_s].toString(), expected[i].id);
        QCOMPARE(post[u"status"_s].toString(), expected[i].status);
        QCOMPARE(post[u"last_error"_s], expected[i].lastError);
        QStringList platforms;
        for (const QJsonValue &variant : post[u"variants"_s].toArray())
            platforms.append(variant[u"platform"_s].toString());
        QCOMPARE(platforms, expected[i].platforms);
    }
    // posts[3] is "partial", whose variants are facebook then instagram; the second is the
    // published one with its platform post id and permalink.
    const QJsonObject published = posts[3][u"variants"_s][1].toObject();
    QCOMPARE(published[u"postId"_s].toString(), u"id-partial"_s);
    QCOMPARE(published[u"permalink"_s].toString(), u"https://exemple.fr/p/partial"_s);
    QCOMPARE(posts[3][u"variants"_s][0][u"postId"_s], QJsonValue(QJsonValue::Null));

    // Nothing at all.
    m_db->run(u"DELETE FROM cloud_jobs"_s);
    m_db->run(u"DELETE FROM cloud_posts"_s);
    QCOMPARE(pullThroughReader(), QByteArray(R"({"posts":[]})"));
    QCOMPARE(cloudPullJson(*m_db, kPullUser), QByteArray(R"({"posts":[]})"));
}

// The writer takes each post's variants from where its jobs were written; a post without jobs, or whose jobs did
// not come together, is written again from its parts, first in the answer or not.
void tst_CloudPull::postsWithoutJobsOrWithJobsApart()
{
    // QJsonObject keeps its keys sorted, so the byte comparison below also checks that the writer
    // emits each variant's fields in alphabetical order.
    const auto variant = [](const QString &platform, const QString &state, const QJsonValue &error) {
        return QJsonObject{{u"error"_s, error},
                           {u"permalink"_s, QJsonValue::Null},
                           {u"platform"_s, platform},
                           {u"postId"_s, QJsonValue::Null},
                           {u"publishedAt"_s, QJsonValue::Null},
                           {u"state"_s, state}};
    };
    const auto post = [](const QString &id, const QJsonValue &lastError, const QString &status,
                         const QJsonArray &variants) {
        return QJsonObject{
            {u"id"_s, id}, {u"last_error"_s, lastError}, {u"status"_s, status}, {u"variants"_s, variants}};
    };
    CloudPullWriter writer;
    // The jobs of "b" are not added together, "c" and "a" come between them, and "d" and "none"
    // get no jobs at all.
    writer.addJob({"b", "x", "failed", {}, {}, QByteArrayView("première"), {}});
    writer.addJob({"a", "x", "pending", {}, {}, {}, {}});
    writer.addJob({"c", "x", "published", {}, {}, {}, {}});
    writer.addJob({"b", "linkedin", "failed", {}, {}, QByteArrayView("seconde"), {}});
    // Posts come out in the order they are added here, not in the order of their jobs.
    for (const char *id : {"none", "c", "b", "a", "d"})
        writer.addPost(id);
    const QJsonArray posts{
        post(u"none"_s, QJsonValue::Null, u"scheduled"_s, {}),
        post(u"c"_s, QJsonValue::Null, u"published"_s, {variant(u"x"_s, u"published"_s, QJsonValue::Null)}),
        post(u"b"_s, u"seconde"_s, u"failed"_s,
             {variant(u"x"_s, u"failed"_s, u"première"_s), variant(u"linkedin"_s, u"failed"_s, u"seconde"_s)}),
        post(u"a"_s, QJsonValue::Null, u"scheduled"_s, {variant(u"x"_s, u"pending"_s, QJsonValue::Null)}),
        post(u"d"_s, QJsonValue::Null, u"scheduled"_s, {}),
    };
    QCOMPARE(writer.finish(), QJsonDocument(QJsonObject{{u"posts"_s, posts}}).toJson(QJsonDocument::Compact));
}

// Many posts whose ids share all but their last characters, some without jobs, listed in another order than
// their ids: each post's variants are its own.
void tst_CloudPull::eachPostGetsItsOwnJobs()
{
    const QStringList platforms{u"facebook"_s, u"instagram"_s, u"linkedin"_s};
    // With ids built from i * 7919 % 700, i = 1 gives post-identique-0219 and i = 2 gives
    // post-identique-0438, so the insertion order differs from the order of the ids.
    const int count = 700;
    m_db->transaction([&] {
        for (int i = 0; i < count; ++i) {
            const QString id = u"post-identique-%1"_s.arg(i * 7919 % count, 4, 10, QChar(u'0'));
            // Scheduled at 700 - i, so the last post inserted comes first in the answer.
            addPost(id, count - i);
            // Post i gets i % 4 jobs, from none up to three platforms.
            for (int p = 0; p < i % 4; ++p)
                addJob(id, platforms[p], u"published"_s, {}, qint64(1'780'000'000'000));
        }
    });
    const QJsonArray posts = QJsonDocument::fromJson(pullThroughReader()).object()[u"posts"_s].toArray();
    QCOMPARE(posts.size(), count);
    for (int i = 0; i < count; ++i) {
        // Because the answer is ordered by scheduled time, post i sits at position 699 - i.
        const QJsonObject post = posts[count - 1 - i].toObject();
        const QString id = post[u"id"_s].toString();
        QCOMPARE(id, u"post-identique-%1"_s.arg(i * 7919 % count, 4, 10, QChar(u'0')));
        const QJsonArray variants = post[u"variants"_s].toArray();
        QCOMPARE(variants.size(), i % 4);
        // A variant whose platform post id is not "id-" plus its own post's id would be a job
        // given to a neighbouring post with a near-identical id.
        for (const QJsonValue &variant : variants)
            QCOMPARE(variant[u"postId"_s].toString(), u"id-"_s + id);
    }
}

// A read handed to the pool gives its answer, or its error, back on the awaiting coroutine's own thread.
void tst_CloudPull::readsOffThreadResumeOnTheCallersThread()
{
    addPost(u"post"_s, 0);
    SqliteReaders readers(m_dir->filePath(u"pull.db"_s));
    QThreadPool threads;
    QObject context;
    QThread *worked = nullptr;
    QThread *resumed = nullptr;
    // The lambda records the thread that ran the read and the thread that resumed after co_await;
    // both captured variables outlive the task because wait() blocks until it ends.
    const auto pull = [&](bool fail) -> QCoro::Task<QByteArray> {
        auto read = readers.readOn(threads, context, [&worked, fail](SqliteReader &reader) {
            worked = QThread::currentThread();
            if (fail)
                reader.statement("SELECT nothing FROM nowhere");
            return cloudPullJson(reader, kPullUser);
        });
        const QByteArray answer = co_await read;
        resumed = QThread::currentThread();
        co_return answer;
    };
    test::StartedTask<QByteArray> read(pull(false));
    QVERIFY(read.wait());
    QVERIFY(read.succeeded());
    QCOMPARE(read.value(), pullThroughReader());
    // The read ran on a pool thread rather than the test thread.
    QVERIFY(worked && worked != QThread::currentThread());
    QCOMPARE(resumed, QThread::currentThread());

    test::StartedTask<QByteArray> failing(pull(true));
    QVERIFY(failing.wait());
    QVERIFY(failing.failed());
    // The error thrown on the pool thread reaches the awaiting task and keeps its type.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, std::rethrow_exception(failing.error()));
}

void tst_CloudPull::keptStatementsSurviveFailuresAndRollbacks()
{
    // The kept statement is the same text each time, so it is reused across the calls below.
    const QString insert = u"INSERT INTO rate_limits (bucket, window_start, hits) VALUES (?, ?, ?)"_s;
    const QString hits = u"SELECT hits FROM rate_limits WHERE bucket = ?"_s;
    m_db->run(insert, {u"a"_s, 0, 1});
    // The same statement failing (a taken key) leaves it usable, with the next call's values.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->run(insert, {u"a"_s, 0, 2}));
    // run returns the count of rows changed, here the one inserted.
    QCOMPARE(m_db->run(insert, {u"b"_s, 0, 3}), 1);
    QCOMPARE(m_db->scalar(hits, {u"a"_s})->toInt(), 1);
    QCOMPARE(m_db->scalar(hits, {u"b"_s})->toInt(), 3);
    // A bucket with no row gives an empty optional rather than a value.
    QVERIFY(!m_db->scalar(hits, {u"c"_s}));
    // A NULL bound once does not stick to the next call.
    const std::optional<QVariantList> first = m_db->row(u"SELECT ?, ?"_s, {QVariant(), u"x"_s});
    QVERIFY(first && first->at(0).isNull());
    QCOMPARE(first->at(1).toString(), u"x"_s);
    // QString() is bound as empty text, not NULL, and the NULL bound at position 0 before is gone.
    const std::optional<QVariantList> second = m_db->row(u"SELECT ?, ?"_s, {1, QString()});
    QVERIFY(second && !second->at(1).isNull());
    QCOMPARE(second->at(0).toInt(), 1);
    QCOMPARE(second->at(1).toString(), u""_s);

    // A rolled-back transaction leaves nothing, and the kept BEGIN and COMMIT serve the next one.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->transaction([&] {
        m_db->run(insert, {u"c"_s, 0, 4});
        m_db->run(insert, {u"a"_s, 0, 5});
    }));
    QVERIFY(!m_db->scalar(hits, {u"c"_s}));
    m_db->transaction([&] { m_db->run(insert, {u"c"_s, 0, 6}); });
    QCOMPARE(m_db->scalar(hits, {u"c"_s})->toInt(), 6);
    // Another connection sees what was committed: no statement kept a read open.
    SqliteReaders readers(m_dir->filePath(u"pull.db"_s));
    addPost(u"seen"_s, 0);
    QVERIFY(readers.read([](SqliteReader &reader) { return cloudPullJson(reader, kPullUser); }).contains("seen"));
    // Renaming every post checks that the reader is not held on an older snapshot from its
    // previous read.
    m_db->run(u"UPDATE cloud_posts SET id = 'renamed'"_s);
    QVERIFY(readers.read([](SqliteReader &reader) { return cloudPullJson(reader, kPullUser); }).contains("renamed"));
}

VESKO_TEST_MAIN(tst_CloudPull)
#include "tst_CloudPull.moc"
