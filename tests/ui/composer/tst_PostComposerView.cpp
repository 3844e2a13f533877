/*
 * Tests PostComposerView, the sheet used to write a new post, against a ComposerFixture rebuilt
 * before each test and dropped after it. make() wires ComposerServices to the fixture's context,
 * settings and AI service, records each reported event in m_events, and pins the clock to kNow, so
 * default schedules are exact. The cases cover default platforms and schedule, initial values from
 * the studio, platform chips and tabs, saving variants and media, character counters, media
 * import, preflight banners, and the AI draft panel driven through the fake Claude server. They
 * also cover the project picker and optional screenshots.
 */
#include "ComposerFixture.h"

#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/SocialAccount.h"
#include "model/store/StoreError.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/common/PlatformChip.h"
#include "ui/composer/AIDraftPanel.h"
#include "ui/composer/ComposerTexts.h"
#include "ui/composer/MediaStrip.h"
#include "ui/composer/MediaTile.h"
#include "ui/composer/PostComposerView.h"
#include "ui/composer/PreflightBanners.h"
#include "ui/composer/VariantEditor.h"
#include "ui/designsystem/ProjectMenuPicker.h"

#include "ui/theme/Theme.h"

#include "support/TestMain.h"
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

using Texts = QMap<SocialPlatform, QString>;
using Platforms = QList<SocialPlatform>;
// Lets a map of texts and a single platform serve as QTest data columns.
Q_DECLARE_METATYPE(Texts)
Q_DECLARE_METATYPE(vesko::SocialPlatform)

namespace {
// A fixed UTC instant. A sheet opened without a date proposes kNow plus 3600 seconds.
const QDateTime kNow(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC);
constexpr auto fb = SocialPlatform::facebook;
constexpr auto ig = SocialPlatform::instagram;
constexpr auto li = SocialPlatform::linkedin;
constexpr auto x = SocialPlatform::x;
constexpr auto tt = SocialPlatform::tiktok;
} // namespace

class tst_PostComposerView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void openedFromTheToolbar();
    void openedFromTheStudio();
    void initialValuesAppliedOnce();
    void platformToggles();
    void startsOnTheProjectsNetworksOnTheMinute();
    void savePost_data();
    void savePost();
    void mediaOrderAndVideo();
    void blankTextsKeepSavingOff();
    void failedSaveKeepsTheSheetOpen();
    void counters_data();
    void counters();
    void firstTabIsTheCommonText();
    void importRefusesWhatIsNoImage();
    void generatedImagesAreCheckedOnEntry();
    void bannersFollowTheSelection();
    void panelGating();
    void draftMerge();
    void olderDraftReplyIsDropped();
    void projectPicker();
    void renders();

private:
    // Every argument is optional. An empty one leaves the choice to the view: project, date,
    // title, texts, images.
    std::unique_ptr<PostComposerView> make(std::optional<PersistentIdentifier> project = {},
                                           std::optional<QDateTime> date = {}, QString title = {}, Texts texts = {},
                                           QList<AIGeneratedImage> images = {});
    // The field edits whichever tab is selected, so the tab is chosen first.
    void type(PostComposerView &composer, SocialPlatform tab, const QString &text);

    // Rebuilt in init and reset in cleanup, so each test starts with an empty store, no saved keys
    // and fresh server routes.
    std::unique_ptr<ComposerFixture> f;
    QList<std::pair<QString, QMap<QString, QString>>> m_events;
};

void tst_PostComposerView::init()
{
    // QTest calls init before each test function and cleanup after it.
    f = std::make_unique<ComposerFixture>();
    m_events.clear();
}

void tst_PostComposerView::cleanup()
{
    // Any composer a test built is local to the test and already destroyed by now, before the
    // store and AI service it used.
    f.reset();
}

std::unique_ptr<PostComposerView> tst_PostComposerView::make(std::optional<PersistentIdentifier> project,
                                                             std::optional<QDateTime> date, QString title, Texts texts,
                                                             QList<AIGeneratedImage> images)
{
    // Order: context, settings, AI service, an event recorder that appends to m_events, and a
    // clock that always returns kNow.
    ComposerServices services{*f->context, *f->settings, *f->ai,
                              [this](const QString &event, const QMap<QString, QString> &properties) {
                                  m_events.append({event, properties});
                              },
                              [] { return kNow; }};
    return std::make_unique<PostComposerView>(services, project, date, title, texts, images);
}

