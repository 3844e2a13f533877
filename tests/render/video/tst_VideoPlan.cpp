/*
 * Checks the planning stage of video rendering without encoding anything: the timeline built from
 * a storyboard, the easing and seeded random helpers, and the RenderPlan that RenderPlan::init
 * derives from a storyboard, a VideoStyle and a VideoFormat. Most tests build a storyboard from
 * the fixture scene helpers, call RenderPlan::init, then read colours, scene layouts, device
 * geometry and outro placement straight off the plan's fields. Data-driven slots pair with a _data
 * function whose rows QTest feeds in through QFETCH. Layout checks work in pixels of the plan's
 * frame: 1080 × 1920 for vertical, 1920 × 1080 for landscape.
 */
#include "VideoFixtures.h"
#include "render/video/RenderPlan.h"
#include "render/video/VideoFrame.h"
#include "render/video/VideoRenderer.h"
#include "render/video/VideoTimeline.h"
#include "render/visual/RenderColor.h"
#include "support/TestMain.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Builds a storyboard holding only the given scenes and call to action; the default empty cta
// leaves the outro with no call-to-action text, as outroStackWithoutCallToAction checks.
VideoStoryboard storyboardOf(const QList<VideoStoryboard::Scene> &scenes, const QString &cta = {})
{
    VideoStoryboard storyboard;
    storyboard.scenes = scenes;
    storyboard.callToAction = cta;
    return storyboard;
}

} // namespace

// QTest runs each private slot as a test; a slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class tst_VideoPlan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void timeline_data();
    void timeline();
    void easingCurves();
    void splitMixStream();
    void decorationsFromSeed();
    void paletteRotation_data();
    void paletteRotation();
    void unparsableBrandColoursFallBackToPrimary();
    void framesAndBatches_data();
    void framesAndBatches();
    void bitRates();
    void tempo_data();
    void tempo();
    void watermarkColorFollowsScenes();
    void statBottomColor();
    void scrimTint();
    void titleScenesTakePicturesInTurn();
    void titleAlignment();
    void statLayout();
    void screenshotArrangement_data();
    void screenshotArrangement();
    void screenshotScrolling();
    void outroStackWithoutCallToAction();
    void hugeTextsStayInTheFrame_data();
    void hugeTextsStayInTheFrame();
    void logoFallsBackToMonogram();
    void samePlanTwiceAndWorkerCopiesMatch();
};

void tst_VideoPlan::timeline_data()
{
    QTest::addColumn<QList<double>>("durations");
    QTest::addColumn<QList<double>>("starts");
    QTest::addColumn<QList<double>>("clamped");
    QTest::addColumn<double>("outroStart");
    QTest::addColumn<double>("total");
    QTest::newRow("two scenes of 3 s") << QList<double>{3, 3} << QList<double>{1.25, 3.9} << QList<double>{3, 3} << 6.55
                                       << 8.95;
    QTest::newRow("no scenes") << QList<double>{} << QList<double>{} << QList<double>{} << 1.25 << 3.65;
    // NaN and infinity both read as 3 s, 0.5 s is raised to 1.5 s and 20 s is cut to 8 s, so the
    // third scene starts at 3.9 + 1.5 − 0.35 = 5.05 and the outro at 5.05 + 8 − 0.35 = 12.7.
    QTest::newRow("NaN, 0.5 and 20") << QList<double>{std::numeric_limits<double>::quiet_NaN(), 0.5, 20}
                                     << QList<double>{1.25, 3.9, 5.05} << QList<double>{3, 1.5, 8} << 12.7 << 15.1;
    QTest::newRow("infinity") << QList<double>{std::numeric_limits<double>::infinity()} << QList<double>{1.25}
                              << QList<double>{3} << 3.9 << 6.3;
}

void tst_VideoPlan::timeline()
{
    QFETCH(QList<double>, durations);
    QFETCH(QList<double>, starts);
    QFETCH(QList<double>, clamped);
    QFETCH(double, outroStart);
    QFETCH(double, total);
    VideoStoryboard storyboard;
    for (double d : durations)
        storyboard.scenes.append(titleScene(u"Titre"_s, {}, d));
    const Timeline timeline = Timeline::init(storyboard);
    QCOMPARE(timeline.sceneStarts.size(), starts.size());
    for (qsizetype i = 0; i < starts.size(); ++i) {
        // Starts are sums of doubles, so they are compared fuzzily; the clamped durations must
        // match exactly.
        QVERIFY(qFuzzyCompare(timeline.sceneStarts[i], starts[i]));
        QCOMPARE(timeline.sceneDurations[i], clamped[i]);
    }
    QVERIFY(std::abs(timeline.outroStart - outroStart) < 1e-9);
    QVERIFY(std::abs(timeline.total - total) < 1e-9);
}

