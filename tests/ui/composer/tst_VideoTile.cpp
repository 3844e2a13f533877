// A video's tile shows its first frame: the still is decoded from the video's bytes (a real H.264 MP4 written here),
// off the main thread, and bytes that are no video leave the dark tile.
#include "render/video/VideoWriter.h"
#include "ui/common/VideoStill.h"
#include "ui/composer/MediaTile.h"

#include "support/TestMain.h"
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

// A few frames of one colour, as the application's own writer makes them.
QByteArray plainVideo(QSize size, QColor colour)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"plain.mp4"_s);
    {
        VideoWriter writer(path, VideoWriterSettings{size, 30});
        VideoFrameBuffer buffer(size);
        buffer.image().fill(colour);
        if (!convertToYuv(buffer))
            return {};
        for (qint64 index = 0; index < 6; ++index)
            writer.write(buffer, index);
        writer.finish();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) < 24 && std::abs(actual.green() - expected.green()) < 24
           && std::abs(actual.blue() - expected.blue()) < 24;
}

} // namespace

class tst_VideoTile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stillIsTheFirstFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("maxSide");
        QTest::addColumn<QSize>("still");
        QTest::newRow("landscape, fitted") << QSize(160, 90) << 64 << QSize(64, 36);
        QTest::newRow("portrait, fitted") << QSize(72, 128) << 64 << QSize(36, 64);
        QTest::newRow("smaller than asked") << QSize(48, 48) << 96 << QSize(96, 96);
    }
    void stillIsTheFirstFrame()
    {
        QFETCH(QSize, size);
        QFETCH(int, maxSide);
        QFETCH(QSize, still);
        const QColor colour(200, 40, 60);
        const QByteArray video = plainVideo(size, colour);
        QVERIFY(!video.isEmpty());
        const QImage frame = videoStill(video, maxSide);
        QCOMPARE(frame.size(), still);
        QVERIFY2(near(frame.pixelColor(frame.width() / 2, frame.height() / 2), colour),
                 qPrintable(frame.pixelColor(frame.width() / 2, frame.height() / 2).name()));
    }

    void noStillFromWhatIsNoVideo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("pas une vidéo, juste du texte");
        QByteArray header("\x00\x00\x00\x18"
                          "ftypmp42",
                          12);
        QTest::newRow("an MP4 header and nothing more") << header;
        QTest::newRow("a cut video") << plainVideo(QSize(64, 64), Qt::blue).left(300);
    }
    void noStillFromWhatIsNoVideo()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(videoStill(bytes, 64).isNull());
    }

    void tileShowsTheFrameOnceDecodedOffTheMainThread()
    {
        const QColor colour(30, 160, 90);
        const QByteArray video = plainVideo(QSize(128, 96), colour);
        MediaTile tile(MediaTile::Kind::video, video, 84, u"MP4"_s);
        QSignalSpy read(&tile, &MediaTile::videoFrameRead);
        QVERIFY(!tile.hasThumbnail()); // the dark tile, while the frame is decoded on another thread
        QVERIFY(read.wait(60'000));
        QVERIFY(tile.hasThumbnail());
        const QImage shown = tile.thumbnailImage();
        QCOMPARE(shown.width(), shown.height()); // cropped to the square
        QVERIFY(near(shown.pixelColor(shown.width() / 2, shown.height() / 2), colour));

        MediaTile broken(MediaTile::Kind::video, QByteArray("pas une vidéo"), 84);
        QSignalSpy brokenRead(&broken, &MediaTile::videoFrameRead);
        QVERIFY(brokenRead.wait(60'000));
        QVERIFY(!broken.hasThumbnail());

        // A tile without bytes stays the placeholder at once, and a tile gone before its frame leaves nothing behind.
        MediaTile empty(MediaTile::Kind::video, {}, 84);
        QVERIFY(!empty.hasThumbnail());
        delete new MediaTile(MediaTile::Kind::video, video, 84);
    }
};

VESKO_GUI_TEST_MAIN(tst_VideoTile)
#include "tst_VideoTile.moc"