void tst_PostComposerView::type(PostComposerView &composer, SocialPlatform tab, const QString &text)
{
    composer.selectVariant(tab);
    composer.variantEditor()->field()->setPlainText(text);
}

void tst_PostComposerView::openedFromTheToolbar()
{
    auto composer = make();
    // With no project given, the first inserted project, older, is chosen. The defaults are
    // Facebook and Instagram with Facebook as the tab, and saving is off while there is no text.
    QCOMPARE(composer->project(), f->older);
    QCOMPARE(composer->selectedPlatforms(), (Platforms{fb, ig}));
    QCOMPARE(composer->selectedVariant(), std::optional(fb));
    QCOMPARE(composer->scheduledAt(), kNow.addSecs(3600));
    QVERIFY(composer->chip(fb)->isOn());
    QVERIFY(!composer->chip(li)->isOn());
    QVERIFY(!composer->scheduleButton()->isEnabled());
    QVERIFY(!composer->draftButton()->isEnabled());
    QVERIFY(composer->draftPanel()->isVisibleTo(composer.get()));

    // A date given by the caller, as from the calendar, is kept as it is. A project id selects
    // that project in the picker too.
    auto fromCalendar = make({}, kNow.addDays(3));
    QCOMPARE(fromCalendar->scheduledAt(), kNow.addDays(3));
    QCOMPARE(fromCalendar->project(), f->older);
    auto fromProject = make(f->newer->persistentModelID());
    QCOMPARE(fromProject->project(), f->newer);
    QCOMPARE(fromProject->projectPicker()->selection(), f->newer);
}

void tst_PostComposerView::openedFromTheStudio()
{
    auto composer = make(f->newer->persistentModelID(), {}, u"Soldes"_s,
                         Texts{{li, u"Texte LinkedIn"_s}, {ig, u"Texte Instagram"_s}});
    QCOMPARE(composer->texts().title(), u"Soldes"_s);
    // Two texts of their own and no common text given.
    QCOMPARE(composer->texts().variantTexts().size(), 2);
    // Facebook, the tab, has no text of its own: the first given text in the platforms' order is the common one.
    QCOMPARE(composer->texts().text(), u"Texte Instagram"_s);
    QCOMPARE(composer->variantEditor()->field()->toPlainText(), u"Texte Instagram"_s);
    QCOMPARE(composer->selectedPlatforms(), (Platforms{fb, ig})); // the texts do not change the platforms
}

void tst_PostComposerView::initialValuesAppliedOnce()
{
    auto composer = make({}, kNow.addDays(1), u"Titre"_s, Texts{{fb, u"Bonjour"_s}});
    composer->show();
    type(*composer, fb, u"Bonjour à tous"_s);
    composer->setScheduledAt(kNow.addDays(5));
    composer->setProject(f->newer->persistentModelID());
    composer->hide();
    composer->show();
    // Edits made after construction survive hiding and showing: the constructor's values are not
    // applied again on show.
    QCOMPARE(composer->texts().text(), u"Bonjour à tous"_s);
    QCOMPARE(composer->scheduledAt(), kNow.addDays(5));
    QCOMPARE(composer->project(), f->newer);
}

void tst_PostComposerView::platformToggles()
{
    auto composer = make();
    QTest::mouseClick(composer->chip(fb), Qt::LeftButton);
    // Turning off the platform whose tab is selected moves the tab to the next selected platform.
    QCOMPARE(composer->selectedVariant(), std::optional(ig));
    QTest::mouseClick(composer->chip(ig), Qt::LeftButton);
    // With nothing selected there is no tab, the editor field is hidden and saving is off.
    QVERIFY(composer->selectedPlatforms().isEmpty());
    QCOMPARE(composer->selectedVariant(), std::nullopt);
    QVERIFY(composer->variantEditor()->platforms().isEmpty());
    QVERIFY(!composer->variantEditor()->field()->isVisibleTo(composer.get()));
    QVERIFY(!composer->scheduleButton()->isEnabled());
    QTest::mouseClick(composer->chip(li), Qt::LeftButton);
    // A platform added to an empty selection becomes the tab.
    QCOMPARE(composer->selectedVariant(), std::optional(li));
    QCOMPARE(composer->variantEditor()->platforms(), (Platforms{li}));
    // A later platform joins behind: the tab stays.
    QTest::mouseClick(composer->chip(fb), Qt::LeftButton);
    // The editor lists platforms in their fixed order, so Facebook comes before LinkedIn.
    QCOMPARE(composer->variantEditor()->platforms(), (Platforms{fb, li}));
    QCOMPARE(composer->selectedVariant(), std::optional(li));
}

