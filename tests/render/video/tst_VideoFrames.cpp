/*
 * Renders frames from RenderPlans built from the fixture storyboards and styles, and compares them
 * with golden images kept at a sixth of full size. The frames cover the intro, every backdrop in
 * both styles, each scene kind, text animations paired with transitions, the closing card and
 * every format. Times come from the plan's timeline, so each case lands at a chosen point within a
 * scene. Further tests check three things. Times outside the video repeat the first and last
 * frames. Frames drawn on eight threads match sequential ones exactly. A copy of the plan with
 * rowFilledBackdrop set draws within two levels of the original.
 */
#include "VideoFixtures.h"
#include "render/video/RenderPlan.h"
#include "render/video/VideoFrame.h"
#include "render/visual/RenderBitmap.h"
#include "support/GoldenImage.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Goldens are kept at a sixth of the frame's size.
constexpr int goldenFactor = 6;

// Scenes are in the order title, stat, screenshot, so indices 0, 1 and 2 in the tests refer to
// them; every test using it shares the seed 7.
VideoStoryboard mixedStoryboard()
{
    VideoStoryboard storyboard;
    storyboard.scenes = {
        titleScene(u"Planifiez toute la semaine en dix minutes"_s, u"Un calendrier pour vos marques"_s),
        statScene(u"+38 %"_s, u"D'engagement en un mois"_s, u"Sur nos clients actifs"_s),
        screenshotScene(0, u"Tout au même endroit"_s, u"Brouillons, visuels et publications"_s)};
    storyboard.callToAction = u"Essayez gratuitement"_s;
    storyboard.motion.seed = 7;
    return storyboard;
}

// The style is taken by value and its screenshots replaced by one generated PNG; 60×120 gives a
// portrait picture, 160×100 a landscape one.
VideoStyle styleWithScreenshot(VideoStyle style, QSize screenshot)
{
    style.screenshots = {videoPictureBytes(screenshot, QColor(250, 250, 252), QColor(200, 205, 230))};
    return style;
}

// Renders the full frame, then reduces it by goldenFactor for the golden comparison.
QImage frameAt(const RenderPlan &plan, double t)
{
    return goldenThumbnail(renderVideoFrame(plan, t), goldenFactor);
}

} // namespace

class tst_VideoFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void intro_data();
    void intro();
    void backdrops_data();
    void backdrops();
    void scenes_data();
    void scenes();
    void textAnimations_data();
    void textAnimations();
    void outro_data();
    void outro();
    void formats_data();
    void formats();
    void timeOutsideTheVideoIsClamped();
    void threadsDrawTheSameBytes();
    void sharedLayersDrawTheSameFrames_data();
    void sharedLayersDrawTheSameFrames();
};

void tst_VideoFrames::intro_data()
{
    QTest::addColumn<double>("t");
    QTest::newRow("0") << 0.0;
    QTest::newRow("0.6") << 0.6;
    QTest::newRow("1.25") << 1.25;
}

