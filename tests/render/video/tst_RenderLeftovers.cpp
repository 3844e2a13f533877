// The start-up sweep of the videos folder: a stored render whose record was never saved goes with its mark; a
// recorded one, a deleted project's file (never marked), the user's own files and what another copy wrote since this
// run started stay.
#include "render/video/RenderLeftovers.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

const QString videoName = u"video-0f8fad5b-d9cb-469f-a165-70867728950e.mp4"_s;

void writeAged(const QString &path, const QByteArray &bytes, int ageSeconds)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    QVERIFY(file.flush()); // written before its time is set, so the close changes nothing
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    file.close();
}

QString markOf(const QString &name)
{
    return u"."_s + name + u".unrecorded"_s;
}

} // namespace

class tst_RenderLeftovers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unrecordedVideos_data();
    void unrecordedVideos();
};

void tst_RenderLeftovers::unrecordedVideos_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<int>("markAgeSeconds");
    QTest::addColumn<bool>("fileRemoved");
    QTest::addColumn<bool>("markRemoved");
    QTest::newRow("stored, never recorded: goes with its mark") << videoName << true << false << 600 << true << true;
    QTest::newRow("stored and recorded: kept, the mark goes") << videoName << true << true << 600 << false << true;
    QTest::newRow("a deleted project's file, never marked: kept")
        << videoName << false << false << 600 << false << false;
    QTest::newRow("mark written since this run started (another copy's render): kept")
        << videoName << true << false << 5 << false << false;
    QTest::newRow("the user's file beside a mark of its name: kept")
        << u"Vacances.mp4"_s << true << false << 600 << false << false;
}

void tst_RenderLeftovers::unrecordedVideos()
{
    QFETCH(QString, name);
    QFETCH(bool, marked);
    QFETCH(bool, recorded);
    QFETCH(int, markAgeSeconds);
    QFETCH(bool, fileRemoved);
    QFETCH(bool, markRemoved);
    QTemporaryDir dir;
    writeAged(dir.filePath(name), "video", 600);
    if (marked)
        writeAged(dir.filePath(markOf(name)), {}, markAgeSeconds);
    const QSet<QString> records = recorded ? QSet<QString>{name} : QSet<QString>{};

    // This run started a minute ago: what was written since is another copy's.
    const QDateTime startedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    QCOMPARE(removeUnrecordedVideos(dir.path(), records, startedAt), fileRemoved ? 1 : 0);
    QCOMPARE(QFile::exists(dir.filePath(name)), !fileRemoved);
    if (marked)
        QCOMPARE(QFile::exists(dir.filePath(markOf(name))), !markRemoved);
}

VESKO_TEST_MAIN(tst_RenderLeftovers)
#include "tst_RenderLeftovers.moc"