void tst_PostComposerView::startsOnTheProjectsNetworksOnTheMinute()
{
    // A LinkedIn account linked to newer and saved before the composer is built.
    auto *page = f->context->insert(
        std::make_unique<SocialAccount>(li, u"Petal Court"_s, u"urn:li:organization:7"_s, u"social.linkedin.7"_s));
    page->setProject(f->newer);
    f->context->save();
    // A clock with seconds: the proposed date is on the next minute.
    ComposerServices services{*f->context, *f->settings, *f->ai, {}, [] { return kNow.addSecs(36); }};
    PostComposerView linked(services, f->newer->persistentModelID(), {}, {}, {}, {});
    QCOMPARE(linked.selectedPlatforms(), (Platforms{li}));
    QCOMPARE(linked.selectedVariant(), std::optional(li));
    QVERIFY(linked.chip(li)->isOn());
    QVERIFY(!linked.chip(fb)->isOn());
    // kNow + 36 s is rounded up to the next minute, kNow + 60 s, and one hour is added: 3660
    // seconds.
    QCOMPARE(linked.scheduledAt(), kNow.addSecs(3660));
    // A project without linked networks starts on Facebook and Instagram.
    PostComposerView unlinked(services, f->older->persistentModelID(), {}, {}, {}, {});
    QCOMPARE(unlinked.selectedPlatforms(), (Platforms{fb, ig}));
}

void tst_PostComposerView::savePost_data()
{
    QTest::addColumn<Platforms>("toggle"); // from the default Facebook and Instagram
    QTest::addColumn<QString>("common");
    QTest::addColumn<Texts>("entries");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("variantTexts"); // Facebook, Instagram, LinkedIn, X, TikTok
    QTest::addColumn<QList<bool>>("enabled");

    // Toggling turns Facebook and Instagram off and LinkedIn and X on. Every variant without a
    // text of its own takes the common text.
    QTest::newRow("LinkedIn and X, X has its own text")
        << Platforms{fb, ig, li, x} << u"Commun"_s << Texts{{x, u"Pour X"_s}} << u"Commun"_s
        << QStringList{u"Commun"_s, u"Commun"_s, u"Commun"_s, u"Pour X"_s, u"Commun"_s}
        << QList<bool>{false, false, true, true, false};
    // Nothing is toggled. Facebook's own text becomes the body and stands in for the common text
    // in the variants without one, while TikTok keeps its own text but stays disabled.
    QTest::newRow("Facebook's own text is the body")
        << Platforms{} << u"Commun"_s << Texts{{fb, u"Pour Facebook"_s}, {tt, u"Pour TikTok"_s}} << u"Pour Facebook"_s
        << QStringList{u"Pour Facebook"_s, u"Pour Facebook"_s, u"Pour Facebook"_s, u"Pour Facebook"_s, u"Pour TikTok"_s}
        << QList<bool>{true, true, false, false, false};
}