void tst_VideoFrames::intro()
{
    QFETCH(double, t);
    const RenderPlan plan = RenderPlan::init(mixedStoryboard(), darkVideoStyle(), VideoFormat::vertical);
    VESKO_COMPARE_GOLDEN(frameAt(plan, t), u"video-intro-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
}

void tst_VideoFrames::backdrops_data()
{
    QTest::addColumn<VideoMotion::Backdrop>("backdrop");
    QTest::addColumn<bool>("dark");
    // Two rows per backdrop, named after its raw value with -dark or -light appended.
    for (VideoMotion::Backdrop backdrop : VideoMotion::allBackdrops()) {
        const QByteArray name = rawValue(backdrop).toLatin1();
        QTest::newRow(name + "-dark") << backdrop << true;
        QTest::newRow(name + "-light") << backdrop << false;
    }
}

void tst_VideoFrames::backdrops()
{
    QFETCH(VideoMotion::Backdrop, backdrop);
    QFETCH(bool, dark);
    // A storyboard with no scenes; only drawBackdrop is called, at 2.5 s, onto a bitmap of the
    // plan's size, so the golden holds the backdrop alone.
    VideoStoryboard storyboard;
    storyboard.motion.backdrop = backdrop;
    storyboard.motion.seed = 3;
    const RenderPlan plan = RenderPlan::init(storyboard, dark ? darkVideoStyle() : lightVideoStyle(),
                                             VideoFormat::square);
    QImage image = makeRenderBitmap(plan.size.toSize());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawBackdrop(painter, plan, 2.5);
    painter.end();
    VESKO_COMPARE_GOLDEN(goldenThumbnail(image, goldenFactor),
                         u"video-backdrop-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
}

void tst_VideoFrames::scenes_data()
{
    QTest::addColumn<int>("scene");
    QTest::addColumn<bool>("photo");
    QTest::addColumn<QSize>("screenshot");
    QTest::addColumn<double>("tau");
    // tau is the time since the scene's start; hand-over samples the stat scene only 0.15 s after
    // it begins.
    QTest::newRow("title") << 0 << false << QSize(60, 120) << 1.6;
    QTest::newRow("title-photo") << 0 << true << QSize(60, 120) << 1.6;
    QTest::newRow("stat-mid-count") << 1 << false << QSize(60, 120) << 0.9;
    QTest::newRow("screenshot-phone") << 2 << false << QSize(60, 120) << 2.0;
    QTest::newRow("screenshot-desktop") << 2 << false << QSize(160, 100) << 2.0;
    QTest::newRow("hand-over") << 1 << false << QSize(60, 120) << 0.15;
}

void tst_VideoFrames::scenes()
{
    QFETCH(int, scene);
    QFETCH(bool, photo);
    QFETCH(QSize, screenshot);
    QFETCH(double, tau);
    VideoStyle style = styleWithScreenshot(darkVideoStyle(), screenshot);
    if (photo)
        style.imageData = {videoPictureBytes(QSize(300, 400), QColor(30, 90, 160), QColor(240, 180, 90))};
    const RenderPlan plan = RenderPlan::init(mixedStoryboard(), style, VideoFormat::vertical);
    // For example, stat-mid-count renders at sceneStarts[1] + 0.9.
    const double t = plan.timeline.sceneStarts[scene] + tau;
    VESKO_COMPARE_GOLDEN(frameAt(plan, t), u"video-scene-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
}

void tst_VideoFrames::textAnimations_data()
{
    QTest::addColumn<VideoMotion::TextAnimation>("animation");
    QTest::addColumn<VideoMotion::Transition>("transition");
    const QList<VideoMotion::Transition> transitions = VideoMotion::allTransitions();
    // Animation k is paired with transition k modulo their count, so every animation appears once
    // and transitions repeat when animations outnumber them.
    int i = 0;
    for (VideoMotion::TextAnimation animation : VideoMotion::allTextAnimations()) {
        QTest::newRow(rawValue(animation).toLatin1()) << animation << transitions[i % transitions.size()];
        ++i;
    }
}

void tst_VideoFrames::textAnimations()
{
    QFETCH(VideoMotion::TextAnimation, animation);
    QFETCH(VideoMotion::Transition, transition);
    VideoStoryboard storyboard;
    storyboard.scenes = {titleScene(u"Trois lignes de titre qui entrent une à une"_s, u"Et un sous-titre"_s),
                         titleScene(u"Suite"_s)};
    storyboard.motion.text = animation;
    storyboard.motion.transition = transition;
    storyboard.motion.alignment = VideoMotion::Alignment::center;
    const RenderPlan plan = RenderPlan::init(storyboard, lightVideoStyle(), VideoFormat::square);
    // Mid-entrance of the headline; the transition shows on the scene's exit, inside the hand-over.
    const double start = plan.timeline.sceneStarts[0];
    // Room for two square frames of 1080 pixels reduced by goldenFactor side by side: 360 by 180.
    QImage both(QSize(2 * 1080 / goldenFactor, 1080 / goldenFactor), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&both);
    painter.drawImage(0, 0, frameAt(plan, start + 0.75));
    // The second frame is 0.15 s before the first scene's duration ends.
    painter.drawImage(1080 / goldenFactor, 0, frameAt(plan, start + plan.timeline.sceneDurations[0] - 0.15));
    painter.end();
    VESKO_COMPARE_GOLDEN(both, u"video-text-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
}

void tst_VideoFrames::outro_data()
{
    QTest::addColumn<QString>("callToAction");
    QTest::newRow("one-line") << u"Essayez gratuitement"_s;
    QTest::newRow("two-lines") << u"Réservez votre démonstration personnalisée avec notre équipe dès aujourd'hui"_s;
}

void tst_VideoFrames::outro()
{
    QFETCH(QString, callToAction);
    VideoStoryboard storyboard = mixedStoryboard();
    storyboard.callToAction = callToAction;
    const RenderPlan plan = RenderPlan::init(storyboard, darkVideoStyle(), VideoFormat::vertical);
    // The short call to action must fit one line and the long one must wrap to exactly two.
    QCOMPARE(plan.ctaBlock.lineCount(), QTest::currentDataTag() == QByteArray("one-line") ? 1 : 2);
    VESKO_COMPARE_GOLDEN(frameAt(plan, plan.timeline.outroStart + 2.0),
                         u"video-outro-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
}

void tst_VideoFrames::formats_data()
{
    QTest::addColumn<VideoFormat>("format");
    for (VideoFormat format : allVideoFormats())
        QTest::newRow(rawValue(format).toLatin1()) << format;
}

void tst_VideoFrames::formats()
{
    QFETCH(VideoFormat, format);
    VideoStoryboard storyboard = mixedStoryboard();
    // Every format uses the grid backdrop, so only the format varies between rows.
    storyboard.motion.backdrop = VideoMotion::Backdrop::grid;
    const RenderPlan plan = RenderPlan::init(storyboard, styleWithScreenshot(lightVideoStyle(), QSize(160, 100)),
                                             format);
    // The screenshot scene, settled.
    VESKO_COMPARE_GOLDEN(frameAt(plan, plan.timeline.sceneStarts[2] + 2.2),
                         u"video-format-%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())));
}

void tst_VideoFrames::timeOutsideTheVideoIsClamped()
{
    VideoStoryboard storyboard;
    // A storyboard without scenes and only a short call to action keeps the video minimal.
    storyboard.callToAction = u"Go"_s;
    const RenderPlan plan = RenderPlan::init(storyboard, darkVideoStyle(), VideoFormat::square);
    // A time of -3 must give the frame at 0, and a time 5 past total the frame at total.
    QCOMPARE(renderVideoFrame(plan, -3), renderVideoFrame(plan, 0));
    const QImage end = renderVideoFrame(plan, plan.timeline.total);
    QCOMPARE(renderVideoFrame(plan, plan.timeline.total + 5), end);
    // The progress bar is full at the end and empty at the start.
    const int y = end.height() - 2;
    const QColor accent = plan.accent.toQColor();
    const QColor right = end.pixelColor(end.width() - 2, y);
    QVERIFY(std::abs(right.red() - accent.red()) < 3 && std::abs(right.blue() - accent.blue()) < 3);
    const QColor startRight = renderVideoFrame(plan, 0).pixelColor(end.width() - 2, y);
    QVERIFY(std::abs(startRight.blue() - accent.blue()) > 20);
}

void tst_VideoFrames::threadsDrawTheSameBytes()
{
    VideoStoryboard storyboard = mixedStoryboard();
    storyboard.motion.text = VideoMotion::TextAnimation::typewriter;
    const RenderPlan plan = RenderPlan::init(storyboard, styleWithScreenshot(darkVideoStyle(), QSize(60, 120)),
                                             VideoFormat::square);
    // The intro name and the count-up are shaped per frame; the rest comes from the plan's outlines.
    QList<double> times{0.7,
                        1.0,
                        plan.timeline.sceneStarts[0] + 1.0,
                        plan.timeline.sceneStarts[1] + 0.6,
                        plan.timeline.sceneStarts[1] + 0.9,
                        plan.timeline.sceneStarts[2] + 1.5,
                        plan.timeline.outroStart + 1.0,
                        plan.timeline.outroStart + 2.0};
    // The sequential frames are the reference the parallel ones are checked against.
    QList<QImage> sequential;
    for (double t : times)
        sequential.append(renderVideoFrame(plan, t));
    // A local pool of 8 threads, so the number of frames drawn at once does not depend on the
    // global pool.
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    // blockingMapped returns results in the order of times, so index i pairs each parallel frame
    // with its sequential one.
    const QList<QImage> parallel = QtConcurrent::blockingMapped(
        &pool, times, [&plan](double t) { return renderVideoFrame(plan, t); });
    QCOMPARE(parallel.size(), sequential.size());
    for (qsizetype i = 0; i < times.size(); ++i)
        QVERIFY2(parallel[i] == sequential[i], qPrintable(u"frame at %1 s differs"_s.arg(times[i])));
}

void tst_VideoFrames::sharedLayersDrawTheSameFrames_data()
{
    // Reuses the backdrop rows, both styles for each backdrop.
    backdrops_data();
}

void tst_VideoFrames::sharedLayersDrawTheSameFrames()
{
    QFETCH(VideoMotion::Backdrop, backdrop);
    QFETCH(bool, dark);
    VideoStoryboard storyboard = mixedStoryboard();
    storyboard.motion.backdrop = backdrop;
    // A zoom transition makes the backdrop layers appear at changing scales during the hand-over.
    storyboard.motion.transition = VideoMotion::Transition::zoom;
    const RenderPlan plan = RenderPlan::init(
        storyboard, styleWithScreenshot(dark ? darkVideoStyle() : lightVideoStyle(), QSize(60, 120)),
        VideoFormat::square);
    // The copy differs from plan only in rowFilledBackdrop, so any difference comes from how the
    // backdrop is laid.
    RenderPlan rowFilled = plan;
    rowFilled.rowFilledBackdrop = true;
    // The intro, a scene settled, a scene leaving while the next comes in, and the closing card: the orbs and the
    // wash at four places and sizes.
    const QList<double> times{0.5, plan.timeline.sceneStarts[0] + 1.4, plan.timeline.sceneStarts[1] - 0.1,
                              plan.timeline.outroStart + 1.2};
    for (double t : times) {
        const int difference = largestChannelDifference(renderVideoFrame(rowFilled, t), renderVideoFrame(plan, t));
        // Each sampled frame may differ by at most two levels, the same tolerance as the smooth
        // layer tests.
        QVERIFY2(difference <= 2, qPrintable(u"frame at %1 s differs by %2 levels"_s.arg(t).arg(difference)));
    }
}

VESKO_GUI_TEST_MAIN(tst_VideoFrames)
#include "tst_VideoFrames.moc"
