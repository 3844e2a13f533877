/*
 * Unit tests for StudioState, the model behind the studio page, run against an in-memory
 * ModelContext. Each test builds projects through the project helper. It then drives the state
 * through appear, setProject, setContent and the screenshot methods, and checks the seeded texts,
 * the flag carried by renderRequested, the screenshot selection and the operation and error state.
 * The static helpers (makeStyle, aiActionsEnabled, postText, postSeed, fullPostTexts,
 * exportFileName) are called directly, without a state. init gives every test a fresh store and
 * state, and cleanup destroys the state before the store it refers to.
 */
#include "ai/PostDraft.h"
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/TestMain.h"
#include "ui/studio/StudioState.h"

#include <QSignalSpy>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

using Shots = QList<QByteArray>;
// Makes VisualContent storable in a QVariant.
Q_DECLARE_METATYPE(vesko::VisualContent)

namespace {

// Fixes the eyebrow and a non-empty stat so tests vary only headline, subtext and call to action;
// the non-empty stat also tells typed content apart from seeded content, whose stat is always
// empty.
VisualContent studioContent(const QString &headline, const QString &subtext = {}, const QString &cta = {})
{
    return VisualContent{u"EYEBROW"_s, headline, subtext, u"+37 %"_s, cta};
}

} // namespace

class tst_StudioState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void seedsFromTheProject_data();
    void seedsFromTheProject();
    void appearKeepsTypedTextsAndASwitchReplacesThem();
    void screenshotsAndSiteFromTheProject();
    void makeStyle();
    void reRenderTable();
    void screenshotRemovalAndSelection_data();
    void screenshotRemovalAndSelection();
    void captureImportAndDrop();
    void enablingRule_data();
    void enablingRule();
    void captureNeedsAnAddressAndIdleness();
    void postTexts();
    void fullPostTexts();
    void exportFileNames_data();
    void exportFileNames();
    void operationsClearAndReportErrors();

private:
    // Inserts a project into the test's store, with a default brand kit unless kit is false.
    Project *project(const QString &name, const QString &tagline = {}, bool kit = true);

    std::unique_ptr<ModelContext> m_store;
    // Built on *m_store and holding it by reference, so it must be destroyed first; cleanup resets
    // it before the store.
    std::unique_ptr<StudioState> m_state;
};

void tst_StudioState::init()
{
    // A fresh in-memory store per test keeps projects from one test out of the next.
    m_store = ModelContext::openInMemory(veskoSchema());
    m_store->setAutosaveEnabled(false);
    m_state = std::make_unique<StudioState>(*m_store);
}

void tst_StudioState::cleanup()
{
    // Order matters: the state refers to the store, so it goes first.
    m_state.reset();
    m_store.reset();
}

Project *tst_StudioState::project(const QString &name, const QString &tagline, bool kit)
{
    // Emoji and colour are fixed; the same colour seeds the brand kit below, so style tests can
    // compare against it.
    Project *p = m_store->insert(std::make_unique<Project>(name, tagline, u"🧾"_s, u"2B59FF"_s));
    if (kit)
        p->setBrandKit(m_store->insert(BrandKit::makeDefault(u"2B59FF"_s)));
    return p;
}

// Rows trace the headline fallback: first slogan, else tagline, else project name. With no kit,
// subtext and call to action stay empty, and a tagline of two spaces is used as it is rather than
// falling through to the name.
void tst_StudioState::seedsFromTheProject_data()
{
    QTest::addColumn<QString>("tagline");
    QTest::addColumn<bool>("kit");
    QTest::addColumn<QStringList>("slogans");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("subtext");
    QTest::addColumn<QString>("callToAction");

    // With a kit, subtext is the first value prop and the call to action is the first entry set
    // below.
    QTest::newRow("slogan first") << u"Vos factures, payées"_s << true << QStringList{u"Payé plus vite"_s, u"B"_s}
                                  << u"Payé plus vite"_s << u"Relances automatiques"_s << u"Essai gratuit"_s;
    QTest::newRow("tagline without slogans")
        << u"Vos factures, payées"_s << true << QStringList{} << u"Vos factures, payées"_s << u"Relances automatiques"_s
        << u"Essai gratuit"_s;
    QTest::newRow("name without slogan nor tagline")
        << QString() << true << QStringList{} << u"Facturo"_s << u"Relances automatiques"_s << u"Essai gratuit"_s;
    QTest::newRow("no brand kit") << u"  "_s << false << QStringList{} << u"  "_s << QString() << QString();
}

