// The networks section: its banner and enabled states for each state of the account, the tiles' account lists
// (one copy of an account linked to several projects, its oldest) and the order of a project's rows.
#include "model/KeychainError.h"
#include "model/Project.h"
#include "model/PublishingActivity.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "support/InMemorySecretStore.h"
#include "support/TestMain.h"
#include "ui/networks/LinkNetworkButton.h"
#include "ui/settings/ConnectedAvatars.h"
#include "ui/settings/NetworksSettingsRules.h"
#include "ui/settings/NetworksSettingsSection.h"
#include "ui/settings/PlatformConnectTile.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Reports a project as publishing only while its id is in the set, and dispatching whenever the
// set is non-empty. A test flips both by inserting or clearing ids, then calls refresh so the
// section reads them again.
class FakePublishing : public PublishingActivity {
public:
    QSet<PersistentIdentifier> projects;
    bool isProjectPublishing(const PersistentIdentifier &id) const override { return projects.contains(id); }
    bool isDispatching() const override { return !projects.isEmpty(); }
};

} // namespace

// Each slot runs against a fresh in-memory store opened in init and dropped in cleanup. The secret
// store and the fake publishing activity are members, so they live as long as the test object and
// init does not reset them.
class tst_NetworksSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void gating_data();
    void gating();
    void tilesListEachAccountOnceAsItsOldestCopy();
    void rowsSortByPlatformKeepingTheProjectsOrder();
    void sectionFollowsTheAccountAndTheProjects_data();
    void sectionFollowsTheAccountAndTheProjects();
    void sectionListsAndUnlinks();
    void disconnectWaitsForPublishingAndRefusalsShow();
    void cardsAreBuiltAsThePageScrollsAndFollowTheStore();
    void tilesFitTheirPage_data();
    void tilesFitTheirPage();

private:
    // Builds a section over the current store, the member secret store and the fake publishing
    // activity, gated as remote and signed in with a project count of 0.
    std::unique_ptr<NetworksSettingsSection> makeSection();
    test::InMemorySecretStore secrets;
    FakePublishing publishing;
    // Inserts an account into the store, links it to the project and returns the store-owned
    // pointer, which stays valid until cleanup resets the context.
    SocialAccount *add(Project *project, SocialPlatform platform, const QString &name, const QString &id);
    std::unique_ptr<ModelContext> context;
};

void tst_NetworksSettings::init()
{
    // A new in-memory store per test function, so projects and accounts from one test never show
    // up in the next.
    context = ModelContext::openInMemory(veskoSchema());
}

void tst_NetworksSettings::cleanup()
{
    // Drops the store and everything in it; pointers kept from the finished test dangle after
    // this.
    context.reset();
}

SocialAccount *tst_NetworksSettings::add(Project *project, SocialPlatform platform, const QString &name,
                                         const QString &id)
{
    // The fourth argument is "social." followed by the id, so the account with id "x-1" gets
    // "social.x-1". The tests save and check tokens under that same name to see an unlink remove
    // them.
    auto *account = context->insert(std::make_unique<SocialAccount>(platform, name, id, u"social."_s + id));
    account->setProject(project);
    return account;
}

// One row per account state: remote backend, signed in, project count, the expected banner symbol
// (empty meaning no banner), and whether tiles and link buttons are enabled.
void tst_NetworksSettings::gating_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("projects");
    QTest::addColumn<QString>("bannerSymbol");
    QTest::addColumn<bool>("tiles");
    QTest::addColumn<bool>("linkButtons");
    const QString noBackend = u"exclamationmark.triangle.fill"_s;
    const QString signIn = u"person.crop.circle.badge.exclamationmark"_s;
    QTest::newRow("local, no project") << false << false << 0 << noBackend << false << false;
    QTest::newRow("local, projects") << false << false << 2 << noBackend << false << false;
    // Without a remote backend the session does not matter: a signed-in local row still gets the
    // no-backend banner and nothing enabled.
    QTest::newRow("local, session ignored") << false << true << 2 << noBackend << false << false;
    QTest::newRow("remote, signed out") << true << false << 2 << signIn << false << false;
    // Signed in with zero projects: no banner and link buttons on, but tiles stay off, because the
    // rows enable tiles only once a project exists.
    QTest::newRow("remote, signed in, no project") << true << true << 0 << QString() << false << true;
    QTest::newRow("remote, signed in, projects") << true << true << 1 << QString() << true << true;
}