void tst_VideoPlan::easingCurves()
{
    // progressBetween clamps to 0..1, so times before and after the span give the end values.
    QCOMPARE(progressBetween(-1, 0, 1), 0.0);
    QCOMPARE(progressBetween(0.5, 0, 1), 0.5);
    QCOMPARE(progressBetween(3, 0, 1), 1.0);
    // These values match the usual cubic and quartic easing formulas: 4 × 0.25³ = 0.0625, 1 − 0.5³
    // = 0.875 and 1 − 0.5⁴ = 0.9375.
    QCOMPARE(easeInOutCubic(0.25), 0.0625);
    QCOMPARE(easeInOutCubic(0.75), 0.9375);
    QCOMPARE(easeOutCubic(0.5), 0.875);
    QCOMPARE(easeOutQuart(0.5), 0.9375);
    // Overshoots above 1 before settling; both ends are exact.
    QVERIFY(easeOutBack(0.7, 1.4) > 1);
    QCOMPARE(easeOutBack(0, 1.4), 0.0);
    QCOMPARE(easeOutBack(1, 1.4), 1.0);
    // An input of 2 still gives exactly 1, so inputs past the end are held there.
    QCOMPARE(easeOutBack(2, 1.4), 1.0);
}

void tst_VideoPlan::splitMixStream()
{
    // The first three outputs for seed 1 are pinned, so any change to the stream that the
    // decoration tests rely on shows up here.
    SplitMix64 one(1);
    QCOMPARE(one.next(), 0x910a2dec89025cc1ull);
    QCOMPARE(one.next(), 0xbeeb8da1658eec67ull);
    QCOMPARE(one.next(), 0xf893a2eefb32555eull);
    // Seed 0 starts from the golden-ratio increment.
    SplitMix64 zero(0);
    QCOMPARE(zero.next(), 0x6e789e6aa1b965f4ull);
    QCOMPARE(zero.next(), 0x06c45d188009454full);
    SplitMix64 units(0);
    // unit() keeps the top 53 bits of the next output and scales them by 2⁻⁵³, so the result lies
    // in [0, 1) and comes from the same first value next() would return.
    const double u = units.unit();
    QVERIFY(u >= 0 && u < 1);
    QCOMPARE(u, double(0x6e789e6aa1b965f4ull >> 11) * 0x1.0p-53);
}

void tst_VideoPlan::decorationsFromSeed()
{
    const QSizeF size(1080, 1920);
    // Seed 1 keeps the fixed orbs and draws the pan shift and grid from the first two values of its stream.
    const VideoDecorations one = drawDecorations(1, size);
    QCOMPARE(one.orbs.size(), 3);
    QCOMPARE(one.orbs[1].base, QPointF(0.86, 0.78));
    QCOMPARE(one.orbs[2].phase, 4.2);
    QCOMPARE(one.washPhase, 0.0);
    // The pan shift keeps the two low bits of seed 1's first output, so it is between 0 and 3.
    QCOMPARE(one.kenBurnsShift, int(0x910a2dec89025cc1ull & 3));
    // The grid step is the frame width divided by 11: 1080 / 11 here.
    QVERIFY(std::abs(one.gridStep - 1080.0 / 11) < 1e-9);

    // Seed 0 gives drawn values for the first orb's base, radius, speed and phase and for the wash
    // phase; the exact numbers pin the order in which they are drawn.
    const VideoDecorations zero = drawDecorations(0, size);
    QVERIFY(std::abs(zero.orbs[0].base.x() - 0.4424835175207484) < 1e-12);
    QVERIFY(std::abs(zero.orbs[0].base.y() - 0.10220436813778211) < 1e-12);
    QVERIFY(std::abs(zero.orbs[0].radius - 0.7412645934461486) < 1e-12);
    QVERIFY(std::abs(zero.orbs[0].speed - 0.20552320597613097) < 1e-12);
    QVERIFY(std::abs(zero.orbs[0].phase - 2.05560579928983) < 1e-12);
    QVERIFY(std::abs(zero.washPhase - 3.070383879430131) < 1e-12);
    const VideoDecorations golden = drawDecorations(0x9E3779B97F4A7C15ull, size);
    QCOMPARE(golden.orbs[2].base, zero.orbs[2].base);
    QCOMPARE(golden.gridStep, zero.gridStep);
}

// The rows fit the non-negative remainder of the palette number by 3: −1 and −4 both give 2, 3
// gives 0 and 7 gives 1.
void tst_VideoPlan::paletteRotation_data()
{
    QTest::addColumn<qint64>("palette");
    QTest::addColumn<int>("rotation");
    QTest::newRow("0") << qint64(0) << 0;
    QTest::newRow("-1") << qint64(-1) << 2;
    QTest::newRow("-4") << qint64(-4) << 2;
    QTest::newRow("3") << qint64(3) << 0;
    QTest::newRow("7") << qint64(7) << 1;
}