void tst_PostComposerView::savePost()
{
    QFETCH(Platforms, toggle);
    QFETCH(QString, common);
    QFETCH(Texts, entries);
    QFETCH(QString, body);
    QFETCH(QStringList, variantTexts);
    QFETCH(QList<bool>, enabled);

    auto composer = make();
    for (SocialPlatform platform : toggle)
        composer->togglePlatform(platform);
    composer->texts().setText(common);
    Texts merged = composer->texts().variantTexts();
    // QMap::insert with a map overwrites existing keys, so the row's texts win over any already
    // present.
    merged.insert(entries);
    composer->texts().setVariantTexts(merged);
    // Surrounding spaces are stored untouched, as the check on the title below shows.
    composer->texts().setTitle(u"  Titre  "_s);
    QVERIFY(composer->scheduleButton()->isEnabled());
    QSignalSpy created(composer.get(), &PostComposerView::postCreated);
    // Shown so that hiding on a successful schedule can be observed.
    composer->show();
    QTest::mouseClick(composer->scheduleButton(), Qt::LeftButton);
    QCOMPARE(created.count(), 1);
    QVERIFY(!composer->isVisible());

    const QList<Post *> posts = f->context->fetch<Post>();
    QCOMPARE(posts.size(), 1);
    const Post *post = posts.first();
    QCOMPARE(post->title(), u"  Titre  "_s);
    QCOMPARE(post->body(), body);
    QCOMPARE(post->status(), PostStatus::scheduled);
    QVERIFY(!post->isProposal());
    QCOMPARE(post->scheduledAt(), std::optional(kNow.addSecs(3600)));
    QCOMPARE(post->project(), f->older);
    // Always five variants, one per selectable platform in SocialPlatforms::selectable() order,
    // whether enabled or not.
    QCOMPARE(post->variants().size(), 5);
    for (int i = 0; i < 5; ++i) {
        const PostVariant *variant = post->variants().at(i);
        QCOMPARE(variant->platform(), SocialPlatforms::selectable().at(i));
        QCOMPARE(variant->text(), variantTexts.at(i));
        QCOMPARE(variant->isEnabled(), enabled.at(i));
    }
    QCOMPARE(m_events.size(), 1);
    QCOMPARE(m_events.first().first, u"post_scheduled"_s);
    QCOMPARE(m_events.first().second, (QMap<QString, QString>{{u"source"_s, u"composer"_s}}));
    QVERIFY(!f->context->hasChanges()); // on disk when the sheet closed
}

void tst_PostComposerView::mediaOrderAndVideo()
{
    auto composer = make();
    const QByteArray first = ComposerFixture::imageBytes("png", Qt::red);
    const QByteArray second = ComposerFixture::imageBytes("jpeg", Qt::blue);
    const QByteArray third = ComposerFixture::imageBytes("png", Qt::green);
    // Images are imported asynchronously, and QTRY_VERIFY waits until the import ends. "x" is the
    // source name used in any refusal message.
    composer->addImages({{first, u"image/png"_s}, {second, u"image/jpeg"_s}, {third, u"image/png"_s}}, u"x"_s);
    QTRY_VERIFY(!composer->isImporting());
    QCOMPARE(composer->mediaStrip()->imageTiles().size(), 3);
    // The middle one goes; the third becomes the second.
    QTest::mouseClick(composer->mediaStrip()->imageTiles().at(1)->removeButton(), Qt::LeftButton);
    QCOMPARE(composer->images().size(), 2);
    QCOMPARE(composer->images().at(1).data, third);
    // A 24-byte ftyp box whose first four bytes give that size, followed by 40 filler bytes.
    QByteArray mp4 = QByteArray("\0\0\0\x18"
                                "ftypmp42\0\0\0\0mp42isom",
                                24)
                     + QByteArray(40, '\1');
    composer->attachVideo(mp4);
    QTRY_VERIFY(!composer->isImporting());
    QVERIFY(composer->mediaStrip()->videoTile());
    QCOMPARE(composer->mediaStrip()->imageTiles().size(), 2);

    type(*composer, fb, u"Avec médias"_s);
    // Stored media keep the strip's order: the remaining images first, then the video.
    composer->savePost(PostStatus::draft);
    const Post *post = f->context->fetch<Post>().first();
    QCOMPARE(post->status(), PostStatus::draft);
    QCOMPARE(post->media().size(), 3);
    QCOMPARE(post->media().at(0)->data(), first);
    QCOMPARE(post->media().at(1)->data(), third);
    QCOMPARE(post->media().at(2)->mimeType(), u"video/mp4"_s);
    QCOMPARE(post->media().at(2)->kind(), MediaKind::video);
    QCOMPARE(m_events.first().first, u"draft_created"_s);
}

void tst_PostComposerView::blankTextsKeepSavingOff()
{
    auto composer = make();
    type(*composer, fb, u" \n\t "_s);
    type(*composer, ig, u"\n"_s);
    // Whitespace-only text in both tabs leaves nothing to save.
    QVERIFY(!composer->canSave());
    QVERIFY(!composer->scheduleButton()->isEnabled());
    type(*composer, ig, u"Instagram seul"_s);
    // Instagram's own text is enough even though the common text is blank.
    QVERIFY(composer->texts().text().trimmed().isEmpty());
    QVERIFY(composer->scheduleButton()->isEnabled());
}