void tst_NetworksSettings::gating()
{
    QFETCH(bool, remote);
    QFETCH(bool, signedIn);
    QFETCH(int, projects);
    QFETCH(QString, bannerSymbol);
    QFETCH(bool, tiles);
    QFETCH(bool, linkButtons);
    // Aggregate order is remote, signed in, project count.
    const NetworksGate gate{remote, signedIn, projects};
    const auto banner = NetworksSettingsRules::banner(gate);
    // A missing banner compares as an empty QString, which the rows without a banner expect.
    QCOMPARE(banner ? banner->symbol : QString(), bannerSymbol);
    // Without a backend the line says which file to fill, where it goes, and where the steps are written.
    if (banner && !remote)
        for (const QString &part :
             {u"backend.conf"_s, u"exécutable"_s, u"VESKO_BACKEND_CONFIG"_s, u"« Your own backend »"_s, u"README"_s})
            QVERIFY2(banner->text.contains(part), qPrintable(banner->text));
    // The remote case checks the whole sentence, while the local case above checks only that the
    // named file, the environment variable and the README appear.
    if (banner && remote)
        QCOMPARE(banner->text, u"Connecte-toi à ton compte VeskoDesk pour relier tes réseaux."_s);
    // Tiles and link buttons are gated separately; the no-project row is where the two differ.
    QCOMPARE(NetworksSettingsRules::tilesEnabled(gate), tiles);
    QCOMPARE(NetworksSettingsRules::linkButtonsEnabled(gate), linkButtons);
}

// An account with the same platform and id in two projects shows once, as the copy that comes
// first in the list. The same id on another platform counts as a different account.
void tst_NetworksSettings::tilesListEachAccountOnceAsItsOldestCopy()
{
    auto *nova = context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"5B5CF6"_s));
    auto *lune = context->insert(std::make_unique<Project>(u"Lune"_s, QString(), QString(), u"FE2C55"_s));
    SocialAccount *page = add(nova, SocialPlatform::facebook, u"Nova Page"_s, u"page-1"_s);
    SocialAccount *insta = add(nova, SocialPlatform::instagram, u"nova.cafe"_s, u"ig-1"_s);
    // Same platform and id as page, in another project: a copy of the same account.
    SocialAccount *pageTwin = add(lune, SocialPlatform::facebook, u"Nova Page (copie)"_s, u"page-1"_s);
    // Shares the id with page but not the platform, so it is not a copy.
    SocialAccount *sameIdOtherPlatform = add(lune, SocialPlatform::instagram, u"lune"_s, u"page-1"_s);
    SocialAccount *linkedin = add(lune, SocialPlatform::linkedin, u"Léa"_s, u"urn:li:person:1"_s);
    SocialAccount *threads = add(lune, SocialPlatform::threads, u"lune.threads"_s, u"th-1"_s);
    // Oldest connection first, as the section's query sorts them: the twin was linked before the original.
    const QList<SocialAccount *> all{pageTwin, page, insta, sameIdOtherPlatform, linkedin, threads};

    // tiles() is a fixed list of four. Tile 0 gathers the Facebook and Instagram accounts, tile 1
    // LinkedIn, and tile 2 is X, as the section test shows.
    const QList<NetworkTile> &tiles = NetworksSettingsRules::tiles();
    QCOMPARE(tiles.size(), 4);
    // Trace: pageTwin comes first for facebook/page-1, so page is dropped as its copy. insta and
    // sameIdOtherPlatform stay, and the order of all is kept. The LinkedIn and Threads accounts
    // belong to other tiles.
    QCOMPARE(NetworksSettingsRules::connectedOn(tiles[0], all),
             (QList<SocialAccount *>{pageTwin, insta, sameIdOtherPlatform}));
    // Names are joined with ", " in the order the accounts were kept.
    QCOMPARE(NetworksSettingsRules::connectedNames(NetworksSettingsRules::connectedOn(tiles[0], all)),
             u"Nova Page (copie), nova.cafe, lune"_s);
    QCOMPARE(NetworksSettingsRules::connectedOn(tiles[1], all), QList<SocialAccount *>{linkedin});
    QVERIFY(NetworksSettingsRules::connectedOn(tiles[2], all).isEmpty());
    // The Threads account is in the list, yet neither of the last two tiles lists it.
    QVERIFY(NetworksSettingsRules::connectedOn(tiles[3], all).isEmpty());
    // The argument says whether the tile already has an account.
    QCOMPARE(NetworksSettingsRules::tileActionText(true), u"Ajouter un compte"_s);
    QCOMPARE(NetworksSettingsRules::tileActionText(false), u"Connecter"_s);
}

