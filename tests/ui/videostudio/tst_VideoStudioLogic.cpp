/*
 * Checks the video studio's pure logic without opening its sheet. A project, with or without a
 * brand kit, becomes a VideoStyle, and storyboard texts decide whether rendering or AI writing is
 * allowed. Render numbers turn into thumbnail times and sizes, display texts and export file
 * names. VideoRenderColumn is driven through editing, rendering and showing with the tag each
 * start() returns; any report, success or failure carrying an old tag, or arriving once the render
 * is over, is refused and changes nothing. A one-slot progress mailbox and the card column
 * layout's shadow margins finish the checks. Each model test opens its own temporary store.
 */
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "support/TemporaryStore.h"
#include "support/TestMain.h"
#include "ui/theme/CardColumnLayout.h"
#include "ui/videostudio/VideoStudioLogic.h"

#include <QImage>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_VideoStudioLogic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void styleWithoutKit();
    void styleFromKitKeepsEmptyValues();
    void screenshotsPrecedence();
    void gating_data();
    void gating();
    void initialStoryboard();
    void thumbnail();
    void texts();
    void exportName_data();
    void exportName();
    void columnStates();
    void cardFacesLineUpWithTheColumn();
    void lateAndStaleReportsAreDropped();
    void doubleClickDoesNotCancel();
    void mailboxKeepsOneUpdatePending();
};

// With no brand kit, the style takes the project's name and primary hex and fixed values for the
// other colours and fonts, with no logo and no screenshots.
void tst_VideoStudioLogic::styleWithoutKit()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    Project *project = ctx.insert(std::make_unique<Project>(u"Atelier"_s, u""_s, u""_s, u"3A5BFF"_s));
    const QList<QByteArray> images{QByteArray("a"), QByteArray("b")};
    // The third argument decides whether the caller's images reach imageData; the same call with
    // false leaves it empty.
    const VideoStyle style = makeVideoStudioStyle(*project, images, true, {});
    QCOMPARE(style.brandName, u"Atelier"_s);
    QCOMPARE(style.primaryHex, u"3A5BFF"_s);
    QCOMPARE(style.secondaryHex, u"1F1B16"_s);
    QCOMPARE(style.accentHex, u"FFD166"_s);
    QCOMPARE(style.backgroundHex, u"141210"_s);
    QCOMPARE(style.headlineFontName, u"SF Pro Display"_s);
    QCOMPARE(style.bodyFontName, u"SF Pro Text"_s);
    QVERIFY(!style.logoData);
    QCOMPARE(style.imageData, images);
    QVERIFY(style.screenshots.isEmpty());
    QVERIFY(makeVideoStudioStyle(*project, images, false, {}).imageData.isEmpty());
}

// Once a kit is attached its values win even when empty: the cleared secondary colour stays empty
// instead of taking the fixed value used without a kit.
void tst_VideoStudioLogic::styleFromKitKeepsEmptyValues()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    Project *project = ctx.insert(std::make_unique<Project>(u"Atelier"_s, u""_s, u""_s, u"3A5BFF"_s));
    BrandKit *kit = ctx.insert(BrandKit::makeDefault(u"112233"_s));
    project->setBrandKit(kit);
    kit->setSecondaryColorHex(QString());
    kit->setLogoData(QByteArray("logo"));
    const VideoStyle style = makeVideoStudioStyle(*project, {}, true, {});
    QCOMPARE(style.primaryHex, kit->primaryColorHex());
    QCOMPARE(style.secondaryHex, QString());
    QCOMPARE(style.headlineFontName, kit->headlineFont());
    QCOMPARE(style.logoData, std::optional<QByteArray>(QByteArray("logo")));
}

// Screenshots passed by the caller win over the kit's screenshot assets; with neither there are
// none, and makeVideoStudioStyle given none takes the kit's.
void tst_VideoStudioLogic::screenshotsPrecedence()
{
    test::TemporaryStore store;
    ModelContext &ctx = store.open();
    Project *project = ctx.insert(std::make_unique<Project>(u"Atelier"_s, u""_s, u""_s, u"3A5BFF"_s));
    QVERIFY(videoStudioScreenshots(*project, {}).isEmpty());
    BrandKit *kit = ctx.insert(BrandKit::makeDefault(u"112233"_s));
    project->setBrandKit(kit);
    kit->addAsset(ctx.insert(std::make_unique<BrandAsset>(BrandAsset::Kind::screenshot, QByteArray("kit"), u""_s)));
    QCOMPARE(videoStudioScreenshots(*project, {}), QList<QByteArray>{QByteArray("kit")});
    QCOMPARE(videoStudioScreenshots(*project, {QByteArray("caller")}), QList<QByteArray>{QByteArray("caller")});
    QCOMPARE(makeVideoStudioStyle(*project, {}, true, {}).screenshots, QList<QByteArray>{QByteArray("kit")});
}