void tst_PostComposerView::failedSaveKeepsTheSheetOpen()
{
    auto composer = make();
    composer->show();
    type(*composer, fb, u"Bonjour"_s);
    // The hook throws before each write, as a full disk would.
    f->context->setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"disque plein"_s); });
    QTest::mouseClick(composer->scheduleButton(), Qt::LeftButton);
    QVERIFY(composer->isVisible());
    QVERIFY(composer->saveError().startsWith(u"La publication n'a pas pu être enregistrée : "_s));
    QVERIFY(f->context->fetch<Post>().isEmpty());
    // The button stays enabled so the user can retry.
    QVERIFY(composer->scheduleButton()->isEnabled());

    f->context->setBeforeWriteHook({});
    QTest::mouseClick(composer->scheduleButton(), Qt::LeftButton);
    QVERIFY(!composer->isVisible());
    // The retry stores exactly one post with its five variants: the failed attempt left nothing to
    // duplicate.
    QCOMPARE(f->context->fetch<Post>().size(), 1);
    QCOMPARE(f->context->fetch<PostVariant>().size(), 5);
}

void tst_PostComposerView::counters_data()
{
    QTest::addColumn<SocialPlatform>("platform");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<bool>("over");

    // User-perceived characters, except on X, which counts its weighted length (an emoji counts two).
    QTest::newRow("emoji with skin tone, flag, accent") << ig << u"👍🏽🇫🇷é"_s << u"3/2200"_s << false;
    // The joined family sequence counts as one character, plus the space and "ok": 4.
    QTest::newRow("family emoji is one") << ig << u"👨‍👩‍👧‍👦 ok"_s << u"4/2200"_s << false;
    // Thumb with skin tone 2, flag 2, é 1: 5 of 280.
    QTest::newRow("X weighs emoji") << x << u"👍🏽🇫🇷é"_s << u"5/280"_s << false;
    QTest::newRow("X exactly at the limit") << x << QString(280, u'a') << u"280/280"_s << false;
    // 279 + 2 for the flag = 281, one over, so the tab is marked.
    QTest::newRow("X one over with a flag") << x << QString(279, u'a') + u"🇫🇷"_s << u"281/280"_s << true;
}

void tst_PostComposerView::counters()
{
    QFETCH(SocialPlatform, platform);
    QFETCH(QString, text);
    QFETCH(QString, counter);
    QFETCH(bool, over);
    auto composer = make();
    // X is added so that its tab exists for the X rows.
    composer->togglePlatform(x);
    type(*composer, platform, text);
    QCOMPARE(composer->variantEditor()->counterText(), counter);
    QCOMPARE(composer->variantEditor()->counterIsOver(), over);
    QCOMPARE(composer->variantEditor()->markOf(platform),
             over ? VariantEditor::Mark::overLimit : VariantEditor::Mark::none);
    // Facebook's tab stays unmarked whatever the selected tab holds.
    QCOMPARE(composer->variantEditor()->markOf(fb), VariantEditor::Mark::none);
}

void tst_PostComposerView::firstTabIsTheCommonText()
{
    auto composer = make();
    type(*composer, ig, u"Pour Instagram"_s);
    // Text typed in a later tab stays that platform's own and does not become the common text.
    QVERIFY(composer->texts().text().isEmpty());
    type(*composer, fb, u"Pour Facebook"_s);
    // The first tab, Facebook, writes the common text.
    QCOMPARE(composer->texts().text(), u"Pour Facebook"_s);
    // The field of a tab shows that platform's text when switching.
    composer->selectVariant(ig);
    QCOMPARE(composer->variantEditor()->field()->toPlainText(), u"Pour Instagram"_s);
    QCOMPARE(composer->variantEditor()->field()->placeholderText(), u"Texte pour Instagram"_s);
}

void tst_PostComposerView::importRefusesWhatIsNoImage()
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        // The file closes, flushing its bytes, when the lambda returns, before any import reads
        // it.
        return file.fileName();
    };
    const QByteArray jpeg = ComposerFixture::imageBytes("jpeg");
    const QStringList paths{write(u"a.PNG"_s, ComposerFixture::imageBytes("png")), write(u"notes.png"_s, "texte"),
                            write(u"b.heic"_s, jpeg)};
    auto composer = make();
    composer->importFiles(paths);
    QTRY_VERIFY(!composer->isImporting());
    QCOMPARE(composer->images().size(), 2);
    QCOMPARE(composer->images().at(0).mimeType, u"image/png"_s);
    QCOMPARE(composer->images().at(1).mimeType, u"image/jpeg"_s);
    QCOMPARE(composer->images().at(1).data, jpeg);
    // Only the text file is refused. The others are imported and the add tile stays usable.
    QCOMPARE(composer->mediaStrip()->message(),
             u"« notes.png » n'est pas une image lisible (PNG, JPEG, HEIC, WebP, GIF, TIFF ou BMP)."_s);
    QVERIFY(composer->mediaStrip()->addImageTile()->isEnabled());
}

