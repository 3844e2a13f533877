/*
 * Tests the VideoRender record and the files it names: the fields of a new record, the title taken
 * from its storyboard, the fallback for a format string it does not know, a storyboard and
 * thumbnail kept through save and reopen, and storeFile and deleteWithFile, which move a rendered
 * file into the videos folder and remove it along with its record. QStandardPaths test mode keeps
 * the data root apart from the user's. cleanup deletes VeskoDesk after every test, so videoFiles()
 * only ever sees what the current test made. FileSizeLimit stands in for a disk that fills up, for
 * the length of one call.
 */
#include "support/TemporaryStore.h"

#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/VideoFileError.h"
#include "model/VideoRender.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

using Scene = VideoStoryboard::Scene;

// Every scene is a title of 2.5 with the same subtitle, so the headlines are all that differs
// between tests; an empty list gives a board with no scenes.
VideoStoryboard boardWithHeadlines(const QStringList &headlines)
{
    VideoStoryboard board;
    for (const QString &h : headlines)
        board.scenes.append(Scene{h, u"sous-titre"_s, 2.5, VideoStoryboard::SceneKind::title, {}, -1});
    return board;
}

// True only if the file opens and every byte goes in, so a short write fails the QVERIFY around
// it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty bytes, so comparing with non-empty content also
// checks that the file exists.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// While it lives, no file of this process can grow beyond the given size: a disk that fills up mid-write.
class FileSizeLimit {
public:
    // Zero turns it off: nothing is changed and the destructor restores nothing. Otherwise only
    // the soft limit is lowered and the hard limit is kept, so the destructor can raise the limit
    // back.
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_active = bytes > 0;
        if (!m_active)
            return;
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // test process, and the code under test has to report that failure.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the handler, so the default action comes back only once no
    // write can exceed the lowered limit.
    ~FileSizeLimit()
    {
        if (!m_active)
            return;
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    // A copy would restore the same saved limit and handler a second time.
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    // Whether the constructor changed anything the destructor must undo.
    bool m_active = false;
    // The file-size limit found at construction, restored whole.
    rlimit m_saved{};
    // The SIGXFSZ disposition in place before it was ignored.
    void (*m_handler)(int) = SIG_DFL;
};

// Every entry of the videos folder except hidden ones; System makes broken links and special files
// count too, so a leftover of any kind shows up.
QStringList videoFiles()
{
    return QDir(VideoRender::videosDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
}

} // namespace

// Test functions share the test-mode data folder, which cleanup empties after each function and
// data row.
class tst_VideoRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void newRecord();
    void title_data();
    void title();
    void formatFallback_data();
    void formatFallback();
    void storyboardSurvivesReopen();
    void undecodableStoryboardReadsNothing();
    void storeFileMovesIn();
    void storeFileAcrossFileSystems();
    void storeFileFailureLeavesNothing_data();
    void storeFileFailureLeavesNothing();
    void deleteWithFile();
    void deleteWithFileTouchesNothingOutside_data();
    void deleteWithFileTouchesNothingOutside();
    void deleteWithFileKeepsRecordOfUnremovableEntry_data();
    void deleteWithFileKeepsRecordOfUnremovableEntry();
    void projectDeletionKeepsFiles();

private:
    // Under test mode this is a test folder, never the user's data.
    QString dataRoot() const { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
};

// Test mode must be on before any path is asked for. removeRecursively also succeeds when the
// folder is absent, so a first run passes.
void tst_VideoRender::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(QDir(dataRoot() + u"/VeskoDesk"_s).removeRecursively());
}

void tst_VideoRender::cleanup()
{
    QVERIFY(QDir(dataRoot() + u"/VeskoDesk"_s).removeRecursively());
}