void tst_VideoPlan::paletteRotation()
{
    QFETCH(qint64, palette);
    QFETCH(int, rotation);
    QCOMPARE(vesko::paletteRotation(palette), rotation);
    VideoStoryboard storyboard;
    storyboard.motion.palette = palette;
    const VideoStyle style = darkVideoStyle();
    const RenderPlan plan = RenderPlan::init(storyboard, style, VideoFormat::square);
    const QList<RenderColor> brand{RenderColor::fromHex(style.primaryHex, {}),
                                   RenderColor::fromHex(style.secondaryHex, {}),
                                   RenderColor::fromHex(style.accentHex, {})};
    // The rotation chooses which brand colour becomes primary, and the other two follow in order:
    // with rotation 2, primary takes the accent hex, secondary the primary hex and accent the
    // secondary hex.
    QCOMPARE(plan.primary, brand[rotation]);
    QCOMPARE(plan.secondary, brand[(rotation + 1) % 3]);
    QCOMPARE(plan.accent, brand[(rotation + 2) % 3]);
}

void tst_VideoPlan::unparsableBrandColoursFallBackToPrimary()
{
    VideoStyle style = darkVideoStyle();
    style.secondaryHex = u"bleu"_s;
    style.accentHex = QString();
    style.backgroundHex = u"#zz"_s;
    // An unparsable or empty hex leaves secondary and accent on the primary colour, while a bad
    // background falls back to a fixed dark colour, which makes the plan dark with near-white
    // text.
    const RenderPlan plan = RenderPlan::init({}, style, VideoFormat::vertical);
    QCOMPARE(plan.secondary, plan.primary);
    QCOMPARE(plan.accent, plan.primary);
    QCOMPARE(plan.background, (RenderColor{0.06, 0.06, 0.08, 1}));
    QCOMPARE(plan.baseText, nearWhite);
    QVERIFY(plan.isDarkBackground);
    QCOMPARE(plan.brandName, u"Atelier Nord"_s);
}

void tst_VideoPlan::framesAndBatches_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<int>("fps");
    QTest::addColumn<qint64>("frames");
    // Frame counts fit total × fps with fps held between 1 and 120: 3.65 × 30 = 109.5 gives 110,
    // 0.2 s at 1 fps still gives one frame, and 240 fps counts as 120.
    QTest::newRow("no scenes at 30 fps") << 3.65 << 30 << qint64(110);
    QTest::newRow("0.2 s at 1 fps") << 0.2 << 1 << qint64(1);
    QTest::newRow("fps 0 reads as 1") << 3.65 << 0 << qint64(4);
    QTest::newRow("fps -5 reads as 1") << 3.65 << -5 << qint64(4);
    QTest::newRow("fps 240 reads as 120") << 1.0 << 240 << qint64(120);
    QTest::newRow("half rounds away from zero") << 2.5 << 1 << qint64(3);
}

void tst_VideoPlan::framesAndBatches()
{
    QFETCH(double, total);
    QFETCH(int, fps);
    QFETCH(qint64, frames);
    QCOMPARE(videoFrameCount(total, fps), frames);
    // Worker counts do not depend on the row: the four pairs fit one fewer than the processor
    // count, at least 1 and at most 8.
    QCOMPARE(videoWorkerCount(1), 1);
    QCOMPARE(videoWorkerCount(2), 1);
    QCOMPARE(videoWorkerCount(4), 3);
    QCOMPARE(videoWorkerCount(16), 8);
}

void tst_VideoPlan::bitRates()
{
    // Square videos get a lower bit rate than the two 1920-pixel formats.
    QCOMPARE(videoBitRate(VideoFormat::vertical), 10'000'000);
    QCOMPARE(videoBitRate(VideoFormat::landscape), 10'000'000);
    QCOMPARE(videoBitRate(VideoFormat::square), 6'000'000);
}

void tst_VideoPlan::tempo_data()
{
    QTest::addColumn<double>("duration");
    QTest::addColumn<VideoMotion::Pace>("pace");
    QTest::addColumn<double>("tempo");
    // The rows fit a balanced tempo of 1 at 3 s that shrinks for shorter scenes, a punchy factor
    // of 0.68 on top of it, and a result held between 0.4 and 1.3, which calm scenes reach at 2.05
    // s and keep at 8 s.
    QTest::newRow("punchy 1.5 s") << 1.5 << VideoMotion::Pace::punchy << 0.68 * 0.65625;
    QTest::newRow("balanced 3 s") << 3.0 << VideoMotion::Pace::balanced << 1.0;
    QTest::newRow("balanced 1.5 s") << 1.5 << VideoMotion::Pace::balanced << 0.65625;
    QTest::newRow("calm 2.05 s reaches the bound") << 2.05 << VideoMotion::Pace::calm << 1.3;
    QTest::newRow("calm 8 s stays at the bound") << 8.0 << VideoMotion::Pace::calm << 1.3;
    QTest::newRow("punchy floor") << 0.1 << VideoMotion::Pace::punchy << 0.4;
}