// Rows group by platform (Facebook, then LinkedIn, then X), while two accounts on the same
// platform keep the order the project gives them, not their creation or name order.
void tst_NetworksSettings::rowsSortByPlatformKeepingTheProjectsOrder()
{
    auto *nova = context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"5B5CF6"_s));
    SocialAccount *x = add(nova, SocialPlatform::x, u"@nova"_s, u"x-1"_s);
    SocialAccount *pageB = add(nova, SocialPlatform::facebook, u"Page B"_s, u"page-b"_s);
    SocialAccount *linkedin = add(nova, SocialPlatform::linkedin, u"Léa"_s, u"urn:li:person:1"_s);
    SocialAccount *pageA = add(nova, SocialPlatform::facebook, u"Page A"_s, u"page-a"_s);
    // The test reads accounts() instead of assuming an order for it, so the expected order of the
    // two pages follows whatever order the project gives.
    const QList<SocialAccount *> own = nova->accounts();
    QList<SocialAccount *> pagesInProjectOrder;
    for (SocialAccount *account : own) {
        if (account == pageA || account == pageB)
            pagesInProjectOrder.append(account);
    }
    const QList<SocialAccount *> rows = NetworksSettingsRules::rowsOf(*nova);
    // Inserted x, pageB, linkedin, pageA; the rows give both pages first in the project's order,
    // then linkedin, then x, and the count text reads 4.
    QCOMPARE(rows, (QList<SocialAccount *>{pagesInProjectOrder[0], pagesInProjectOrder[1], linkedin, x}));
    QCOMPARE(NetworksSettingsRules::accountCountText(rows.size()), u"4 compte(s)"_s);

    auto *empty = context->insert(std::make_unique<Project>(u"Vide"_s, QString(), QString(), u"111111"_s));
    // A project with no account gives no rows, and a count of zero still reads "0 compte(s)".
    QVERIFY(NetworksSettingsRules::rowsOf(*empty).isEmpty());
    QCOMPARE(NetworksSettingsRules::accountCountText(0), u"0 compte(s)"_s);
}

// The section keeps the store and the secret store passed in ConnectServices. Both belong to the
// test object and outlive the section, which each test destroys before cleanup. Its publishing
// pointer is the member fake.
std::unique_ptr<NetworksSettingsSection> tst_NetworksSettings::makeSection()
{
    ConnectServices services{*context, secrets};
    services.publishing = &publishing;
    auto section = std::make_unique<NetworksSettingsSection>(services);
    section->setGate(NetworksGate{true, true, 0});
    return section;
}

// Same gate inputs as above, checked on the built widget rather than on the rules alone.
void tst_NetworksSettings::sectionFollowsTheAccountAndTheProjects_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("withProject");
    QTest::addColumn<bool>("banner");
    QTest::addColumn<bool>("tiles");
    QTest::addColumn<bool>("link");
    QTest::newRow("no backend") << false << false << true << true << false << false;
    QTest::newRow("signed out") << true << false << true << true << false << false;
    // With no project, the link column is never read: the test returns before it looks for a card.
    QTest::newRow("no project") << true << true << false << false << false << false;
    QTest::newRow("ready") << true << true << true << false << true << true;
}