void tst_StudioState::seedsFromTheProject()
{
    QFETCH(QString, tagline);
    QFETCH(bool, kit);
    QFETCH(QStringList, slogans);
    // Slogans and the other kit lists are only set when a kit exists, since project() skipped it
    // otherwise.
    Project *p = project(u"Facturo"_s, tagline, kit);
    if (kit) {
        p->brandKit()->setSlogans(slogans);
        p->brandKit()->setValueProps({u"Relances automatiques"_s, u"Autre"_s});
        p->brandKit()->setCallsToAction({u"Essai gratuit"_s});
    }
    m_state->appear();
    QCOMPARE(m_state->projectID(), std::optional(p->persistentModelID()));
    // The eyebrow is the project name in capitals, whatever the row.
    QCOMPARE(m_state->content().eyebrow, u"FACTURO"_s);
    QTEST(m_state->content().headline, "headline");
    QTEST(m_state->content().subtext, "subtext");
    // Seeding never fills the stat.
    QCOMPARE(m_state->content().stat, QString());
    QTEST(m_state->content().callToAction, "callToAction");
}

// The first appear picks a, the first project inserted. Later appears must not reseed, but an
// explicit project switch must.
void tst_StudioState::appearKeepsTypedTextsAndASwitchReplacesThem()
{
    Project *a = project(u"Alpha"_s, u"Tagline A"_s);
    project(u"Beta"_s, u"Tagline B"_s);
    Project *c = project(u"Gamma"_s, u"Tagline C"_s);
    m_state->appear();
    QCOMPARE(m_state->projectID(), std::optional(a->persistentModelID()));

    m_state->setContent(studioContent(u"Mon titre"_s));
    m_state->setTemplate(VisualTemplate::quote);
    m_state->setFormat(VisualFormat::story);
    // A second appear keeps the typed headline, template and format.
    m_state->appear(); // back on the page
    QCOMPARE(m_state->content().headline, u"Mon titre"_s);
    QCOMPARE(m_state->visualTemplate(), VisualTemplate::quote);
    QCOMPARE(m_state->format(), VisualFormat::story);

    // Switching reseeds from the new project: its tagline becomes the headline and its capitalised
    // name the eyebrow.
    m_state->setProject(c->persistentModelID());
    QCOMPARE(m_state->content().headline, u"Tagline C"_s);
    QCOMPARE(m_state->content().eyebrow, u"GAMMA"_s);

    // A deleted project reads as none.
    m_store->deleteObject(c);
    QCOMPARE(m_state->project(), nullptr);
    // With no project there is no style to draw with.
    QVERIFY(!m_state->makeStyle());
}

// Screenshots come from the project's screenshot-kind assets only; the photo asset is left out.
void tst_StudioState::screenshotsAndSiteFromTheProject()
{
    Project *a = project(u"Alpha"_s);
    a->setWebsiteURL(u"  https://www.alpha.fr/pricing?x=1 "_s);
    a->brandKit()->addAsset(
        m_store->insert(std::make_unique<BrandAsset>(BrandAsset::Kind::screenshot, "a1", QString())));
    a->brandKit()->addAsset(m_store->insert(std::make_unique<BrandAsset>(BrandAsset::Kind::photo, "photo", QString())));
    Project *b = project(u"Beta"_s);
    // Text that has no host is shown as typed, as the check after the switch to b shows.
    b->setWebsiteURL(u"pas une adresse"_s);
    b->brandKit()->addAsset(
        m_store->insert(std::make_unique<BrandAsset>(BrandAsset::Kind::screenshot, "b1", QString())));

    m_state->appear();
    QCOMPARE(m_state->screenshots(), Shots{"a1"});
    QCOMPARE(m_state->siteURL(), u"www.alpha.fr"_s);

    // Without a project change, a list and an address already there stay.
    m_state->appendDropped({"dropped"});
    m_state->setSiteURL(u"autre.fr"_s);
    // Reapplying without a project change keeps the dropped screenshot and the typed address.
    m_state->applyProject(false);
    QCOMPARE(m_state->screenshots(), (Shots{"a1", "dropped"}));
    QCOMPARE(m_state->siteURL(), u"autre.fr"_s);

    // Selecting index 1 before the switch checks that the switch resets the selection to 0 along
    // with the list.
    m_state->selectShot(1);
    m_state->setProject(b->persistentModelID());
    QCOMPARE(m_state->screenshots(), Shots{"b1"});
    QCOMPARE(m_state->selectedShot(), 0);
    QCOMPARE(m_state->siteURL(), u"pas une adresse"_s);
}