void tst_PostComposerView::generatedImagesAreCheckedOnEntry()
{
    // Images handed over at construction go through the same check as imports. These bytes do not
    // decode, so they are dropped with a message.
    auto composer = make({}, {}, {}, {}, {{QByteArray("cassé"), u"image/png"_s}});
    QTRY_VERIFY(!composer->isImporting());
    QVERIFY(composer->images().isEmpty());
    QVERIFY(composer->mediaStrip()->message().startsWith(u"Une image reçue du Studio n'est pas une image lisible"_s));

    // An image from the panel is checked too. A valid one is added and clears the earlier message.
    Q_EMIT composer->draftPanel()->imageGenerated({ComposerFixture::imageBytes("png"), u"image/png"_s});
    QTRY_VERIFY(!composer->isImporting());
    QCOMPARE(composer->images().size(), 1);
    QVERIFY(composer->mediaStrip()->message().isEmpty());
}

void tst_PostComposerView::bannersFollowTheSelection()
{
    auto composer = make();
    type(*composer, fb, u"Bonjour"_s);
    // Instagram without media is advice only: saving still works.
    QVERIFY(composer->banners()->messages().contains(
        u"Instagram exige un média : un visuel aux couleurs du projet sera créé automatiquement."_s));
    // Advice banners do not block saving.
    QVERIFY(composer->scheduleButton()->isEnabled());
    composer->togglePlatform(x);
    type(*composer, x, QString(281, u'a'));
    QVERIFY(composer->banners()->messages().contains(u"Le texte X fait 281 caractères, la limite est 280."_s));
    // 281 characters on X blocks saving.
    QVERIFY(composer->banners()->anyBlocking());
    composer->togglePlatform(x);
    composer->togglePlatform(ig);
    // With X off, no character-count banner remains.
    QVERIFY(composer->banners()->messages().filter(u"caractères"_s).isEmpty());
}

void tst_PostComposerView::panelGating()
{
    auto composer = make();
    AIDraftPanel *panel = composer->draftPanel();
    panel->briefField()->setPlainText(u"Une idée"_s);
    // No key for the default provider: connect instead of the pill, and no generation.
    QVERIFY(panel->connectButton()->isVisibleTo(panel));
    QVERIFY(!panel->generateButton()->isEnabled());
    QSignalSpy settings(composer.get(), &PostComposerView::openSettingsRequested);
    panel->connectButton()->click();
    QCOMPARE(settings.count(), 1);

    // A key for Claude is saved in the in-memory store.
    f->keys.save(u"sk-test"_s, u"ai.apikey.claude"_s);
    panel->briefField()->setPlainText(u" \t "_s);
    QVERIFY(!panel->generateButton()->isEnabled());
    panel->briefField()->setPlainText(u"\n"_s);
    QVERIFY(panel->generateButton()->isEnabled());
    QVERIFY(!panel->connectButton()->isVisibleTo(panel));
    composer->togglePlatform(fb);
    composer->togglePlatform(ig);
    // With both default platforms off nothing is selected, so generation is off. Adding LinkedIn
    // enables it again.
    QVERIFY(!panel->generateButton()->isEnabled());
    composer->togglePlatform(li);
    QVERIFY(panel->generateButton()->isEnabled());
    {
        // While a BusyScope is alive the shared AI service counts as busy, and generation here is
        // disabled. It re-enables when the scope ends.
        AIService::BusyScope busy(f->ai.get()); // a generation elsewhere
        QVERIFY(!panel->generateButton()->isEnabled());
    }
    QVERIFY(panel->generateButton()->isEnabled());
    // No project: no panel.
    QVERIFY(!panel->imageButton()->isEnabled()); // no prompt, no image provider
    QCOMPARE(panel->imageButton()->toolTip(), u"Aucune IA configurée ne génère des images (OpenAI ou Gemini)."_s);
}