// The gate always passes 0 projects here, yet the "ready" row expects enabled tiles. The section's
// tile state therefore follows the projects in the store, not that count.
void tst_NetworksSettings::sectionFollowsTheAccountAndTheProjects()
{
    QFETCH(bool, remote);
    QFETCH(bool, signedIn);
    QFETCH(bool, withProject);
    QFETCH(bool, banner);
    QFETCH(bool, tiles);
    QFETCH(bool, link);
    Project *nova = nullptr;
    if (withProject) {
        nova = context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"5B5CF6"_s));
        add(nova, SocialPlatform::x, u"@nova"_s, u"x-1"_s);
    }
    auto section = makeSection();
    section->setGate(NetworksGate{remote, signedIn, 0});
    // The banner is tested through isHidden, so the section need not be shown.
    QCOMPARE(!section->preconditionBanner()->isHidden(), banner);
    QCOMPARE(section->tiles().size(), 4);
    for (PlatformConnectTile *tile : section->tiles())
        QCOMPARE(tile->isEnabled(), tiles);
    // The no-project label is shown only when the store holds no project.
    QCOMPARE(!section->noProjectLabel()->isHidden(), !withProject);
    // With no project there is no card, so no link button or rows to look up.
    if (!withProject) {
        QVERIFY(section->cardTitles().isEmpty());
        return;
    }
    QCOMPARE(section->linkButton(u"Nova"_s)->isEnabled(), link);
    // Linked accounts stay listed and can be unlinked whatever the account's state.
    QCOMPARE(section->rowNames(u"Nova"_s), QStringList{u"@nova"_s});
    // The fake publishing set is empty here, so the disconnect button stays enabled even when
    // signed out or with no backend.
    QVERIFY(section->disconnectButtons(u"Nova"_s).constFirst()->isEnabled());
}

// The short waits between projects keep their creation times apart, and the cards come out in
// creation order: Nova, Lune, Vide.
void tst_NetworksSettings::sectionListsAndUnlinks()
{
    auto *nova = context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"5B5CF6"_s));
    add(nova, SocialPlatform::x, u"@nova"_s, u"x-1"_s);
    add(nova, SocialPlatform::facebook, u"Nova Page"_s, u"page-1"_s);
    add(nova, SocialPlatform::linkedin, u"Léa"_s, u"urn:li:person:1"_s);
    QTest::qWait(2);
    auto *lune = context->insert(std::make_unique<Project>(u"Lune"_s, QString(), QString(), u"FE2C55"_s));
    // Same platform and id as Nova's Page, so the first tile names it once.
    add(lune, SocialPlatform::facebook, u"Nova Page"_s, u"page-1"_s);
    QTest::qWait(2);
    context->insert(std::make_unique<Project>(u"Vide"_s, QString(), QString(), u"111111"_s));
    // Stored under the secret name add gives the X account, so the unlink below can be checked to
    // remove it.
    secrets.save(u"token"_s, u"social.x-1"_s);
    auto section = makeSection();

    QCOMPARE(section->cardTitles(), (QStringList{u"Nova"_s, u"Lune"_s, u"Vide"_s}));
    // Facebook, LinkedIn, X: platform order, not the order of insertion (X was added first).
    QCOMPARE(section->rowNames(u"Nova"_s), (QStringList{u"Nova Page"_s, u"Léa"_s, u"@nova"_s}));
    QCOMPARE(section->countText(u"Nova"_s), u"3 compte(s)"_s);
    QCOMPARE(section->countText(u"Lune"_s), u"1 compte(s)"_s);
    QCOMPARE(section->countText(u"Vide"_s), u"0 compte(s)"_s);
    PlatformConnectTile *meta = section->tiles()[0];
    QCOMPARE(meta->namesText(), u"Nova Page"_s); // one Page linked to two projects is listed once
    QCOMPARE(meta->actionText(), u"Ajouter un compte"_s);
    // The X tile reads "Ajouter un compte" while an X account is linked.
    PlatformConnectTile *x = section->tiles()[2];
    QCOMPARE(x->actionText(), u"Ajouter un compte"_s);

    // Nova's rows end with the X account, so the last disconnect button unlinks it.
    ThemedButton *unlinkX = section->disconnectButtons(u"Nova"_s).last();
    QTest::mouseClick(unlinkX, Qt::LeftButton);
    QCOMPARE(section->rowNames(u"Nova"_s), (QStringList{u"Nova Page"_s, u"Léa"_s}));
    QCOMPARE(section->countText(u"Nova"_s), u"2 compte(s)"_s);
    QCOMPARE(x->actionText(), u"Connecter"_s);
    QVERIFY(x->namesText().isEmpty());
    QVERIFY(!secrets.items().contains(u"social.x-1"_s));
    QVERIFY(section->errorBanner()->isHidden());
    // Four accounts were inserted (three in Nova, one in Lune) and one was unlinked, leaving
    // three.
    QCOMPARE(context->fetchCount<SocialAccount>(), 3);
}

