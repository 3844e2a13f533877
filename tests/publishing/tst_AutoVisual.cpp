// The automatic visual: when it is attached, what it is drawn from (style and texts), and the summary line.
#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/AutoVisual.h"
#include "publishing/AutoVisualSetting.h"
#include "render/visual/VisualContent.h"
#include "render/visual/VisualStyle.h"

#include "support/StartedTask.h"
#include "support/TestMain.h"
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_AutoVisual : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void summaryLine_data();
    void summaryLine();
    void attachesToAnInstagramPostWithoutMedia();
    void attachConditions_data();
    void attachConditions();
    void drawnOffThread_data();
    void drawnOffThread();
    void contentAndStyle_data();
    void contentAndStyle();
    void styleWithoutBrandKit();

private:
    Post *makePost(bool instagramEnabled = true);
    // Lives as long as the test object, so every test function reuses the same s.ini inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_backing;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ModelContext> m_context;
    Project *m_project = nullptr;
    // Each event reported through the callback given to AutoVisual, as name and properties, in
    // order of arrival.
    QList<std::pair<QString, QMap<QString, QString>>> m_events;
};

void tst_AutoVisual::init()
{
    m_backing = std::make_unique<QSettings>(m_dir.filePath(u"s.ini"_s), QSettings::IniFormat);
    // The file outlives each test function, so a value such as the disabled setting written in one
    // row would otherwise reach the next.
    m_backing->clear();
    m_settings = std::make_unique<Settings>(*m_backing);
    // A fresh in-memory store per test function, so fetch never sees posts or media from earlier
    // rows.
    m_context = ModelContext::openInMemory(veskoSchema());
    m_project = m_context->insert(std::make_unique<Project>(u"Nova Café"_s, QString(), QString(), u"5B5CF6"_s));
    m_project->setWebsiteURL(u"https://shop.nova.fr/"_s);
    m_events.clear();
}

// Inserts a scheduled post titled Ouverture with a two-line body under m_project, with no media
// and a single Instagram variant whose enabled flag is instagramEnabled.
Post *tst_AutoVisual::makePost(bool instagramEnabled)
{
    auto *post = m_context->insert(std::make_unique<Post>(u"Ouverture"_s, u"Venez goûter.\nDeuxième ligne"_s,
                                                          std::nullopt, PostStatus::scheduled));
    post->setProject(m_project);
    auto *variant = m_context->insert(
        std::make_unique<PostVariant>(SocialPlatform::instagram, QString(), instagramEnabled));
    variant->setPost(post);
    return post;
}

void tst_AutoVisual::summaryLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("exclude");
    QTest::addColumn<QString>("expected");

    // The first line is "Nouvelle collection 🎉"; the emoji is dropped only after that line is
    // chosen, so the space before it remains.
    QTest::newRow("emoji removed after the split, its space kept")
        << u"Nouvelle collection 🎉\nUne autre phrase."_s << QString() << u"Nouvelle collection "_s;
    // The hashtag-only line and the empty line are passed over; "Grande vente ! Tout doit partir"
    // is cut before the "!" and loses the space before it.
    QTest::newRow("hashtag line and empty line skipped, cut at the exclamation mark")
        << u"#promo #été\n\nGrande vente ! Tout doit partir"_s << QString() << u"Grande vente"_s;
    QTest::newRow("the title is excluded") << u"Ouverture\nVenez nombreux"_s << u"Ouverture"_s << u"Venez nombreux"_s;
    // Twenty words go in, the first sixteen come out.
    QTest::newRow("sixteen words at most")
        << u"un deux trois quatre cinq six sept huit neuf dix onze douze treize quatorze quinze seize dix-sept "
           u"dix-huit dix-neuf vingt"_s
        << QString() << u"un deux trois quatre cinq six sept huit neuf dix onze douze treize quatorze quinze seize"_s;
    // Leading and trailing spaces go and inner runs collapse to one space, while the tab stays
    // inside "deux\ttrois".
    QTest::newRow("runs of spaces are one, tabs are no separator")
        << u"  un   deux\ttrois  "_s << QString() << u"un deux\ttrois"_s;
    // Cut at the "?" in first position, the line is empty, and so is the result.
    QTest::newRow("a line starting with its sentence end is empty") << u"?Quoi"_s << QString() << QString();
    // ™, ❤️, digits and a # inside the line survive unchanged, unlike the 🎉 of the first row.
    QTest::newRow("text-style symbols stay") << u"Café™ ❤️ 100 #1"_s << QString() << u"Café™ ❤️ 100 #1"_s;
    QTest::newRow("CRLF gives an empty line in between") << u"\r\nBonjour"_s << QString() << u"Bonjour"_s;
    QTest::newRow("nothing usable") << u"#a\n\n#b"_s << QString() << QString();
}