// Without a kit the style takes its name and primary colour from the project and everything else
// from defaults, with no logo or screenshot.
void tst_StudioState::makeStyle()
{
    Project *bare = project(u"Sans kit"_s, {}, false);
    m_state->setProject(bare->persistentModelID());
    std::optional<VisualStyle> style = m_state->makeStyle();
    QVERIFY(style);
    QCOMPARE(style->brandName, u"Sans kit"_s);
    QCOMPARE(style->primaryHex, u"2B59FF"_s);
    QCOMPARE(style->secondaryHex, u"1F1B16"_s);
    QCOMPARE(style->accentHex, u"FFD166"_s);
    QCOMPARE(style->backgroundHex, u"141210"_s);
    QCOMPARE(style->headlineFontName, u"SF Pro Display"_s);
    QCOMPARE(style->bodyFontName, u"SF Pro Text"_s);
    QVERIFY(style->logoData.isEmpty());
    QVERIFY(style->screenshot.isEmpty());

    Project *kitted = project(u"Avec kit"_s);
    BrandKit *kit = kitted->brandKit();
    kit->setPrimaryColorHex(u"111111"_s);
    kit->setSecondaryColorHex(u"222222"_s);
    kit->setAccentColorHex(u"zz"_s); // taken as stored
    kit->setHeadlineFont(u"Inter"_s);
    kit->setLogoData(QByteArray("logo"));
    m_state->setProject(kitted->persistentModelID());
    // Importing selects the last imported item, here index 1, so the style carries "s1".
    m_state->appendImported({"s0", "s1"});
    style = m_state->makeStyle();
    QCOMPARE(style->primaryHex, u"111111"_s);
    QCOMPARE(style->secondaryHex, u"222222"_s);
    QCOMPARE(style->accentHex, u"zz"_s);
    QCOMPARE(style->headlineFontName, u"Inter"_s);
    QCOMPARE(style->logoData, QByteArray("logo"));
    QCOMPARE(style->screenshot, QByteArray("s1"));

    // A selection out of range gives no screenshot.
    QVERIFY(StudioState::makeStyle(kitted, {"s0"}, 1)->screenshot.isEmpty());
    QVERIFY(StudioState::makeStyle(kitted, {}, 0)->screenshot.isEmpty());
    QVERIFY(StudioState::makeStyle(kitted, {"s0"}, -1)->screenshot.isEmpty());
    // No project, no style, even with screenshots and a valid index.
    QVERIFY(!StudioState::makeStyle(nullptr, {"s0"}, 0));
}