void tst_PostComposerView::draftMerge()
{
    f->keys.save(u"sk-test"_s, u"ai.apikey.claude"_s);
    // Instagram appears twice and the later text wins. "Facebook" is capitalised. A hashtag
    // without "#" is given one, and duplicates are kept.
    const QString draft = uR"({"title":"Lancement","variants":[{"platform":"instagram","text":"Salut Insta"},)"
                          uR"({"platform":"Facebook","text":"ignoré"},{"platform":"linkedin","text":"Bonjour"},)"
                          uR"({"platform":"instagram","text":"Salut Insta 2"}],"hashtags":["#velo","velo","#été"],)"
                          uR"("imagePrompt":"A bike at dawn"})"_s;
    // The fake server answers the Claude messages endpoint with this draft as the reply text.
    f->server.route("POST", u"/v1/messages"_s).reply(FakeResponse::json(ComposerFixture::claudeReply(draft)));
    auto composer = make();
    composer->texts().setTitle(u"Ancien titre"_s);
    type(*composer, fb, u"Texte Facebook"_s);
    AIDraftPanel *panel = composer->draftPanel();
    panel->briefField()->setPlainText(u"Nouvelle station"_s);
    QSignalSpy generating(f->ai.get(), &AIService::isGeneratingChanged);
    QTest::keyClick(panel->briefField(), Qt::Key_Return); // Return runs the same generation
    // isGeneratingChanged fires once when generation starts and once when it ends. If both have
    // already been seen, there is no need to wait.
    QVERIFY(generating.count() == 2 || generating.wait(60000));
    QTRY_VERIFY(panel->lastDraft().has_value());

    QCOMPARE(composer->texts().title(), u"Lancement"_s);
    QCOMPARE(composer->texts().variantTexts().value(ig), u"Salut Insta 2"_s);
    // Texts for platforms outside the selection are merged too.
    QCOMPARE(composer->texts().variantTexts().value(li), u"Bonjour"_s); // outside the selection, kept too
    // The entry spelled "Facebook" leaves the typed Facebook text in place.
    QCOMPARE(composer->texts().variantTexts().value(fb), u"Texte Facebook"_s);
    QCOMPARE(composer->texts().text(), u"Texte Facebook"_s); // the first platform has its own text
    QCOMPARE(panel->imagePromptField()->toPlainText(), u"A bike at dawn"_s);
    // After a draft the button is relabelled to regenerate.
    QCOMPARE(panel->generateButton()->text(), u"Regénérer"_s);
    QCOMPARE(panel->hashtagChips(), (QStringList{u"#velo"_s, u"#velo"_s, u"#été"_s}));
    QCOMPARE(panel->briefField()->toPlainText(), u"Nouvelle station"_s);
    QVERIFY(panel->error().isEmpty());

    // A failure leaves everything as it was and says why.
    f->server.route("POST", u"/v1/messages"_s).reply(FakeResponse::json(QJsonObject{}, 500));
    panel->generateDraft();
    QTRY_VERIFY(!panel->error().isEmpty());
    QCOMPARE(composer->texts().title(), u"Lancement"_s);
}

void tst_PostComposerView::olderDraftReplyIsDropped()
{
    f->keys.save(u"sk-test"_s, u"ai.apikey.claude"_s);
    auto reply = [](const QString &title) {
        return FakeResponse::json(ComposerFixture::claudeReply(uR"({"title":")"_s + title
                                                               + uR"(","variants":[{"platform":"facebook","text":")"_s
                                                               + title + uR"("}],"hashtags":[],"imagePrompt":""})"_s));
    };
    FakeServer::Route &route = f->server.route("POST", u"/v1/messages"_s);
    // Two replies are queued, and hold keeps the first request unanswered.
    route.queue(reply(u"Ancienne"_s)).queue(reply(u"Nouvelle"_s)).hold(true);
    auto composer = make();
    AIDraftPanel *panel = composer->draftPanel();
    panel->briefField()->setPlainText(u"Première idée"_s);
    panel->generateDraft();
    // Waits until the first request has reached the server.
    QTRY_COMPARE(route.hitCount(), 1);
    // Another task lowers the shared busy flag early, which lets a second request start.
    {
        AIService::BusyScope other(f->ai.get());
    }
    // Later requests are answered at once, while the first one stays held.
    route.hold(false);
    panel->briefField()->setPlainText(u"Deuxième idée"_s);
    QVERIFY(panel->generateButton()->isEnabled());
    panel->generateDraft();
    // The second request's reply is applied: its title is "Nouvelle".
    QTRY_COMPARE(composer->texts().title(), u"Nouvelle"_s);
    QSignalSpy answered(&f->network, &QNetworkAccessManager::finished);
    QCOMPARE(f->server.release(), 1);
    // The spy waits for the held reply, released by release(), to arrive. processEvents then lets
    // its handling run before the checks.
    QVERIFY(answered.wait(60000));
    QCoreApplication::processEvents();
    QCOMPARE(composer->texts().title(), u"Nouvelle"_s);
    // The late reply to the first request is dropped, so neither title nor text reverts.
    QCOMPARE(composer->texts().text(), u"Nouvelle"_s);
}