void tst_VideoPlan::tempo()
{
    QFETCH(double, duration);
    QFETCH(VideoMotion::Pace, pace);
    QFETCH(double, tempo);
    // The message prints the actual tempo, so a failing row shows how far off it is.
    QVERIFY2(std::abs(sceneTempo(duration, pace) - tempo) < 1e-12,
             qPrintable(QString::number(sceneTempo(duration, pace))));
}

void tst_VideoPlan::watermarkColorFollowsScenes()
{
    // The second scene's colour is set by hand so the cross-fade shows on every component.
    const VideoStoryboard storyboard = storyboardOf({titleScene(u"Un"_s), titleScene(u"Deux"_s)});
    RenderPlan plan = RenderPlan::init(storyboard, lightVideoStyle(), VideoFormat::square);
    plan.scenes[1].textColor = RenderColor{1, 0, 0, 1};
    const double second = plan.timeline.sceneStarts[1];
    // Before any scene, including negative times, the watermark keeps the base text colour.
    QCOMPARE(watermarkColor(plan, 0), plan.baseText);
    QCOMPARE(watermarkColor(plan, -1), plan.baseText);
    // At the very start of a scene the mix has not begun: still the previous colour.
    QCOMPARE(watermarkColor(plan, second), plan.scenes[0].textColor);
    // The cross-fade lasts 0.35 s, the same span by which the timeline overlaps scenes, so 0.35 s
    // after the start it is wholly the new colour.
    QCOMPARE(watermarkColor(plan, second + 0.35), (RenderColor{1, 0, 0, 1}));
    const RenderColor half = watermarkColor(plan, second + 0.175);
    // Halfway, 0.175 s in, red mixes linearly with the previous colour; the expectation uses
    // baseText because the first scene's colour is the same here, as the check at the scene start
    // implies.
    QVERIFY(std::abs(half.r - (plan.baseText.r + 1) / 2) < 1e-9);
    // Once the outro has begun, the watermark is back on the base text colour.
    QCOMPARE(watermarkColor(plan, plan.timeline.outroStart + 1), plan.baseText);
}

void tst_VideoPlan::statBottomColor()
{
    // A dark accent on a dark background never reaches 3.2 before the text colour itself.
    const RenderColor dark{0.06, 0.06, 0.08, 1};
    const RenderColor bottom = vesko::statBottomColor({0.9, 0.3, 0.2, 1}, nearWhite, dark);
    QVERIFY(contrastRatio(bottom, dark) >= 3.2);
    QCOMPARE(bottom.a, 1.0);
    // The first 5 % step that reads is taken, not a later one.
    const RenderColor accent{0.36, 0.36, 0.96, 1};
    const RenderColor chosen = vesko::statBottomColor(accent, nearWhite, dark);
    bool matched = false;
    // Replays the expected search: blend the accent towards the text colour in 21 steps of 0.05
    // and keep the first step that reaches a 3.2 contrast both against the background and against
    // the background tinted 30 % towards the accent.
    for (int step = 0; step <= 20 && !matched; ++step) {
        const RenderColor c = accent.blendedTowards(nearWhite, step * 0.05);
        if (contrastRatio(c, dark) >= 3.2 && contrastRatio(c, dark.blendedTowards(accent, 0.3)) >= 3.2) {
            QCOMPARE(chosen, c.withAlpha(1));
            matched = true;
        }
    }
    QVERIFY(matched);
    // Nothing reads: the text colour, opaque.
    const RenderColor grey{0.5, 0.5, 0.5, 1};
    QCOMPARE(vesko::statBottomColor(grey, grey.withAlpha(0.5), grey), grey.withAlpha(1));
}

void tst_VideoPlan::scrimTint()
{
    // A colour is halved, {0.2, 0.1, 0.4} giving {0.1, 0.05, 0.2}; a light colour instead gives a
    // tint far darker than half of itself.
    QCOMPARE(vesko::scrimTint({0.2, 0.1, 0.4, 1}), (RenderColor{0.1, 0.05, 0.2, 1}));
    QCOMPARE(vesko::scrimTint({0.96, 0.95, 0.94, 1}), (RenderColor{0.03, 0.02, 0.04, 1}));
    // The scrim is drawn at the requested size, 54 × 96 here, not at the frame's size.
    const QImage scrim = makeScrimImage(VideoFormat::vertical, 54, 96, {0.2, 0.1, 0.4, 1}, {1, 0, 0, 1});
    QCOMPARE(scrim.size(), QSize(54, 96));
    // The lower part darkens more than the middle.
    QVERIFY(qAlpha(scrim.pixel(27, 90)) > qAlpha(scrim.pixel(27, 40)));
    const QImage wide = makeScrimImage(VideoFormat::landscape, 96, 54, {0.2, 0.1, 0.4, 1}, {1, 0, 0, 1});
    // In landscape the scrim darkens the left side more than the right, where the vertical scrim
    // darkens the bottom.
    QVERIFY(qAlpha(wide.pixel(2, 40)) > qAlpha(wide.pixel(90, 40)));
}