void tst_NetworksSettings::disconnectWaitsForPublishingAndRefusalsShow()
{
    auto *nova = context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"5B5CF6"_s));
    add(nova, SocialPlatform::x, u"@nova"_s, u"x-1"_s);
    add(nova, SocialPlatform::linkedin, u"Léa"_s, u"urn:li:person:1"_s);
    secrets.save(u"token"_s, u"social.x-1"_s);
    // Nova is now publishing, so each of its disconnect buttons starts disabled.
    publishing.projects.insert(nova->persistentModelID());
    auto section = makeSection();
    for (ThemedButton *button : section->disconnectButtons(u"Nova"_s))
        QVERIFY(!button->isEnabled());
    // QAbstractButton::click does nothing on a disabled button, so both accounts are still there.
    section->disconnectButtons(u"Nova"_s).constFirst()->click(); // refused while disabled
    QCOMPARE(context->fetchCount<SocialAccount>(), 2);

    publishing.projects.clear();
    // The fake sends no signal when its set changes, so refresh is what re-enables the buttons.
    section->refresh();
    // The next secret removal fails; the unlink must show the refusal in the error banner.
    secrets.setRemoveFailure(KeychainError(-1, u"trousseau verrouillé"_s));
    ThemedButton *unlinkX = section->disconnectButtons(u"Nova"_s).last();
    QVERIFY(unlinkX->isEnabled());
    QTest::mouseClick(unlinkX, Qt::LeftButton);
    QVERIFY(!section->errorBanner()->isHidden());
    QVERIFY2(!section->errorBanner()->text().isEmpty(), "the refusal is said");
    // The red tint is resolved against the current theme scheme, so the check holds in either
    // scheme.
    QCOMPARE(section->errorBanner()->tint(),
             StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme()));
}

void tst_NetworksSettings::cardsAreBuiltAsThePageScrollsAndFollowTheStore()
{
    // Four build steps' worth of projects, each with two accounts, so the first pass cannot build
    // every card.
    const int count = 4 * NetworksSettingsSection::buildStep;
    for (int p = 0; p < count; ++p) {
        auto *project = context->insert(
            std::make_unique<Project>(u"Projet %1"_s.arg(p), QString(), QString(), u"5B5CF6"_s));
        add(project, SocialPlatform::x, u"@p%1"_s.arg(p), u"x-%1"_s.arg(p));
        add(project, SocialPlatform::linkedin, u"Léa %1"_s.arg(p), u"urn:li:person:%1"_s.arg(p));
    }
    // Delivers the inserts before the section reads the store.
    context->processPendingChanges();
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(900, 640);
    // QScrollArea::setWidget takes ownership, so the area deletes the section when it goes out of
    // scope.
    NetworksSettingsSection *section = makeSection().release();
    area.setWidget(section);
    area.show();
    // Two passes also run events posted during the first, such as layout and a deferred build.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    const QStringList titles = section->cardTitles();
    QCOMPARE(titles.size(), count);
    // Every title is listed at once, but only some cards have their widgets.
    QVERIFY2(section->builtCardCount() > 0 && section->builtCardCount() < count,
             qPrintable(QString::number(section->builtCardCount())));
    const QString first = titles.constFirst();
    const QString last = titles.constLast();
    // The project number after "Projet ", used below to rebuild the expected row names.
    const QString lastNumber = last.mid(u"Projet "_s.size());
    // A card not built yet has no rows and no link button (null).
    QVERIFY(section->rowNames(last).isEmpty());
    QVERIFY(!section->linkButton(last));

    // Changes to a project whose card is not built yet, and to one whose card is.
    Project *lastProject = nullptr;
    Project *firstProject = nullptr;
    // Projects are found by name, since titles are all the section exposes.
    for (Project *project : context->fetch<Project>()) {
        if (project->name() == last)
            lastProject = project;
        if (project->name() == first)
            firstProject = project;
    }
    QVERIFY(lastProject && firstProject);
    // One change hits the unbuilt last card and one the built first card; processPendingChanges
    // delivers both.
    add(lastProject, SocialPlatform::facebook, u"Page tardive"_s, u"page-late"_s);
    context->deleteObject(firstProject);
    context->processPendingChanges();
    QVERIFY(!section->cardTitles().contains(first));
    // The deleted project's card goes, leaving count - 1 titles.
    QCOMPARE(section->cardTitles().size(), count - 1);
    QVERIFY(section->rowNames(first).isEmpty());

    // Scrolling to the end until it stops growing builds every card, the last one as the store has it now.
    QScrollBar *bar = area.verticalScrollBar();
    // Bounded by count so the loop ends even if building stalls. Each pass scrolls to the bottom
    // and lets the next batch build.
    for (int step = 0; step < count && section->builtCardCount() < count - 1; ++step) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // count - 1 because the first project was deleted.
    QCOMPARE(section->builtCardCount(), count - 1);
    // The late Facebook page sorts first, then the LinkedIn and X rows: the card was built from
    // the store as it is now.
    QCOMPARE(section->rowNames(last), (QStringList{u"Page tardive"_s, u"Léa "_s + lastNumber, u"@p"_s + lastNumber}));
    QCOMPARE(section->countText(last), u"3 compte(s)"_s);
    QVERIFY(section->linkButton(last)->isEnabled());
    QVERIFY(bar->maximum() > 0);

    // A refresh once scrolled keeps every card built: the page does not shrink under the user.
    section->refresh();
    // A refresh would otherwise rebuild only the first batch and shrink the page.
    QCOMPARE(section->builtCardCount(), count - 1);
    QVERIFY(!section->disconnectButtons(last).isEmpty());
}