// The record gets a fresh lowercase UUID and a creation time no earlier than the test's start,
// with 1 ms of leeway. Its title is the first headline, and fileURL joins videosDirectory and the
// file name: "video-a.mp4" becomes <videos>/video-a.mp4.
void tst_VideoRender::newRecord()
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const VideoStoryboard board = boardWithHeadlines({u"Lancement"_s});
    VideoRender a(board, VideoFormat::landscape, 12.5, u"video-a.mp4"_s, QByteArray("jpeg"));
    VideoRender b(board, VideoFormat::square, 0, u"video-b.mp4"_s, std::nullopt);
    static const QRegularExpression uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    QVERIFY(uuid.match(a.id()).hasMatch());
    QVERIFY(a.id() != b.id());
    QVERIFY(a.createdAt() >= before.addMSecs(-1));
    QCOMPARE(a.title(), u"Lancement"_s);
    QCOMPARE(a.formatRaw(), u"landscape"_s);
    QCOMPARE(a.duration(), 12.5);
    QCOMPARE(a.storyboard(), board);
    QCOMPARE(a.fileName(), u"video-a.mp4"_s);
    QCOMPARE(a.thumbnailData(), std::optional<QByteArray>("jpeg"));
    QCOMPARE(b.thumbnailData(), std::nullopt);
    QCOMPARE(a.project(), nullptr);
    QVERIFY(VideoRender::videosDirectory().startsWith(dataRoot() + u'/'));
    QVERIFY(VideoRender::videosDirectory().endsWith(u"/VeskoDesk/Videos"_s));
    QVERIFY(QFileInfo(VideoRender::videosDirectory()).isDir());
    QCOMPARE(a.fileURL(), VideoRender::videosDirectory() + u"/video-a.mp4"_s);
}

// The title is the first headline that is not blank, kept exactly as stored. For {"   ", " mot\n",
// "trois"} it is " mot\n", untrimmed. A lone line break is not blank, but tabs and no-break or em
// spaces are, and with no other headline the title is empty.
void tst_VideoRender::title_data()
{
    QTest::addColumn<QStringList>("headlines");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no scenes") << QStringList() << QString();
    QTest::newRow("blank first, padded second kept as stored")
        << QStringList{u"   "_s, u" mot\n"_s, u"trois"_s} << u" mot\n"_s;
    QTest::newRow("line break alone counts") << QStringList{u"\n"_s} << u"\n"_s;
    QTest::newRow("tabs and no-break spaces are blank") << QStringList{u"\t\u00a0\u2003"_s, QString()} << QString();
}

void tst_VideoRender::title()
{
    QFETCH(QStringList, headlines);
    QFETCH(QString, expected);
    VideoRender r(boardWithHeadlines(headlines), VideoFormat::vertical, 1, u"f.mp4"_s, std::nullopt);
    QCOMPARE(r.title(), expected);
}

// Matching is case-sensitive: "Square" falls back to vertical, as does an empty string. The record
// starts as landscape, so the fallback is not just the previous value.
void tst_VideoRender::formatFallback_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<VideoFormat>("expected");
    QTest::newRow("square") << u"square"_s << VideoFormat::square;
    QTest::newRow("Square") << u"Square"_s << VideoFormat::vertical;
    QTest::newRow("landscape") << u"landscape"_s << VideoFormat::landscape;
    QTest::newRow("empty") << QString() << VideoFormat::vertical;
}

void tst_VideoRender::formatFallback()
{
    QFETCH(QString, raw);
    QFETCH(VideoFormat, expected);
    VideoRender r(VideoStoryboard{}, VideoFormat::landscape, 1, u"f.mp4"_s, std::nullopt);
    r.setFormatRaw(raw);
    QCOMPARE(r.format(), expected);
}

// The seed's 64 bits are beyond what a double holds exactly, so it survives the reopen only if it
// is stored as an integer. The 2 MiB thumbnail repeats char(i * 7), a 256-byte cycle, so both its
// size and its byte order are checked.
void tst_VideoRender::storyboardSurvivesReopen()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    VideoStoryboard board = boardWithHeadlines({u"Un"_s, u"Deux"_s});
    board.callToAction = u"Réservez"_s;
    board.motion = VideoMotion::random();
    board.motion.seed = 0xFFFFFFFFFFFFFFC5ull; // above 2^63: a double would round it
    QByteArray thumbnail(2 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < thumbnail.size(); ++i)
        thumbnail[i] = char(i * 7);
    Project *project = ctx.insert(std::make_unique<Project>(u"P"_s, u""_s, u""_s, u"112233"_s));
    VideoRender *r = ctx.insert(
        std::make_unique<VideoRender>(board, VideoFormat::square, 17.25, u"video-x.mp4"_s, thumbnail));
    r->setProject(project);
    ctx.save();

    // The render is reached through the project's relation, read back from the file.
    ModelContext &again = store.reopen();
    const QList<VideoRender *> renders = again.fetch<Project>().first()->videoRenders();
    QCOMPARE(renders.size(), 1);
    QCOMPARE(renders.first()->storyboard(), board);
    QCOMPARE(renders.first()->format(), VideoFormat::square);
    QCOMPARE(renders.first()->duration(), 17.25);
    QCOMPARE(renders.first()->title(), u"Un"_s);
    QCOMPARE(renders.first()->thumbnailData(), std::optional<QByteArray>(thumbnail));
}