void tst_VideoPlan::titleScenesTakePicturesInTurn()
{
    VideoStyle style = darkVideoStyle();
    // Three pictures, the middle one undecodable.
    style.imageData = {videoPictureBytes(QSize(40, 30), Qt::red, Qt::blue), QByteArray("not an image"),
                       videoPictureBytes(QSize(30, 40), Qt::green, Qt::black)};
    const VideoStoryboard storyboard = storyboardOf({titleScene(u"A"_s), statScene(u"12"_s, u"B"_s), titleScene(u"C"_s),
                                                     screenshotScene(-1, u"D"_s), titleScene(u"E"_s)});
    const RenderPlan plan = RenderPlan::init(storyboard, style, VideoFormat::vertical);
    // Only title scenes take pictures, and only decodable ones, in turn: A takes the first, C the
    // third, and E wraps back to the first; the stat and screenshot scenes get none.
    QCOMPARE(plan.scenes[0].image.size(), QSize(40, 30));
    QVERIFY(plan.scenes[1].image.isNull());
    QCOMPARE(plan.scenes[2].image.size(), QSize(30, 40));
    QVERIFY(plan.scenes[3].image.isNull());
    QCOMPARE(plan.scenes[4].image.size(), QSize(40, 30));
    // The scrim is made at frame size once a title has a picture; text over a picture turns
    // near-white while the stat scene keeps the base text colour.
    QCOMPARE(plan.scrim.size(), QSize(1080, 1920));
    QCOMPARE(plan.scenes[0].textColor, nearWhite);
    QCOMPARE(plan.scenes[1].textColor, plan.baseText);

    style.imageData = {QByteArray("nothing")};
    const RenderPlan without = RenderPlan::init(storyboard, style, VideoFormat::vertical);
    // With no decodable picture there is neither a scrim nor a title picture.
    QVERIFY(without.scrim.isNull());
    QVERIFY(without.scenes[0].image.isNull());
}

void tst_VideoPlan::titleAlignment()
{
    VideoStyle style = darkVideoStyle();
    VideoStoryboard storyboard = storyboardOf({titleScene(u"Un titre"_s, u"Un sous-titre"_s)});
    storyboard.motion.alignment = VideoMotion::Alignment::center;
    // Centred alignment holds in landscape without a picture, gives way in landscape once a
    // picture is present, and holds again in the vertical format with the same picture.
    const RenderPlan plain = RenderPlan::init(storyboard, style, VideoFormat::landscape);
    QVERIFY(plain.scenes[0].centered);
    style.imageData = {videoPictureBytes(QSize(40, 30), Qt::red, Qt::blue)};
    const RenderPlan photo = RenderPlan::init(storyboard, style, VideoFormat::landscape);
    QVERIFY(!photo.scenes[0].centered);
    const RenderPlan vertical = RenderPlan::init(storyboard, style, VideoFormat::vertical);
    QVERIFY(vertical.scenes[0].centered);

    const SceneLayout &scene = plain.scenes[0];
    const double u = plain.unit;
    // In landscape the text column starts 8 % in from the left and the centre line sits at half
    // the 1920 width.
    QCOMPARE(scene.textX, 0.08 * 1920);
    QCOMPARE(scene.centerX, 960.0);
    QCOMPARE(scene.eyebrow.width > 0, true);
    // The stack runs eyebrow, a 30u gap, headline, 40u to the bar, then 46u to the subtext, where
    // u is the plan's unit.
    QVERIFY(std::abs(scene.headlineTop - (scene.eyebrowTop + scene.eyebrowHeight + 30 * u)) < 1e-9);
    QVERIFY(std::abs(scene.barY - (scene.headlineTop + scene.headline.height() + 40 * u)) < 1e-9);
    QVERIFY(std::abs(scene.subtextTop - (scene.barY + 46 * u)) < 1e-9);
    QCOMPARE(scene.barWidth, std::min(0.24 * 0.6 * 1920, 190 * u));
    // Centred on its anchor: the stack's middle sits at 0.53 h.
    const double stack = scene.eyebrowHeight + 30 * u + scene.headline.height() + 48 * u + 38 * u
                         + scene.subtext.height();
    // The 48u and 38u in the stack add up to the same 86u as the 40u and 46u around the bar, so
    // the stack spans from the eyebrow top to the subtext bottom.
    QVERIFY(std::abs(scene.eyebrowTop + stack / 2 - 0.53 * 1080) < 1e-6);
}

