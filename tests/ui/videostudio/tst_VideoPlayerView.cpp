#include "render/video/VideoWriter.h"
#include "support/TestMain.h"
#include "ui/videostudio/VideoPlayerView.h"
#include "ui/videostudio/VideoPreviewStage.h"

#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// A 1080 × 1920 clip of half a second: red for its first half, blue for its second.
void writeRedThenBlue(const QString &path)
{
    const QSize size(1080, 1920);
    VideoWriterSettings settings;
    settings.size = size;
    settings.fps = 10;
    settings.preset = u"ultrafast"_s;
    VideoWriter writer(path, settings);
    VideoFrameBuffer buffer(size);
    for (int i = 0; i < 6; ++i) {
        buffer.image().fill(i < 3 ? QColor(220, 0, 0) : QColor(0, 0, 220));
        QVERIFY(convertToYuv(buffer));
        writer.write(buffer, i);
    }
    writer.finish();
}

bool mostly(const QImage &frame, QColor colour)
{
    if (frame.isNull())
        return false;
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    return std::abs(centre.red() - colour.red()) < 60 && std::abs(centre.blue() - colour.blue()) < 60;
}

} // namespace

class tst_VideoPlayerView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void framesComeFittedAndTheVideoLoops();
    void playerGoneWhilePlaying();

private:
    QTemporaryDir m_dir;
    QString m_clip;
};

void tst_VideoPlayerView::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath(u"clip.mp4"_s);
    writeRedThenBlue(m_clip);
}

// The frames reach the view already at the size it shows them, follow its size, and start over at the end.
void tst_VideoPlayerView::framesComeFittedAndTheVideoLoops()
{
    VideoPlayerView player;
    player.resize(270, 480);
    player.show();
    QSignalSpy shown(&player, &VideoPlayerView::firstFrameShown);
    player.play(m_clip);
    QVERIFY(shown.wait(30000));
    const qreal ratio = player.devicePixelRatioF();
    QCOMPARE(player.frame().size(), (QSizeF(270, 480) * ratio).toSize());

    // A frame from each half, then the first half again: the clip has looped.
    QTRY_VERIFY_WITH_TIMEOUT(mostly(player.frame(), Qt::blue), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(mostly(player.frame(), Qt::red), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(mostly(player.frame(), Qt::blue), 30000);

    // A narrower view: the frames keep the video's shape inside it.
    player.resize(135, 480);
    QTRY_COMPARE_WITH_TIMEOUT(player.frame().size(), (QSizeF(135, 240) * ratio).toSize(), 30000);
    QCOMPARE(shown.count(), 1);

    player.play({});
    QVERIFY(!player.hasFrame());
}

// A player removed mid-playback leaves nothing behind that reaches it: its stage lets it go, and a player that
// comes after shows its frames.
void tst_VideoPlayerView::playerGoneWhilePlaying()
{
    VideoPreviewStage stage;
    stage.resize(405, 720);
    stage.show();
    stage.setVideo(m_clip);
    QPointer<VideoPlayerView> first = stage.player();
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(first && first->hasFrame(), 30000);
    stage.setVideo({});
    QVERIFY(!stage.player());
    QTRY_VERIFY(!first);

    auto *direct = new VideoPlayerView;
    direct->resize(100, 100);
    direct->show();
    direct->play(m_clip);
    QTRY_VERIFY_WITH_TIMEOUT(direct->hasFrame(), 30000);
    delete direct; // while frames are being decoded and converted

    stage.setVideo(m_clip);
    QVERIFY(stage.player());
    QTRY_VERIFY_WITH_TIMEOUT(stage.player()->hasFrame(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(mostly(stage.player()->frame(), Qt::blue), 30000);
}

VESKO_GUI_TEST_MAIN(tst_VideoPlayerView)
#include "tst_VideoPlayerView.moc"