// An empty payload and a headline of the wrong type both give nullopt rather than a partial board.
void tst_VideoRender::undecodableStoryboardReadsNothing()
{
    VideoRender r(boardWithHeadlines({u"a"_s}), VideoFormat::vertical, 1, u"f.mp4"_s, std::nullopt);
    r.setStoryboardData(QByteArray());
    QCOMPARE(r.storyboard(), std::nullopt);
    r.setStoryboardData(R"({"scenes":[{"headline":1}]})"_ba);
    QCOMPARE(r.storyboard(), std::nullopt);
}

// The same source path is used twice; each call moves the file away and gives it a new name. 46 =
// "video-" (6) + a UUID (36) + ".mp4" (4).
void tst_VideoRender::storeFileMovesIn()
{
    QTemporaryDir render;
    QStringList names;
    for (const QByteArray &content : {"first mp4"_ba, "second mp4"_ba}) {
        const QString source = render.filePath(u"out.mp4"_s);
        QVERIFY(writeFile(source, content));
        const QString name = VideoRender::storeFile(source);
        QVERIFY(!QFileInfo::exists(source));
        QCOMPARE(readFile(VideoRender::videosDirectory() + u'/' + name), content);
        names << name;
    }
    static const QRegularExpression pattern(
        u"^video-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.mp4$"_s);
    for (const QString &name : names) {
        QVERIFY2(pattern.match(name).hasMatch(), qPrintable(name));
        QCOMPARE(name.size(), 46);
    }
    QVERIFY(names[0] != names[1]);
}

void tst_VideoRender::storeFileAcrossFileSystems()
{
    // Renders may be written to a temporary folder on another mount than the user's data, where rename fails.
    QTemporaryDir render(u"/dev/shm/vesko-render-XXXXXX"_s);
    // Skipped when /dev/shm cannot be used or sits on the same device as the data, where no copy
    // across file systems would happen.
    if (!render.isValid() || QStorageInfo(render.path()).device() == QStorageInfo(dataRoot()).device())
        QSKIP("no second file system to move from");
    QByteArray content(3 * 1024 * 1024, 'v');
    const QString source = render.filePath(u"out.mp4"_s);
    QVERIFY(writeFile(source, content));
    const QString name = VideoRender::storeFile(source);
    QVERIFY(!QFileInfo::exists(source));
    QCOMPARE(readFile(VideoRender::videosDirectory() + u'/' + name), content);
    // Only the stored name is listed, so no partial or temporary copy was left behind.
    QCOMPARE(videoFiles(), QStringList{name});
}

// An empty sourceFolder means a folder under the system temporary path. In the last row the 3-byte
// source cannot be copied whole under a 1-byte limit.
void tst_VideoRender::storeFileFailureLeavesNothing_data()
{
    QTest::addColumn<QString>("sourceFolder");
    QTest::addColumn<QString>("sourceKind");
    QTest::addColumn<bool>("blockFolder");
    QTest::addColumn<int>("fileSizeLimit"); // 0: none
    QTest::newRow("missing source") << QString() << u"none"_s << false << 0;
    QTest::newRow("source is a folder") << QString() << u"folder"_s << false << 0;
    QTest::newRow("videos folder cannot be made") << QString() << u"file"_s << true << 0;
    QTest::newRow("videos folder cannot be made, other file system")
        << u"/dev/shm/vesko-render-XXXXXX"_s << u"file"_s << true << 0;
    // The copy must reach the disk whole before the source goes; a short copy is a failure, not a stored video.
    QTest::newRow("disk full while copying from another file system")
        << u"/dev/shm/vesko-render-XXXXXX"_s << u"file"_s << false << 1;
}