void tst_VideoPlan::statLayout()
{
    const VideoStoryboard storyboard = storyboardOf(
        {statScene(u"+25 %"_s, u"De ventes"_s, u"En un an"_s), statScene(QString(), u"Sans chiffre"_s)});
    const RenderPlan plan = RenderPlan::init(storyboard, darkVideoStyle(), VideoFormat::vertical);
    const SceneLayout &withFigure = plan.scenes[0];
    // A vertical stat scene is centred, its figure can animate, and the figure fits inside the 8 %
    // side margins: at most 1080 − 172.8 = 907.2 pixels.
    QVERIFY(withFigure.stat);
    QVERIFY(withFigure.centered);
    QVERIFY(withFigure.stat->value.isAnimatable);
    QVERIFY(withFigure.stat->finalWidth <= 1080 - 2 * 0.08 * 1080);
    // The figure sits 34 below the eyebrow and the bar 40 below the figure; with no figure the bar
    // takes the figure's place, 34 below the eyebrow.
    QVERIFY(std::abs(withFigure.stat->top - (withFigure.eyebrowTop + withFigure.eyebrowHeight + 34)) < 1e-9);
    QVERIFY(std::abs(withFigure.barY - (withFigure.stat->top + withFigure.stat->height + 40)) < 1e-9);
    QCOMPARE(withFigure.stat->topColor, plan.baseText);
    QCOMPARE(withFigure.barWidth, 150.0);

    const SceneLayout &empty = plan.scenes[1];
    QVERIFY(!empty.stat);
    QVERIFY(std::abs(empty.barY - (empty.eyebrowTop + empty.eyebrowHeight + 34)) < 1e-9);
    // Without a figure, the eyebrow still starts at least 12 % of the 1920 height down.
    QVERIFY(empty.eyebrowTop >= 0.12 * 1920);

    // A figure far too wide for the column is shrunk to fit it.
    const RenderPlan wide = RenderPlan::init(storyboardOf({statScene(u"1 234 567 890 €"_s, u"Budget"_s)}),
                                             darkVideoStyle(), VideoFormat::square);
    QVERIFY(wide.scenes[0].stat->finalWidth <= 1080 - 2 * 0.08 * 1080);
}

void tst_VideoPlan::screenshotArrangement_data()
{
    QTest::addColumn<VideoFormat>("format");
    QTest::addColumn<QSize>("screenshot"); // empty: no screenshot
    QTest::addColumn<bool>("phone");
    QTest::addColumn<bool>("sideBySide");
    // With no screenshot, only the vertical format gets a phone; a portrait screenshot gives a
    // phone in landscape and square and a wide one a desktop in vertical. The device sits beside
    // the text in landscape and when a square video shows a phone, and below the text otherwise.
    QTest::newRow("vertical, none: phone") << VideoFormat::vertical << QSize() << true << false;
    QTest::newRow("square, none: desktop stacked") << VideoFormat::square << QSize() << false << false;
    QTest::newRow("landscape, none: desktop") << VideoFormat::landscape << QSize() << false << true;
    QTest::newRow("landscape, portrait: phone") << VideoFormat::landscape << QSize(90, 160) << true << true;
    QTest::newRow("square, portrait: side by side") << VideoFormat::square << QSize(90, 160) << true << true;
    QTest::newRow("vertical, wide: desktop") << VideoFormat::vertical << QSize(160, 100) << false << false;
}

void tst_VideoPlan::screenshotArrangement()
{
    QFETCH(VideoFormat, format);
    QFETCH(QSize, screenshot);
    QFETCH(bool, phone);
    QFETCH(bool, sideBySide);
    VideoStyle style = lightVideoStyle();
    if (!screenshot.isEmpty())
        style.screenshots = {QByteArray("broken"), videoPictureBytes(screenshot, Qt::white, Qt::gray)};
    // Index 7 is out of range: the first screenshot that decodes is shown.
    const RenderPlan plan = RenderPlan::init(
        storyboardOf({screenshotScene(7, u"Votre tableau de bord"_s, u"Tout au même endroit"_s)}), style, format);
    const SceneLayout &scene = plan.scenes[0];
    QVERIFY(scene.device);
    const DeviceSceneLayout &device = *scene.device;
    QCOMPARE(device.geometry.kind == RenderDeviceKind::phone, phone);
    const QRectF frame = device.geometry.frame;
    const double w = plan.size.width();
    const double h = plan.size.height();
    if (sideBySide) {
        // The device sits right of the text column, vertically centred in its area.
        QVERIFY(frame.left() > 0.08 * w + 0.3 * w);
        QVERIFY(std::abs(frame.center().y() - (0.09 * h + 0.42 * h)) < 1e-6);
    } else {
        // Stacked layouts put the device below the subtext.
        QVERIFY(frame.top() > scene.subtextTop);
    }
    if (phone)
        QVERIFY(std::abs(frame.height() / frame.width() - 2.06) < 1e-9);
    if (format == VideoFormat::vertical && !phone) {
        // Wider than the frame, from the area's left edge.
        QCOMPARE(frame.width(), 1.22 * w);
        QCOMPARE(frame.left(), 50.0);
    }
    QVERIFY(!device.content.isNull());
    // The screen content is drawn 20 % wider than the device screen, rounded to whole pixels.
    QCOMPARE(device.content.width(), int(std::lround(device.geometry.screen.width() * 1.2)));
    // The glow reaches 0.7 of the frame's longer side.
    QCOMPARE(device.glowRadius, 0.7 * std::max(frame.width(), frame.height()));
    QVERIFY(!device.shadow.isNull());
    QVERIFY(device.shadowRect.contains(frame));
    // The device theme carries the style's brand name and, for the light style, a near-white
    // screen background.
    QCOMPARE(device.theme.label, u"Atelier Nord"_s);
    QCOMPARE(device.theme.screenBackground, (RenderColor{0.97, 0.97, 0.98, 1}));
    // In none of these rows is a screenshot scene centred, whether its device is beside or below
    // the text.
    QVERIFY(!scene.centered);
}