// Checks which changes emit renderRequested and with what flag. In the view tests a true flag
// comes with the thumbnails being redrawn too, a false one with the preview alone; changes that do
// not alter the image emit nothing.
void tst_StudioState::reRenderTable()
{
    Project *a = project(u"Alpha"_s);
    Project *b = project(u"Beta"_s);
    QSignalSpy renders(m_state.get(), &StudioState::renderRequested);
    // Reads the bool argument of each emission since the last call, then clears the spy so each
    // step sees only its own emissions.
    const auto flags = [&renders] {
        QList<bool> out;
        for (const QList<QVariant> &call : std::as_const(renders))
            out.append(call.at(0).toBool());
        renders.clear();
        return out;
    };

    m_state->appear();
    QCOMPARE(flags(), (QList<bool>{false, true})); // the appearance, then the first choice of project
    m_state->appear();
    // A later appear asks for a preview-only render.
    QCOMPARE(flags(), QList<bool>{false});

    struct Step {
        const char *name;
        std::function<void()> change;
        QList<bool> expected;
    };
    // Repeating a value already held emits nothing; brief and site never emit, since neither is
    // drawn.
    const QList<Step> steps{
        {"one letter typed", [&] { m_state->setContent(studioContent(m_state->content().headline + u'x')); }, {true}},
        {"same texts again", [&] { m_state->setContent(m_state->content()); }, {}},
        {"template", [&] { m_state->setTemplate(VisualTemplate::stat); }, {false}},
        {"same template", [&] { m_state->setTemplate(VisualTemplate::stat); }, {}},
        {"format", [&] { m_state->setFormat(VisualFormat::square); }, {true}},
        {"screenshot added", [&] { m_state->appendDropped({"x"}); }, {true}},
        {"selection", [&] { m_state->appendDropped({"y"}), m_state->selectShot(1); }, {true, true}},
        {"same selection", [&] { m_state->selectShot(1); }, {}},
        {"brief", [&] { m_state->setBrief(u"b"_s); }, {}},
        {"site", [&] { m_state->setSiteURL(u"a.fr"_s); }, {}},
        {"project", [&] { m_state->setProject(b->persistentModelID()); }, {true}},
        {"same project", [&] { m_state->setProject(b->persistentModelID()); }, {}},
        {"to none", [&] { m_state->setProject(std::nullopt); }, {true}},
        {"from none", [&] { m_state->setProject(a->persistentModelID()); }, {true}},
    };
    for (const Step &step : steps) {
        step.change();
        QVERIFY2(flags() == step.expected, step.name);
    }
}

// Each row is list size, selected index, removed index and expected selection afterwards.
void tst_StudioState::screenshotRemovalAndSelection_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("selectedAfter");

    // Removing the selected last item moves the selection onto the new last one, 2 to 1.
    QTest::newRow("selected last removed") << 3 << 2 << 2 << 1;
    // Removing an item before the selection shifts the index down by one, so the same bytes stay
    // selected.
    QTest::newRow("one before the selection keeps the same screenshot") << 3 << 2 << 0 << 1;
    QTest::newRow("one after the selection") << 3 << 0 << 2 << 0;
    // Removing the selected middle item keeps index 1, which now points at what was item 2.
    QTest::newRow("the selected middle one") << 3 << 1 << 1 << 1;
    // Removing the only item leaves selection 0 on an empty list.
    QTest::newRow("only item") << 1 << 0 << 0 << 0;
    QTest::newRow("index out of range changes nothing") << 2 << 1 << 5 << 1;
}

void tst_StudioState::screenshotRemovalAndSelection()
{
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(int, removed);
    QFETCH(int, selectedAfter);
    Shots shots;
    for (int i = 0; i < count; ++i)
        shots.append(QByteArray::number(i));
    m_state->appendDropped(shots);
    m_state->selectShot(selected);
    const QByteArray selectedBytes = shots.at(selected);
    m_state->removeScreenshot(removed);
    QCOMPARE(m_state->selectedShot(), selectedAfter);
    // The bytes are only checked when a different, in-range item was removed, since in the other
    // rows the selected item is gone or nothing changed.
    if (removed != selected && removed < count)
        QCOMPARE(m_state->screenshots().at(m_state->selectedShot()), selectedBytes);
}