void tst_VideoRender::storeFileFailureLeavesNothing()
{
    QFETCH(QString, sourceFolder);
    QFETCH(QString, sourceKind);
    QFETCH(bool, blockFolder);
    QFETCH(int, fileSizeLimit);
    QTemporaryDir render(sourceFolder.isEmpty() ? QDir::tempPath() + u"/vesko-XXXXXX"_s : sourceFolder);
    QVERIFY(render.isValid());
    // On the same device the file would not be copied, so the limit would test nothing.
    if (fileSizeLimit > 0
        && QStorageInfo(render.path()).device() == QStorageInfo(VideoRender::videosDirectory()).device())
        QSKIP("no second file system to move from");
    const QString source = render.filePath(u"out.mp4"_s);
    if (sourceKind == u"file")
        QVERIFY(writeFile(source, "mp4"));
    else if (sourceKind == u"folder")
        QVERIFY(QDir(render.path()).mkdir(u"out.mp4"_s));
    if (blockFolder) {
        // A file where the videos folder should be: it can be neither created nor written into.
        QVERIFY(QDir().mkpath(dataRoot() + u"/VeskoDesk"_s));
        QVERIFY(writeFile(dataRoot() + u"/VeskoDesk/Videos"_s, "not a folder"));
    }
    try {
        // The limit lives only inside the try block and is lifted before the catch handler and the
        // reads after it.
        const FileSizeLimit limit{rlim_t(fileSizeLimit)};
        VideoRender::storeFile(source);
        QFAIL("storeFile succeeded");
    } catch (const VideoFileError &e) {
        QCOMPARE(e.kind(), VideoFileError::Kind::storeFailed);
        QVERIFY2(e.message().startsWith(u"Impossible de ranger la vidéo « out.mp4 » dans le dossier des vidéos : "_s),
                 qPrintable(e.message()));
    }
    // On failure the source keeps its bytes, a blocking file is left as it was, and otherwise the
    // videos folder stays empty: no partial copy remains.
    if (sourceKind == u"file")
        QCOMPARE(readFile(source), "mp4"_ba);
    if (blockFolder)
        QCOMPARE(readFile(dataRoot() + u"/VeskoDesk/Videos"_s), "not a folder"_ba);
    else
        QCOMPARE(videoFiles(), QStringList());
}

// One record has its file and the other's file is missing. Deleting through a context that does
// not hold the record throws std::logic_error and leaves the file. Both deletions then succeed;
// the deletion is already saved, since no change is pending and a reopen finds no record. The
// unrelated file stays.
void tst_VideoRender::deleteWithFile()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    const QString dir = VideoRender::videosDirectory();
    QVERIFY(writeFile(dir + u"/video-kept.mp4"_s, "other"));
    QVERIFY(writeFile(dir + u"/video-a.mp4"_s, "a"));
    VideoRender *present = ctx.insert(
        std::make_unique<VideoRender>(VideoStoryboard{}, VideoFormat::vertical, 1, u"video-a.mp4"_s, std::nullopt));
    VideoRender *gone = ctx.insert(
        std::make_unique<VideoRender>(VideoStoryboard{}, VideoFormat::vertical, 1, u"video-gone.mp4"_s, std::nullopt));
    ctx.save();
    auto elsewhere = ModelContext::openInMemory(veskoSchema());
    QVERIFY_THROWS_EXCEPTION(std::logic_error, VideoRender::deleteWithFile(present, *elsewhere));
    QCOMPARE(readFile(dir + u"/video-a.mp4"_s), "a"_ba);
    VideoRender::deleteWithFile(present, ctx);
    VideoRender::deleteWithFile(gone, ctx);
    QVERIFY(present->isDeleted() && gone->isDeleted());
    QVERIFY(!ctx.hasChanges());
    QCOMPARE(videoFiles(), QStringList{u"video-kept.mp4"_s});
    QCOMPARE(store.reopen().fetchCount<VideoRender>(), 0);
}

// Names that would point at the folder itself, its parent, a file outside it, an absolute path (%1
// is replaced by the VeskoDesk path) or a file in a subfolder.
void tst_VideoRender::deleteWithFileTouchesNothingOutside_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("empty names the folder") << QString();
    QTest::newRow("dot") << u"."_s;
    QTest::newRow("dot dot") << u".."_s;
    QTest::newRow("climbs out") << u"../outside.mp4"_s;
    QTest::newRow("absolute") << u"%1/outside.mp4"_s;
    QTest::newRow("in a subfolder") << u"sub/inner.mp4"_s;
}

void tst_VideoRender::deleteWithFileTouchesNothingOutside()
{
    QFETCH(QString, fileName);
    const QString dir = VideoRender::videosDirectory();
    const QString outside = dataRoot() + u"/VeskoDesk/outside.mp4"_s;
    QVERIFY(writeFile(outside, "outside"));
    QVERIFY(writeFile(dir + u"/video-kept.mp4"_s, "kept"));
    // Each data row starts from an empty data folder after cleanup, so mkdir succeeds every time.
    QVERIFY(QDir(dir).mkdir(u"sub"_s));
    QVERIFY(writeFile(dir + u"/sub/inner.mp4"_s, "inner"));
    auto ctx = ModelContext::openInMemory(veskoSchema());
    VideoRender *r = ctx->insert(
        std::make_unique<VideoRender>(VideoStoryboard{}, VideoFormat::vertical, 1,
                                      QString(fileName).replace(u"%1"_s, dataRoot() + u"/VeskoDesk"_s), std::nullopt));
    // No file of the folder can bear this name: a reader is given no path to follow outside the folder,
    QCOMPARE(r->fileURL(), QString());
    // and there is nothing to orphan: the record goes, files stay.
    VideoRender::deleteWithFile(r, *ctx);
    QVERIFY(r->isDeleted());
    QCOMPARE(readFile(outside), "outside"_ba);
    QCOMPARE(readFile(dir + u"/video-kept.mp4"_s), "kept"_ba);
    QCOMPARE(readFile(dir + u"/sub/inner.mp4"_s), "inner"_ba);
}