void tst_VideoPlan::screenshotScrolling()
{
    VideoStyle style = lightVideoStyle();
    style.screenshots = {videoPictureBytes(QSize(100, 60), Qt::white, Qt::gray),
                         videoPictureBytes(QSize(100, 1000), Qt::white, Qt::gray)};
    const RenderPlan plan = RenderPlan::init(
        storyboardOf({screenshotScene(0, u"Large"_s), screenshotScene(1, u"Très haute"_s)}), style,
        VideoFormat::landscape);
    // A wide screenshot fits its desktop screen: it zooms instead of scrolling.
    QCOMPARE(plan.scenes[0].device->scrollDistance, 0.0);
    // A very tall one scrolls 1.6 screen heights at most.
    const DeviceSceneLayout &tall = *plan.scenes[1].device;
    // The 100 × 1000 screenshot gives a phone even in the landscape format.
    QCOMPARE(tall.geometry.kind, RenderDeviceKind::phone);
    QCOMPARE(tall.scrollDistance, 1.6 * tall.geometry.screen.height());
}

void tst_VideoPlan::outroStackWithoutCallToAction()
{
    const RenderPlan plan = RenderPlan::init(storyboardOf({}, QString()), darkVideoStyle(), VideoFormat::vertical);
    // Without a call to action the text block has no lines and the pill keeps only its padding,
    // 116 × 96.
    QCOMPARE(plan.ctaBlock.lineCount(), 0);
    QCOMPARE(plan.ctaPill.size(), QSizeF(116, 96));
    const double brandBottom = plan.outroBrandBaseline;
    // The stack (logo, gap, brand line) is centred on h / 2.
    const double stackTop = plan.outroLogoRect.top();
    // Since the stack is centred on h / 2 = 960, its height is twice the distance from its top to
    // the middle.
    const double stack = 2 * (960 - stackTop);
    QVERIFY(stack > 214 && brandBottom < stackTop + stack);
    // The empty pill still sits below the brand line, but it casts no shadow.
    QVERIFY(plan.ctaPill.top() > brandBottom);
    QVERIFY(plan.ctaShadow.image.isNull());

    const RenderPlan withCta = RenderPlan::init(storyboardOf({}, u"Essayez-le dès aujourd'hui"_s), darkVideoStyle(),
                                                VideoFormat::vertical);
    QCOMPARE(withCta.ctaBlock.lineCount(), 1);
    // A call to action moves the logo higher, and its pill is centred on x = 540, half the width.
    QVERIFY(withCta.outroLogoRect.top() < plan.outroLogoRect.top());
    QVERIFY(std::abs(withCta.ctaPill.center().x() - 540) < 1e-9);
    QVERIFY(!withCta.ctaShadow.image.isNull());
}

void tst_VideoPlan::hugeTextsStayInTheFrame_data()
{
    QTest::addColumn<VideoFormat>("format");
    QTest::addColumn<bool>("centred");
    QTest::newRow("vertical") << VideoFormat::vertical << false;
    QTest::newRow("square") << VideoFormat::square << false;
    QTest::newRow("landscape") << VideoFormat::landscape << false;
    QTest::newRow("vertical, centred") << VideoFormat::vertical << true;
    QTest::newRow("landscape, centred") << VideoFormat::landscape << true;
}