void tst_AutoVisual::summaryLine()
{
    QFETCH(QString, text);
    QFETCH(QString, exclude);
    QFETCH(QString, expected);
    QCOMPARE(AutoVisual::summaryLine(text, exclude), expected);
}

void tst_AutoVisual::attachesToAnInstagramPostWithoutMedia()
{
    AutoVisual visual(*m_settings, [this](const QString &name, const QMap<QString, QString> &properties) {
        m_events.append({name, properties});
    });
    Post *post = makePost();
    // Cleared settings, an enabled Instagram variant, a project and no media: the visual is drawn
    // and attached.
    QVERIFY(visual.attachIfNeeded(*post));
    QCOMPARE(post->media().size(), 1);
    const PostMedia *medium = post->media().first();
    // The attached medium is a JPEG image marked with the prompt "auto"; FF D8 is the JPEG
    // start-of-image marker.
    QCOMPARE(medium->mimeType(), u"image/jpeg"_s);
    QCOMPARE(medium->kindRaw(), u"image"_s);
    QCOMPARE(medium->prompt(), u"auto"_s);
    QVERIFY(medium->data().startsWith("\xFF\xD8"));
    // Exactly one visual_rendered event with mode auto for the one drawing.
    QCOMPARE(m_events.size(), 1);
    QCOMPARE(m_events.first().first, u"visual_rendered"_s);
    QCOMPARE(m_events.first().second.value(u"mode"_s), u"auto"_s);
    // Once it has media, nothing more is drawn.
    QVERIFY(!visual.attachIfNeeded(*post));
    QCOMPARE(post->media().size(), 1);
}

void tst_AutoVisual::attachConditions_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("setting off") << u"off"_s;
    QTest::newRow("a video already") << u"video"_s;
    QTest::newRow("Instagram disabled") << u"disabled"_s;
    QTest::newRow("no project") << u"orphan"_s;
}

// Each situation breaks one condition that the passing test above meets; attachIfNeeded must
// refuse and leave the media count as it was.
void tst_AutoVisual::attachConditions()
{
    QFETCH(QString, situation);
    AutoVisual visual(*m_settings);
    Post *post = makePost(situation != u"disabled");
    if (situation == u"off")
        m_settings->setValue(autoVisualEnabledKey, false);
    if (situation == u"video") {
        auto *video = m_context->insert(
            std::make_unique<PostMedia>(QByteArray("mp4"), u"video/mp4"_s, MediaKind::video, QString()));
        video->setPost(post);
    }
    if (situation == u"orphan")
        post->setProject(nullptr);
    // Taken after the setup, so the video row compares against its one video rather than zero.
    const qsizetype before = post->media().size();
    QVERIFY(!visual.attachIfNeeded(*post));
    QCOMPARE(post->media().size(), before);
}

// What happens to the post while its visual is drawn away from the main thread decides whether it is attached.
void tst_AutoVisual::drawnOffThread_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("attached");
    QTest::newRow("nothing: attached") << u"nothing"_s << true;
    QTest::newRow("post deleted: nothing attached, no medium left") << u"deleted"_s << false;
    QTest::newRow("an image added: the user's image stays alone") << u"image"_s << false;
    QTest::newRow("setting turned off") << u"off"_s << false;
    QTest::newRow("Instagram switched off") << u"disabled"_s << false;
    // The publishing engine that owns it torn down: the drawing ends without touching it.
    QTest::newRow("the visual's owner gone: nothing attached") << u"gone"_s << false;
}