// Page width to tile columns: 620 px gives 2 and 900 px gives 4.
void tst_NetworksSettings::tilesFitTheirPage_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("the settings window, 900 px") << 620 << 2;
    QTest::newRow("a wide main window") << 900 << 4;
}

// Whatever the page's width, each tile shows its title on one line and its avatars inside its card.
void tst_NetworksSettings::tilesFitTheirPage()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    // The rule is checked on its own before the widget that applies it.
    QCOMPARE(NetworksSettingsRules::tileColumns(width), columns);
    auto *nova = context->insert(std::make_unique<Project>(u"Nova"_s, QString(), QString(), u"5B5CF6"_s));
    add(nova, SocialPlatform::facebook, u"Boulangerie Lumen"_s, u"page-1"_s);
    add(nova, SocialPlatform::instagram, u"@boulangerie.lumen"_s, u"ig-1"_s);
    auto section = makeSection();
    section->resize(width, 900);
    section->show();
    QVERIFY(QTest::qWaitForWindowExposed(section.get()));
    // QTRY, because the column count settles only after the resize has been laid out.
    QTRY_COMPARE(section->tileColumns(), columns);
    PlatformConnectTile *meta = section->tiles()[0];
    QTRY_VERIFY(meta->avatars() && meta->avatars()->isVisible());
    // Both rectangles are mapped into the section's coordinates so they can be compared.
    const QRect tile(meta->mapTo(section.get(), QPoint(0, 0)), meta->size());
    const QRect avatars(meta->avatars()->mapTo(section.get(), QPoint(0, 0)), meta->avatars()->size());
    // Inside the card drawn on the tile, which keeps 10 px for its shadow.
    QVERIFY2(tile.adjusted(10, 0, -10, 0).contains(avatars),
             qPrintable(u"%1 in %2"_s.arg(avatars.right()).arg(tile.right())));
    // The tile title and action text must each be shorter than two line spacings at their width,
    // that is, fit on one line.
    for (QLabel *label : meta->findChildren<QLabel *>()) {
        if (label->text() == u"Facebook et Instagram"_s || label->text() == u"Ajouter un compte"_s)
            QVERIFY2(label->heightForWidth(label->width()) < 2 * label->fontMetrics().lineSpacing(),
                     qPrintable(label->text()));
    }
}

// Runs the slots under a GUI application, as the widget tests need.
VESKO_GUI_TEST_MAIN(tst_NetworksSettings)
#include "tst_NetworksSettings.moc"