void tst_StudioState::captureImportAndDrop()
{
    // Dropping into an empty list leaves the selection at 0.
    m_state->appendDropped({"a", "b"});
    QCOMPARE(m_state->selectedShot(), 0);

    // Capture selects its first new item: two items already there, so index 2.
    m_state->appendCaptured({"c1", "c2", "c3"});
    QCOMPARE(m_state->screenshots().size(), 5);
    QCOMPARE(m_state->selectedShot(), 2);
    // The capture switched the default template to productDesktop.
    QCOMPARE(m_state->visualTemplate(), VisualTemplate::productDesktop);

    // Only the announcement switches; an empty capture selects past the end.
    m_state->setTemplate(VisualTemplate::quote);
    m_state->appendCaptured({});
    // An empty capture still selects the old end, 5, although no item is there.
    QCOMPARE(m_state->selectedShot(), 5);
    QCOMPARE(m_state->visualTemplate(), VisualTemplate::quote);

    // Import selects its last new item: i1 and i2 land at 5 and 6, so 6.
    m_state->appendImported({"i1", "i2"});
    QCOMPARE(m_state->selectedShot(), 6);
    m_state->appendImported({});
    QCOMPARE(m_state->selectedShot(), 6);
    // A drop appends without moving the selection.
    m_state->appendDropped({"d"});
    QCOMPARE(m_state->selectedShot(), 6);
    QCOMPARE(m_state->screenshots().last(), QByteArray("d"));
}

void tst_StudioState::enablingRule_data()
{
    using W = StudioState::Working;
    // Rows cover each input of the rule on its own: a usable default provider, a non-empty brief,
    // no operation running.
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("brief");
    QTest::addColumn<int>("working"); // -1: none
    QTest::addColumn<bool>("enabled");

    QTest::newRow("all good") << true << u"annonce"_s << -1 << true;
    // The brief is not trimmed, so one space is enough, unlike the site address below.
    QTest::newRow("a brief of one space") << true << u" "_s << -1 << true;
    QTest::newRow("empty brief") << true << QString() << -1 << false;
    QTest::newRow("default provider not usable") << false << u"annonce"_s << -1 << false;
    QTest::newRow("writing") << true << u"annonce"_s << int(W::writing) << false;
    QTest::newRow("capturing") << true << u"annonce"_s << int(W::capturing) << false;
    QTest::newRow("full post") << true << u"annonce"_s << int(W::fullPost) << false;
}

void tst_StudioState::enablingRule()
{
    QFETCH(bool, usable);
    QFETCH(QString, brief);
    QFETCH(int, working);
    // -1 in the data stands for no running operation.
    const std::optional<StudioState::Working> w = working < 0 ? std::nullopt
                                                              : std::optional(StudioState::Working(working));
    QTEST(StudioState::aiActionsEnabled(usable, brief, w), "enabled");
}

// Capture needs a non-blank address (two spaces do not count) and no running operation; finish
// makes it possible again.
void tst_StudioState::captureNeedsAnAddressAndIdleness()
{
    QVERIFY(!m_state->canCapture());
    m_state->setSiteURL(u"  "_s);
    QVERIFY(!m_state->canCapture());
    m_state->setSiteURL(u"alpha.fr"_s);
    QVERIFY(m_state->canCapture());
    m_state->begin(StudioState::Working::writing);
    QVERIFY(!m_state->canCapture());
    m_state->finish();
    QVERIFY(m_state->canCapture());
}

void tst_StudioState::postTexts()
{
    // Headline, subtext and call to action join with blank lines, and empty parts are skipped;
    // eyebrow and stat are never included, so an empty headline gives an empty text.
    QCOMPARE(StudioState::postText(studioContent(u"Alpha"_s, QString(), u"Beta"_s)), u"Alpha\n\nBeta"_s);
    QCOMPARE(StudioState::postText(studioContent(u"A"_s, u"B"_s, u"C"_s)), u"A\n\nB\n\nC"_s);
    QCOMPARE(StudioState::postText(studioContent(QString())), QString());

    const PersistentIdentifier id = project(u"Alpha"_s)->persistentModelID();
    // Two seeds built from the same inputs are compared to show that each gets its own id.
    const StudioComposerSeed one = StudioState::postSeed(id, studioContent(u"Alpha"_s, QString(), u"Beta"_s), "jpeg");
    const StudioComposerSeed two = StudioState::postSeed(id, studioContent(u"Alpha"_s, QString(), u"Beta"_s), "jpeg");
    // The title is the headline, and every selectable platform, five in all, gets the same post
    // text.
    QCOMPARE(one.title, u"Alpha"_s);
    for (SocialPlatform platform : SocialPlatforms::selectable())
        QVERIFY(one.texts.contains(platform));
    QCOMPARE(one.texts.size(), 5);
    for (const QString &text : one.texts)
        QCOMPARE(text, u"Alpha\n\nBeta"_s);
    QCOMPARE(one.images.size(), 1);
    // The format argument "jpeg" becomes the single image's mime type.
    QCOMPARE(one.images.first().mimeType, u"image/jpeg"_s);
    QVERIFY(one.id != two.id);
}