// The AutoVisual is held by unique_ptr so the gone row can destroy it while the drawing runs.
void tst_AutoVisual::drawnOffThread()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, attached);
    auto visual = std::make_unique<AutoVisual>(*m_settings,
                                               [this](const QString &name, const QMap<QString, QString> &properties) {
                                                   m_events.append({name, properties});
                                               });
    Post *post = makePost();
    // Only the context and the post's persistent ID are handed to the drawing; in the deleted row
    // the post vanishes before it ends.
    StartedTask<bool> task(visual->drawOffThreadAndAttach(*m_context, post->persistentModelID()));
    // The drawing runs on another thread: the main thread is back before it ends.
    QVERIFY(!task.isDone());
    // Each change happens while the drawing is still running, between the isDone check and the
    // wait.
    if (meanwhile == u"deleted")
        m_context->deleteObject(post);
    else if (meanwhile == u"image")
        post->addMedia(m_context->insert(
            std::make_unique<PostMedia>(QByteArray("png"), u"image/png"_s, MediaKind::image, QString())));
    else if (meanwhile == u"off")
        m_settings->setValue(autoVisualEnabledKey, false);
    else if (meanwhile == u"disabled")
        post->variants().first()->setIsEnabled(false);
    else if (meanwhile == u"gone")
        visual.reset();
    // Waits up to 60000 ms; the task's value is whether a visual was attached.
    QVERIFY(task.wait(60000));
    QCOMPARE(task.value(), attached);

    // Searched across the whole store, not only the post's media, so an automatic medium left
    // behind without its post would still be counted.
    const QList<PostMedia *> automatic = m_context->fetch<PostMedia>(
        [](const PostMedia &medium) { return medium.prompt() == AutoVisual::autoPrompt; });
    QCOMPARE(automatic.size(), attached ? 1 : 0);
    // An event is reported only when a visual is attached.
    QCOMPARE(m_events.size(), attached ? 1 : 0);
    if (!attached)
        return;
    // The post holds the automatic visual and nothing else.
    QCOMPARE(post->media(), automatic);
    QCOMPARE(automatic.first()->mimeType(), u"image/jpeg"_s);
    QVERIFY(automatic.first()->data().startsWith("\xFF\xD8"));
}

void tst_AutoVisual::contentAndStyle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("callToAction");
    // Longer than 60 characters, with the emoji well past that point; contentAndStyle sets the
    // same text as the body.
    const QString body = u"Une très longue première phrase qui dépasse nettement soixante caractères 🎉 ici"_s;
    // With a title, the headline is the title, and the call to action is the website without its
    // scheme and trailing slash.
    QTest::newRow("title") << u"Ouverture"_s << u"https://shop.nova.fr/soldes/"_s << u"Ouverture"_s
                           << u"shop.nova.fr/soldes"_s;
    // Without a title, the headline is the body's first 60 UTF-16 units; the capitalised scheme
    // stays in the call to action.
    QTest::newRow("no title: 60 characters of the body")
        << QString() << u"HTTPS://nova.fr"_s << body.left(60) << u"HTTPS://nova.fr"_s;
    // A single-space title is used as the headline as it stands, and no website leaves the call to
    // action empty.
    QTest::newRow("no website") << u" "_s << QString() << u" "_s << QString();
}

void tst_AutoVisual::contentAndStyle()
{
    QFETCH(QString, title);
    QFETCH(QString, website);
    QFETCH(QString, headline);
    QFETCH(QString, callToAction);
    Post *post = makePost();
    post->setTitle(title);
    post->setBody(u"Une très longue première phrase qui dépasse nettement soixante caractères 🎉 ici"_s);
    m_project->setWebsiteURL(website);
    const VisualContent content = AutoVisual::content(*post, *m_project);
    // The eyebrow is the project name in capitals, with the accent kept.
    QCOMPARE(content.eyebrow, u"NOVA CAFÉ"_s);
    QCOMPARE(content.headline, headline);
    QCOMPARE(content.callToAction, callToAction);
    QVERIFY(content.stat.isEmpty());
}

void tst_AutoVisual::styleWithoutBrandKit()
{
    // With no brand kit, the primary colour is the project's own 5B5CF6, while the other colours
    // and fonts are fixed values, and there is no logo or screenshot.
    const VisualStyle style = AutoVisual::style(*m_project);
    QCOMPARE(style.brandName, u"Nova Café"_s);
    QCOMPARE(style.primaryHex, u"5B5CF6"_s);
    QCOMPARE(style.secondaryHex, u"1F1B16"_s);
    QCOMPARE(style.accentHex, u"FFD166"_s);
    QCOMPARE(style.backgroundHex, u"141210"_s);
    QCOMPARE(style.headlineFontName, u"SF Pro Display"_s);
    QCOMPARE(style.bodyFontName, u"SF Pro Text"_s);
    QVERIFY(style.logoData.isEmpty());
    QVERIFY(style.screenshot.isEmpty());
}

VESKO_GUI_TEST_MAIN(tst_AutoVisual)
#include "tst_AutoVisual.moc"