// Only spaces and tabs count as blank here: a text of line breaks alone is usable.
void tst_VideoStudioLogic::gating_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("spaces and tabs") << u" \t  "_s << false;
    QTest::newRow("line breaks") << u"\n\n"_s << true;
    QTest::newRow("words") << u"  Lancement  "_s << true;
}

void tst_VideoStudioLogic::gating()
{
    QFETCH(QString, text);
    QFETCH(bool, usable);
    VideoStoryboard storyboard = initialStudioStoryboard();
    // Only the third scene gets the text, so one usable headline among blank scenes is enough to
    // allow a render.
    storyboard.scenes[2].headline = text;
    QCOMPARE(canRenderStoryboard(storyboard), usable);
    // canWriteStoryboard needs its second flag true and its third false as well; flipping either
    // refuses even a usable text.
    QCOMPARE(canWriteStoryboard(text, true, false), usable);
    QVERIFY(!canWriteStoryboard(text, false, false));
    QVERIFY(!canWriteStoryboard(text, true, true));
}

void tst_VideoStudioLogic::initialStoryboard()
{
    // The starting storyboard has three 3-second title scenes with no screenshot (index -1) and no
    // headline, so it cannot be rendered until something is typed.
    const VideoStoryboard storyboard = initialStudioStoryboard();
    QCOMPARE(storyboard.scenes.size(), 3);
    for (const VideoStoryboard::Scene &scene : storyboard.scenes) {
        QCOMPARE(scene.duration, 3.0);
        QCOMPARE(scene.kind, VideoStoryboard::SceneKind::title);
        QCOMPARE(scene.screenshotIndex, -1);
        QVERIFY(scene.headline.isEmpty());
    }
    QVERIFY(storyboard.callToAction.isEmpty());
    QCOMPARE(storyboard.motion, VideoMotion::defaultMotion());
    QVERIFY(!canRenderStoryboard(storyboard));
}

void tst_VideoStudioLogic::thumbnail()
{
    // Worked values: 3.65 s gives half its length, 1.825; 12 s gives 2.2, not 6.
    QCOMPARE(videoThumbnailTime(3.65), 1.825);
    QCOMPARE(videoThumbnailTime(12), 2.2);
    VideoStoryboard storyboard;
    storyboard.scenes = {VideoStoryboard::Scene{u"Titre"_s}};
    VideoStyle style;
    style.brandName = u"Atelier"_s;
    const auto jpeg = makeVideoThumbnail(storyboard, style, VideoFormat::vertical);
    QVERIFY(jpeg);
    const QImage image = QImage::fromData(*jpeg, "JPEG");
    // A vertical thumbnail is 320 wide and 569 high, matching 320 × 16 / 9 = 568.9 rounded.
    QCOMPARE(image.size(), QSize(320, 569));
}

void tst_VideoStudioLogic::texts()
{
    // Durations show as whole seconds: 8.95 rounds up to 9 s, 12.2 down to 12 s.
    QCOMPARE(videoDurationText(8.95), u"9 s"_s);
    QCOMPARE(videoDurationText(12.2), u"12 s"_s);
    QCOMPARE(videoFormatName(VideoFormat::vertical), u"Vertical"_s);
    QCOMPARE(videoFormatName(VideoFormat::square), u"Carré"_s);
    QCOMPARE(videoFormatName(VideoFormat::landscape), u"Paysage"_s);
}

void tst_VideoStudioLogic::exportName_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << u"Atelier Nord"_s << u"Atelier Nord - VeskoDesk.mp4"_s;
    QTest::newRow("slash") << u"A/B"_s << u"A-B - VeskoDesk.mp4"_s;
    // NUL and the line break each become a hyphen, so A, NUL, line break, B gives A--B; the same
    // suffix ends every name.
    QTest::newRow("control and NUL") << (u"A"_s + QChar(0) + u"\nB"_s) << u"A--B - VeskoDesk.mp4"_s;
    // Leading dots are dropped rather than replaced.
    QTest::newRow("leading dots") << u"..cache"_s << u"cache - VeskoDesk.mp4"_s;
    QTest::newRow("accents kept") << u"Café été"_s << u"Café été - VeskoDesk.mp4"_s;
}

void tst_VideoStudioLogic::exportName()
{
    QFETCH(QString, project);
    QFETCH(QString, file);
    QCOMPARE(videoExportFileName(project), file);
}