void tst_StudioState::fullPostTexts()
{
    PostDraft draft;
    // The variants hold a duplicate platform, an empty text, a capitalised name and no tiktok
    // entry.
    draft.variants = {{u"facebook"_s, u"fb"_s}, {u"instagram"_s, u"ig"_s}, {u"instagram"_s, u"ig2"_s},
                      {u"linkedin"_s, u""_s},   {u"Facebook"_s, u"cap"_s}, {u"x"_s, u"tweet"_s}};
    const VisualContent copy = studioContent(u"T"_s, u"sous-titre"_s);
    QMap<SocialPlatform, QString> texts = StudioState::fullPostTexts(draft, copy);
    QCOMPARE(texts.value(SocialPlatform::facebook), u"fb"_s);
    // The first variant per platform wins, so "ig2" is ignored.
    QCOMPARE(texts.value(SocialPlatform::instagram), u"ig"_s);
    QCOMPARE(texts.value(SocialPlatform::linkedin), QString()); // an empty variant stays empty
    QCOMPARE(texts.value(SocialPlatform::x), u"tweet"_s);
    // A platform without a variant falls back to the copy's subtext.
    QCOMPARE(texts.value(SocialPlatform::tiktok), u"sous-titre"_s); // missing
    QCOMPARE(texts.size(), 5);

    draft.variants = {{u"Facebook"_s, u"cap"_s}};
    // Platform names match case-sensitively, so "Facebook" does not count and facebook falls back
    // too.
    QCOMPARE(StudioState::fullPostTexts(draft, copy).value(SocialPlatform::facebook), u"sous-titre"_s);
}

void tst_StudioState::exportFileNames_data()
{
    // The name is optional, so the no-project case can be expressed.
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("file");
    // The file name is the project name, " - ", the template's raw name and ".png".
    QTest::newRow("plain") << std::optional(u"Atelier"_s) << u"Atelier - quote.png"_s;
    QTest::newRow("no project") << std::optional<QString>() << u"VeskoDesk - quote.png"_s;
    // Slashes, backslashes, control characters and NUL each become a dash; leading dots are
    // dropped.
    QTest::newRow("slash") << std::optional(u"A/B\\C"_s) << u"A-B-C - quote.png"_s;
    QTest::newRow("control and NUL") << std::optional(u"A\nB"_s + QChar(0) + u"C"_s) << u"A-B-C - quote.png"_s;
    QTest::newRow("leading dots") << std::optional(u"..cache"_s) << u"cache - quote.png"_s;
    // When trimming leaves nothing, the fallback name is used as for no project.
    QTest::newRow("nothing left") << std::optional(u" .. "_s) << u"VeskoDesk - quote.png"_s;
}

void tst_StudioState::exportFileNames()
{
    QFETCH(std::optional<QString>, name);
    QTEST(StudioState::exportFileName(name, VisualTemplate::quote), "file");
}

void tst_StudioState::operationsClearAndReportErrors()
{
    // fail sets the error directly.
    m_state->fail(u"Échec"_s);
    QCOMPARE(m_state->error(), std::optional(u"Échec"_s));
    // Starting an operation clears the previous error.
    m_state->begin(StudioState::Working::capturing);
    QVERIFY(!m_state->error());
    // report records an error but does not end the running operation.
    m_state->report(u"Fichier refusé"_s);
    QCOMPARE(m_state->working(), std::optional(StudioState::Working::capturing)); // a report leaves the capture on
    // finish ends the operation and keeps the error reported during it.
    m_state->finish();
    QVERIFY(!m_state->working());
    QCOMPARE(m_state->error(), std::optional(u"Fichier refusé"_s));
}

VESKO_TEST_MAIN(tst_StudioState)
#include "tst_StudioState.moc"