void tst_VideoPlan::hugeTextsStayInTheFrame()
{
    QFETCH(VideoFormat, format);
    QFETCH(bool, centred);
    // A sentence repeated twelve times, a single 150-letter word and a brand name repeated three
    // times push every text beyond what fits in one line.
    const QString sentence = u"Une phrase bien trop longue pour tenir sur une seule ligne de cette vidéo "_s;
    const QString paragraph = sentence.repeated(12);
    const QString word = u"Anticonstitutionnellement"_s.repeated(6);
    VideoStyle style = darkVideoStyle();
    style.brandName = u"La Maison Très Ancienne des Artisans Réunis du Grand Nord "_s.repeated(3);
    VideoStoryboard storyboard = storyboardOf({titleScene(paragraph, paragraph), titleScene(word, word),
                                               statScene(u"+25 %"_s, paragraph, paragraph),
                                               screenshotScene(0, paragraph, paragraph)},
                                              paragraph);
    storyboard.motion.alignment = centred ? VideoMotion::Alignment::center : VideoMotion::Alignment::leading;
    const RenderPlan plan = RenderPlan::init(storyboard, style, format);
    const QRectF frame(QPointF(0, 0), plan.size);
    const double margin = 0.08 * frame.width();

    // Checks that a block has lines and fits the frame's height, and that each line stays inside
    // the width, with its left edge taken from the centre line when centred and from textX
    // otherwise.
    const auto checkBlock = [&](const SceneLayout &scene, const VideoTextBlock &block, double top, const char *what) {
        QVERIFY2(block.lineCount() > 0, what);
        QVERIFY2(top >= 0 && top + block.height() <= frame.height(), what);
        for (const VideoTextLine &line : block.lines) {
            const double left = scene.centered ? scene.centerX - line.width / 2 : scene.textX;
            QVERIFY2(left >= 0 && left + line.width <= frame.width(), what);
        }
    };
    for (const SceneLayout &scene : plan.scenes) {
        checkBlock(scene, scene.headline, scene.headlineTop, "headline");
        checkBlock(scene, scene.subtext, scene.subtextTop, "subtext");
        // The subtext never overlaps the headline above it.
        QVERIFY(scene.subtextTop >= scene.headlineTop + scene.headline.height());
    }
    // A headline that could only break inside its one long word is cut, ending with "…".
    QVERIFY(plan.scenes[1].headline.lineCount() <= 5);

    // The brand lines stay between the margins; the watermark's beside its logo.
    QVERIFY(plan.outroBrandWidth() > 0 && plan.outroBrandWidth() <= frame.width() - 2 * margin);
    // The watermark name starts after the logo and a 20u gap and must end before the right margin.
    QVERIFY(plan.watermarkOrigin.x() + plan.watermarkLogoSide + 20 * plan.unit + plan.watermarkName.width
            <= frame.width() - margin);
    // The intro brand text is cut to fit the margins and ends with an ellipsis.
    QVERIFY(plan.introBrandText.endsWith(QChar(0x2026)));
    QVERIFY(plan.introBrandWidth <= frame.width() - 2 * margin);

    // The call to action keeps two lines in a pill inside the frame, below the brand line.
    QCOMPARE(plan.ctaBlock.lineCount(), 2);
    QVERIFY(frame.contains(plan.ctaPill));
    QVERIFY(plan.ctaPill.top() > plan.outroBrandBaseline);
    // The pill is at least 116u wider than its widest line.
    QVERIFY(plan.ctaBlock.maxWidth() + 116 * plan.unit <= plan.ctaPill.width() + 1e-9);
}

void tst_VideoPlan::logoFallsBackToMonogram()
{
    VideoStyle style = darkVideoStyle();
    // With no logo data, or data that does not decode, the plan draws a 512 × 512 monogram.
    QCOMPARE(RenderPlan::init({}, style, VideoFormat::square).logo.size(), QSize(512, 512));
    style.logoData = QByteArray("garbage");
    QCOMPARE(RenderPlan::init({}, style, VideoFormat::square).logo.size(), QSize(512, 512));
    style.logoData = videoPictureBytes(QSize(1000, 800), Qt::red, Qt::blue);
    // A decoded logo is scaled to 512 pixels high with its shape kept: 1000 × 800 becomes 1000 ×
    // 512 / 800 = 640 wide.
    QCOMPARE(RenderPlan::init({}, style, VideoFormat::square).logo.size(), QSize(640, 512));
}

void tst_VideoPlan::samePlanTwiceAndWorkerCopiesMatch()
{
    VideoStoryboard storyboard = storyboardOf({titleScene(u"Bonjour le monde"_s, u"Sous-titre"_s)}, u"Go"_s);
    // A fixed seed makes two plans built from the same input comparable field by field.
    storyboard.motion.seed = 42;
    const RenderPlan a = RenderPlan::init(storyboard, darkVideoStyle(), VideoFormat::vertical);
    const RenderPlan b = RenderPlan::init(storyboard, darkVideoStyle(), VideoFormat::vertical);
    QCOMPARE(a.orbs[0].base, b.orbs[0].base);
    QCOMPARE(a.gridStep, b.gridStep);
    QCOMPARE(a.scenes[0].headline.lines[0].path, b.scenes[0].headline.lines[0].path);
    // workerCopy must carry the same text paths, call-to-action lines and intro font as the plan
    // it copies.
    const RenderPlan copy = a.workerCopy();
    QCOMPARE(copy.scenes[0].headline.lines[0].path, a.scenes[0].headline.lines[0].path);
    QCOMPARE(copy.ctaBlock.lines[0].path, a.ctaBlock.lines[0].path);
    QCOMPARE(copy.introBrandFont, a.introBrandFont);
}

VESKO_GUI_TEST_MAIN(tst_VideoPlan)
#include "tst_VideoPlan.moc"