void tst_VideoStudioLogic::columnStates()
{
    VideoRenderColumn column;
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::editing);
    column.setError(u"ancienne erreur"_s);
    // start() clears the old error, moves to rendering with progress 0 and returns the tag every
    // later call for this render must carry.
    int tag = column.start(0);
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::rendering);
    QCOMPARE(column.progress(), std::optional<double>(0.0));
    QVERIFY(column.error().isEmpty());
    QVERIFY(column.report(tag, 0.42));
    QCOMPARE(column.progress(), std::optional<double>(0.42));
    // Success moves to showing with the file and drops the progress, so progress() is empty
    // afterwards.
    QVERIFY(column.succeed(tag, u"/videos/a.mp4"_s));
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::showing);
    QCOMPARE(column.shownFile(), u"/videos/a.mp4"_s);
    QVERIFY(!column.progress());

    column.reset();
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::editing);
    QVERIFY(column.shownFile().isEmpty());

    tag = column.start(0);
    // A failure goes back to editing and keeps the message as the column's error.
    QVERIFY(column.fail(tag, u"Échec de l'encodage vidéo : disque plein"_s));
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::editing);
    QCOMPARE(column.error(), u"Échec de l'encodage vidéo : disque plein"_s);

    // show() reaches showing directly, with no start().
    column.show(u"/videos/b.mp4"_s);
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::showing);
    // A new render forgets the shown video.
    column.start(0);
    QVERIFY(column.shownFile().isEmpty());
}

void tst_VideoStudioLogic::lateAndStaleReportsAreDropped()
{
    VideoRenderColumn column;
    const int first = column.start(0);
    // The arguments are the current time and the double-click interval; 10 000 is far past the
    // start at 0, so the cancel is taken.
    QVERIFY(column.cancel(10'000, 400));
    // A report queued before the cancellation arrives after it: no overlay, no cancel button.
    QVERIFY(!column.report(first, 0.5));
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::editing);
    QVERIFY(!column.succeed(first, u"/tmp/x.mp4"_s));
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::editing);

    // A new start hands out a fresh tag, so the first render's late report no longer matches and
    // progress stays at 0.
    const int second = column.start(20'000);
    QVERIFY(!column.report(first, 0.9));
    QCOMPARE(column.progress(), std::optional<double>(0.0));
    QVERIFY(column.succeed(second, u"/videos/c.mp4"_s));
    // After the end, a late report of the same render changes nothing.
    QVERIFY(!column.report(second, 0.99));
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::showing);
    // A failure after success is refused too, so no error appears over a finished render.
    QVERIFY(!column.fail(second, u"trop tard"_s));
    QVERIFY(column.error().isEmpty());
}

void tst_VideoStudioLogic::doubleClickDoesNotCancel()
{
    VideoRenderColumn column;
    column.start(1'000);
    // Worked values: start at 1 000 and a cancel at 1 200 is 200 later, inside the 400 interval,
    // so it is refused; at 1 400 the gap equals the interval and it is taken.
    QVERIFY(!column.cancel(1'200, 400));
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::rendering);
    QVERIFY(column.cancel(1'400, 400));
    QCOMPARE(column.stage(), VideoRenderColumn::Stage::editing);
    // Once back in editing there is nothing left to cancel.
    QVERIFY(!column.cancel(5'000, 400));
}

void tst_VideoStudioLogic::mailboxKeepsOneUpdatePending()
{
    VideoProgressMailbox mailbox;
    // post() returns true only when the slot was empty, the one time a delivery is needed; later
    // posts overwrite the value and return false.
    QVERIFY(mailbox.post(1, 0.1));
    QVERIFY(!mailbox.post(1, 0.2));
    QVERIFY(!mailbox.post(1, 0.3));
    // take() returns the newest value and empties the slot, so the next post asks for a delivery
    // again.
    QCOMPARE(mailbox.take(), std::make_pair(1, 0.3));
    QVERIFY(mailbox.post(2, 0.4));
}

// Each card widget reaches past its face by its shadow's room: the faces, not the widgets, meet the column's edges
// (as the other elements of the column do) and stand 10 apart.
void tst_VideoStudioLogic::cardFacesLineUpWithTheColumn()
{
    // The shadow's room: 10 on each side, 5 above, 15 below; a face is the widget's geometry with
    // these removed.
    const QMargins shadow(10, 5, 10, 15);
    QWidget column;
    auto *layout = new CardColumnLayout(shadow, 10, &column);
    QList<QWidget *> cards;
    for (int i = 0; i < 2; ++i) {
        auto *card = new QWidget;
        // Heights of 80 and 100 make the two cards differ.
        card->setMinimumHeight(80 + 20 * i);
        layout->addWidget(card);
        cards << card;
    }
    layout->setGeometry(QRect(0, 0, 400, 400));
    const auto face = [&](int i) { return cards[i]->geometry().marginsRemoved(shadow); };
    // A face at 0 puts the widget itself at -10, past the column's edge by its shadow.
    QCOMPARE(face(0).left(), 0);
    QCOMPARE(face(0).right() + 1, 400);
    QCOMPARE(face(1).left(), 0);
    // Faces are 10 apart, so the lower shadow of one card and the upper shadow of the next
    // overlap.
    QCOMPARE(face(1).top() - face(0).bottom() - 1, 10);
    // heightForWidth gives the span from the first face's top to the last face's bottom, with the
    // outer shadows left out.
    QCOMPARE(layout->heightForWidth(400), face(1).bottom() + 1 - face(0).top());
}

VESKO_GUI_TEST_MAIN(tst_VideoStudioLogic)
#include "tst_VideoStudioLogic.moc"