void tst_PostComposerView::projectPicker()
{
    ProjectMenuPicker picker(*f->context, {f->older->persistentModelID(), f->newer->persistentModelID()});
    // Built with two project ids and no selection.
    QCOMPARE(picker.selection(), nullptr);
    QMenu *menu = picker.buildMenu();
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), u"🚲 Vélo Urbain"_s); // no logo: emoji and name
    QCOMPARE(menu->actions().at(1)->text(), u"🌸 Petal Court"_s);
    QSignalSpy changed(&picker, &ProjectMenuPicker::selectionChanged);
    menu->actions().at(1)->trigger();
    QCOMPARE(picker.selection(), f->newer);
    QCOMPARE(changed.count(), 1);
    menu->actions().at(1)->trigger(); // the same project again changes nothing
    QCOMPARE(changed.count(), 1);
    // The test deletes the menu from buildMenu, so the caller owns it.
    delete menu;

    // A project deleted while the composer is open reads as no project: nothing can be saved to it.
    auto composer = make(f->newer->persistentModelID());
    type(*composer, fb, u"Bonjour"_s);
    QVERIFY(composer->canSave());
    f->context->deleteObject(f->newer);
    // Processing pending changes delivers the deletion to the composer, which then has no project
    // and turns saving and the panel off.
    f->context->processPendingChanges();
    QCOMPARE(composer->project(), nullptr);
    QVERIFY(!composer->scheduleButton()->isEnabled());
    QVERIFY(!composer->draftPanel()->isVisibleTo(composer.get()));
}

void tst_PostComposerView::renders()
{
    const QString dir = qEnvironmentVariable("VESKO_SHOT_DIR");
    // Screenshots are written only when VESKO_SHOT_DIR names a directory.
    if (dir.isEmpty())
        QSKIP("set VESKO_SHOT_DIR to write pictures");
    // The theme is applied to the whole application, so each scheme below restyles the new
    // composer.
    Theme::instance().applyTo(*qApp);
    f->keys.save(u"sk-test"_s, u"ai.apikey.claude"_s);
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Theme::instance().setScheme(scheme);
        auto composer = make({}, {}, u"Soldes d'été"_s,
                             Texts{{fb, u"Les soldes commencent demain 🚲 Profitez de -20 % sur tous les vélos !"_s},
                                   {x, QString(290, u'a')}});
        composer->togglePlatform(x);
        composer->addImages({{ComposerFixture::imageBytes("png", Qt::darkCyan), u"image/png"_s},
                             {ComposerFixture::imageBytes("jpeg", QColor(250, 180, 60)), u"image/jpeg"_s}},
                            u"x"_s);
        QTRY_VERIFY(!composer->isImporting());
        composer->mediaStrip()->setMessage(u"« notes.png » n'est pas une image lisible."_s);
        composer->show();
        QCoreApplication::processEvents();
        // Several extra passes let queued layout and painting settle before the grab.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const QString name = scheme == ColorScheme::light ? u"composer-light"_s : u"composer-dark"_s;
        QVERIFY(composer->grab().save(dir + u"/"_s + name + u".png"_s));
        composer->variantEditor()->window()->resize(680, 1400);
        // The maximum height is raised so the 680 × 1400 resize is not capped, giving a
        // full-length second picture.
        composer->setMaximumHeight(1400);
        composer->resize(680, 1400);
        QCoreApplication::processEvents();
        QVERIFY(composer->grab().save(dir + u"/"_s + name + u"-tall.png"_s));
    }
    // Back to the light scheme for whatever runs next in this process.
    Theme::instance().setScheme(ColorScheme::light);
}

VESKO_GUI_TEST_MAIN(tst_PostComposerView)
#include "tst_PostComposerView.moc"