void tst_VideoRender::deleteWithFileKeepsRecordOfUnremovableEntry_data()
{
    QTest::addColumn<bool>("symlink");
    QTest::newRow("a folder bears the name") << false;
    QTest::newRow("a link bears the name") << true;
}

// When a folder, or a link to a file outside, bears the record's name, deletion throws
// removeFailed with that message, and the record, the entry and the link's target all remain.
void tst_VideoRender::deleteWithFileKeepsRecordOfUnremovableEntry()
{
    QFETCH(bool, symlink);
    const QString dir = VideoRender::videosDirectory();
    const QString outside = dataRoot() + u"/VeskoDesk/outside.mp4"_s;
    QVERIFY(writeFile(outside, "outside"));
    if (symlink)
        QVERIFY(QFile::link(outside, dir + u"/video-entry.mp4"_s));
    else
        QVERIFY(QDir(dir).mkdir(u"video-entry.mp4"_s));
    auto ctx = ModelContext::openInMemory(veskoSchema());
    VideoRender *r = ctx->insert(
        std::make_unique<VideoRender>(VideoStoryboard{}, VideoFormat::vertical, 1, u"video-entry.mp4"_s, std::nullopt));
    try {
        VideoRender::deleteWithFile(r, *ctx);
        QFAIL("deleteWithFile succeeded");
    } catch (const VideoFileError &e) {
        QCOMPARE(e.kind(), VideoFileError::Kind::removeFailed);
        QCOMPARE(
            e.message(),
            u"Impossible de supprimer le fichier vidéo « video-entry.mp4 » : ce n'est pas un fichier ordinaire."_s);
    }
    QVERIFY(!r->isDeleted());
    QCOMPARE(ctx->fetchCount<VideoRender>(), 1);
    // The entry keeps its kind: still a link when it was one, still a folder otherwise.
    QVERIFY(QFileInfo(dir + u"/video-entry.mp4"_s).isSymLink() == symlink);
    QVERIFY(QFileInfo::exists(dir + u"/video-entry.mp4"_s));
    QCOMPARE(readFile(outside), "outside"_ba);
}

// Two renders belong to the project that is deleted and one to the project that is kept. Deleting
// the project removes its render records, yet all three stored files stay in the folder.
void tst_VideoRender::projectDeletionKeepsFiles()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    Project *doomed = ctx.insert(std::make_unique<Project>(u"Supprimé"_s, u""_s, u""_s, u"000000"_s));
    Project *kept = ctx.insert(std::make_unique<Project>(u"Gardé"_s, u""_s, u""_s, u"000000"_s));
    QStringList files;
    for (Project *p : {doomed, doomed, kept}) {
        QTemporaryDir render;
        QVERIFY(writeFile(render.filePath(u"out.mp4"_s), "mp4"));
        const QString name = VideoRender::storeFile(render.filePath(u"out.mp4"_s));
        files << name;
        ctx.insert(std::make_unique<VideoRender>(VideoStoryboard{}, VideoFormat::vertical, 1, name, std::nullopt))
            ->setProject(p);
    }
    QCOMPARE(doomed->videoRenders().size(), 2);
    ctx.save();
    ctx.deleteObject(doomed);
    ctx.save();

    ModelContext &again = store.reopen();
    QCOMPARE(again.fetchCount<VideoRender>(), 1);
    QCOMPARE(again.fetch<VideoRender>().first()->fileName(), files.last());
    QCOMPARE(again.fetch<VideoRender>().first()->project(), again.fetch<Project>().first());
    // The folder listing comes sorted by name, so the stored names are sorted before comparing.
    files.sort();
    QCOMPARE(videoFiles(), files);
}

VESKO_TEST_MAIN(tst_VideoRender)
#include "tst_VideoRender.moc"
