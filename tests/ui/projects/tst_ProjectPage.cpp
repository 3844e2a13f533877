// The project page: the counters, the posts tab's order and menus, the accounts tab's rows (reuse, disconnect, a
// refused keyring removal said inline), the profile card's website import, X's mark in the dark scheme, and a page
// that keeps its field's focus while the name is typed in it.
#include "ai/BrandSuggestion.h"
#include "ai/WebsiteSnapshot.h"
#include "model/BrandKit.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishScheduler.h"
#include "publishing/SocialPublisher.h"
#include "ui/networks/AvatarView.h"
#include "ui/networks/LinkNetworkButton.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/projects/ProjectAccountsView.h"
#include "ui/projects/ProjectDetailView.h"
#include "ui/projects/ProjectOverviewView.h"
#include "ui/projects/ProjectPostsModel.h"
#include "ui/projects/ProjectPostsView.h"
#include "ui/projects/ProjectProfileCard.h"
#include "ui/shell/ContentView.h"
#include "ui/theme/Motion.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include "support/InMemorySecretStore.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

namespace {

// Each post gets exactly one X variant, so the tests can take variants().first() as the post's
// only network and can switch that network off through the enabled argument, as the "draft without
// network" menu row does.
Post *addPost(ModelContext &store, Project *project, const QString &title, std::optional<QDateTime> date,
              PostStatus status, bool proposal = false, bool enabled = true)
{
    Post *post = store.insert(std::make_unique<Post>(title, u"Texte"_s, date, status));
    post->setProject(project);
    post->setIsProposal(proposal);
    PostVariant *variant = store.insert(std::make_unique<PostVariant>(SocialPlatform::x, u"Texte"_s, enabled));
    variant->setPost(post);
    return post;
}

// Flattens a menu into its labels and skips separators. A disabled action gets " (off)" appended,
// so one string comparison checks both the wording and the enabled state of every entry.
QStringList actions(QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            out.append(action->text() + (action->isEnabled() ? u""_s : u" (off)"_s));
    }
    return out;
}

// All posts share one month and one evening time, so posts are ordered by the day number alone;
// the day passed must be a valid day of that month.
QDateTime at(int day)
{
    return QDateTime(QDate(2026, 12, day), QTime(18, 0));
}

} // namespace

// Qt runs init() before each test function, so every test gets its own in-memory store and
// project. m_secrets is a plain member that init() leaves alone, so a test that changes its
// behaviour must restore it.
class tst_ProjectPage : public QObject {
    Q_OBJECT

    std::unique_ptr<ModelContext> m_store;
    // Shared by every test; entries and a set removal failure carry over from one test to the
    // next.
    test::InMemorySecretStore m_secrets;
    Project *m_project = nullptr;
    // Made lazily by addAccountOfAnotherProject; init() sets it back to null because it points
    // into the store that was replaced.
    Project *m_other = nullptr;

    // An account of another project, which this project's link menu offers for reuse.
    void addAccountOfAnotherProject(SocialPlatform platform, const QString &name, const QString &id)
    {
        // Only one "Autre" project is made per test, so several accounts added here all belong to
        // the same other project.
        if (!m_other)
            m_other = m_store->insert(std::make_unique<Project>(u"Autre"_s, u""_s, u""_s, u"5B5CF6"_s));
        // The key is "social.", the platform's raw value, a dot and the id's last ':'-separated
        // part. "urn:li:person:1" gives the part "1", and the accounts test seeds its LinkedIn
        // secret under social.linkedin.1 to match. An id with no colon, such as "7", is used
        // whole.
        const QString key = u"social."_s + rawValue(platform) + u'.' + id.section(u':', -1);
        m_store->insert(std::make_unique<SocialAccount>(platform, name, id, key))->setProject(m_other);
    }

private Q_SLOTS:
    void init()
    {
        // Replacing the store frees every object the previous test made, so pointers from the
        // earlier test must not be kept.
        m_store = ModelContext::openInMemory(veskoSchema());
        m_project = m_store->insert(std::make_unique<Project>(u"Atelier"_s, u"Du pain"_s, u"🥖"_s, u"5B5CF6"_s));
        m_other = nullptr;
    }

    void countersFollowTheStatusRules()
    {
        // Mixes proposals and non-proposals across each status. The expected counters depend on
        // which of them count: later, one more non-proposal scheduled post raises scheduled to 2,
        // so the scheduled proposal b is not counted.
        addPost(*m_store, m_project, u"a"_s, at(1), PostStatus::scheduled);
        addPost(*m_store, m_project, u"b"_s, at(2), PostStatus::scheduled, true);
        addPost(*m_store, m_project, u"c"_s, std::nullopt, PostStatus::draft);
        addPost(*m_store, m_project, u"d"_s, std::nullopt, PostStatus::draft, true);
        addPost(*m_store, m_project, u"e"_s, at(3), PostStatus::published, true);
        addPost(*m_store, m_project, u"f"_s, at(3), PostStatus::failed);
        Post *unknown = addPost(*m_store, m_project, u"g"_s, at(4), PostStatus::draft);
        // Gives a raw status that matches no PostStatus case, to check that counting does not trip
        // on an unknown value.
        unknown->setStatusRaw(u"archived"_s);
        m_store->insert(std::make_unique<SocialAccount>(SocialPlatform::x, u"@a"_s, u"1"_s, u"k"_s))
            ->setProject(m_project);

        const ProjectCounters counters = ProjectCounters::of(*m_project);
        // The four fields are compared as a whole; only the scheduled field is named in this test.
        QCOMPARE(counters, (ProjectCounters{1, 1, 2, 1}));
        // A '#' is put in front of every tag even when one is already there, which is why "#bio"
        // becomes "##bio". Tags are joined by spaces, and an empty list gives placeholder text.
        QCOMPARE(ProjectCounters::hashtagLine({u"pain"_s, u"#bio"_s}), u"#pain ##bio"_s);
        QCOMPARE(ProjectCounters::hashtagLine({}), u"Aucun hashtag"_s);

        // The view is given the store and a persistent ID rather than the Project pointer, and it
        // reads the counters itself.
        ProjectOverviewView overview(*m_store, m_project->persistentModelID());
        QCOMPARE(overview.shownCounters(), counters);
        QVERIFY(!overview.showsDesignSystem());
        addPost(*m_store, m_project, u"h"_s, at(5), PostStatus::scheduled);
        // QTRY polls the event loop, because the overview picks up the new post through store
        // change notifications and not in the same call.
        QTRY_COMPARE(overview.shownCounters().scheduled, 2);
    }

    void postsListDatedFirstWithoutProposals()
    {
        // Inserted out of order on purpose. The expected list is dated posts by ascending day,
        // then the undated one, and the proposal is left out even though its day is the earliest.
        addPost(*m_store, m_project, u"sans date"_s, std::nullopt, PostStatus::draft);
        addPost(*m_store, m_project, u"tard"_s, at(20), PostStatus::scheduled);
        addPost(*m_store, m_project, u"proposition"_s, at(1), PostStatus::draft, true);
        addPost(*m_store, m_project, u"tôt"_s, at(2), PostStatus::scheduled);
        ProjectPostsView view(ProjectPostsServices{*m_store}, m_project->persistentModelID());
        QStringList titles;
        for (const PersistentIdentifier &id : view.model()->posts())
            titles.append(m_store->model<Post>(id)->title());
        QCOMPARE(titles, (QStringList{u"tôt"_s, u"tard"_s, u"sans date"_s}));
        QVERIFY(!view.showsEmptyState());

        // A status change refreshes its row only; a new date re-sorts.
        m_store->model<Post>(view.model()->posts()[2])->setScheduledAt(at(1));
        QTRY_COMPARE(m_store->model<Post>(view.model()->posts()[0])->title(), u"sans date"_s);
    }

    // A post moved in time takes the place the listing rule gives it, whatever it passes (ties in the project's
    // order, undated posts last), and the list is not rebuilt for it.
    void rescheduledPostTakesItsPlace_data()
    {
        QTest::addColumn<QString>("moved");
        QTest::addColumn<std::optional<QDateTime>>("to");
        // Before the move, the listed order is a1 b2 c3 d4 e5, then the undated u and v. Each row
        // moves one post and checks the result against the listing rule, including ties on a
        // shared day and moves into and out of the undated tail.
        QTest::newRow("later, past several") << u"b"_s << std::optional(at(9));
        QTest::newRow("earlier, to the top") << u"d"_s << std::optional(at(1));
        QTest::newRow("onto a date taken by a later-made post") << u"a"_s << std::optional(at(4));
        QTest::newRow("onto a date taken by an earlier-made post") << u"d"_s << std::optional(at(3));
        QTest::newRow("undated, to the end") << u"b"_s << std::optional<QDateTime>();
        QTest::newRow("dated, from the end") << u"u"_s << std::optional(at(3));
        QTest::newRow("not moving") << u"c"_s << std::optional(at(3));
    }

    void rescheduledPostTakesItsPlace()
    {
        QFETCH(QString, moved);
        QFETCH(std::optional<QDateTime>, to);
        addPost(*m_store, m_project, u"c"_s, at(3), PostStatus::scheduled);
        addPost(*m_store, m_project, u"a"_s, at(1), PostStatus::scheduled);
        addPost(*m_store, m_project, u"u"_s, std::nullopt, PostStatus::draft);
        addPost(*m_store, m_project, u"e"_s, at(5), PostStatus::scheduled);
        addPost(*m_store, m_project, u"b"_s, at(2), PostStatus::scheduled);
        addPost(*m_store, m_project, u"v"_s, std::nullopt, PostStatus::draft);
        addPost(*m_store, m_project, u"d"_s, at(4), PostStatus::scheduled);
        // Changes are processed before the view exists, so the view is built from the settled
        // posts and the spy only sees what the move causes.
        m_store->processPendingChanges();
        ProjectPostsView view(ProjectPostsServices{*m_store}, m_project->persistentModelID());
        const ProjectPostsModel *model = view.model();
        // A zero count proves that the model moved the row itself and did not rebuild with a
        // reset.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        const auto titles = [&] {
            QStringList out;
            for (int row = 0; row < model->rowCount(); ++row)
                out.append(model->postAt(row)->title() + u'@' + QString::number(model->rowOf(model->posts()[row])));
            return out;
        };
        // Posts are looked up by title because the data rows name only the title.
        for (Post *post : m_project->posts()) {
            if (post->title() == moved)
                post->setScheduledAt(to);
        }
        m_store->processPendingChanges();
        QStringList expected;
        // The expected list is computed from scratch by listed(), the same rule the model keeps up
        // to date step by step; the two must agree row for row.
        const QList<Post *> listed = ProjectPostsModel::listed(*m_project);
        for (int row = 0; row < listed.size(); ++row)
            expected.append(listed[row]->title() + u'@' + QString::number(row));
        QCOMPARE(titles(), expected);
        QCOMPARE(resets.size(), 0);
    }

    void onlyProposalsShowTheEmptyState()
    {
        addPost(*m_store, m_project, u"proposition"_s, at(1), PostStatus::draft, true);
        ProjectPostsView view(ProjectPostsServices{*m_store}, m_project->persistentModelID());
        // The project's only post is a proposal, and proposals are not listed, so the list counts
        // as empty.
        QVERIFY(view.showsEmptyState());
    }

    void menusFollowTheStatus_data()
    {
        // The status is stored as an int and cast back in the test. Only a draft offers
        // "Planifier", and only when it has both a date and an enabled variant. Scheduled and
        // failed posts offer a return to draft, while partial posts do not.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dated");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QStringList>("expected");
        // Without a scheduler "Publier maintenant" is always off.
        QTest::newRow("draft") << int(PostStatus::draft) << true << true
                               << QStringList{u"Publier maintenant (off)"_s, u"Planifier"_s, u"Supprimer"_s};
        QTest::newRow("draft undated") << int(PostStatus::draft) << false << true
                                       << QStringList{u"Publier maintenant (off)"_s, u"Planifier (off)"_s,
                                                      u"Supprimer"_s};
        QTest::newRow("draft without network")
            << int(PostStatus::draft) << true << false
            << QStringList{u"Publier maintenant (off)"_s, u"Planifier (off)"_s, u"Supprimer"_s};
        QTest::newRow("scheduled") << int(PostStatus::scheduled) << true << true
                                   << QStringList{u"Publier maintenant (off)"_s, u"Repasser en brouillon"_s,
                                                  u"Supprimer"_s};
        QTest::newRow("partial") << int(PostStatus::partial) << true << true
                                 << QStringList{u"Publier maintenant (off)"_s, u"Supprimer"_s};
        QTest::newRow("failed") << int(PostStatus::failed) << true << true
                                << QStringList{u"Publier maintenant (off)"_s, u"Repasser en brouillon"_s,
                                               u"Supprimer"_s};
    }
    void menusFollowTheStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, dated);
        QFETCH(bool, enabled);
        QFETCH(QStringList, expected);
        // The date is optional, so an undated draft reaches the menu with no scheduledAt.
        Post *post = addPost(*m_store, m_project, u"p"_s, dated ? std::optional(at(3)) : std::nullopt,
                             PostStatus(status), false, enabled);
        ProjectPostsView view(ProjectPostsServices{*m_store}, m_project->persistentModelID());
        // buildMenu hands back a menu the caller owns; the unique_ptr deletes it at the end of the
        // test.
        std::unique_ptr<QMenu> menu(view.buildMenu(post->persistentModelID()));
        QCOMPARE(actions(menu.get()), expected);
    }

    void unknownOutcomeIsSettledFromTheMenu_data()
    {
        QTest::addColumn<bool>("withScheduler");
        QTest::newRow("no scheduler") << false;
        QTest::newRow("through the scheduler") << true;
    }
    // Each variant whose outcome is unknown is settled from the card's menu; "Publier maintenant" leaves it alone.
    void unknownOutcomeIsSettledFromTheMenu()
    {
        QFETCH(bool, withScheduler);
        TemporarySettings temp;
        Settings settings(temp.settings());
        // The publisher has no clients, so the scheduler exists only to enable "Publier à nouveau"
        // and never reaches a network.
        SocialPublisher publisher{SocialPublisher::Clients{}};
        PublishScheduler scheduler(publisher, settings);
        scheduler.setContext(m_store.get());
        Post *post = addPost(*m_store, m_project, u"p"_s, at(3), PostStatus::failed);
        PostVariant *variant = post->variants().first();
        // Marks the only variant as failed with the unknown-outcome message and flag, which is the
        // state the settle actions look for.
        variant->setPublishStateRaw(u"failed"_s);
        variant->setErrorMessage(SocialPublisher::unknownOutcomeMessage());
        variant->setIsOutcomeUnknown(true);
        // Saving first leaves the store with no pending changes, so hasChanges() below can only be
        // false if the action wrote its answer itself.
        m_store->save();
        // Without a scheduler the view gets a null pointer, and "Publier à nouveau" is still
        // listed, but disabled.
        ProjectPostsView view(ProjectPostsServices{*m_store, withScheduler ? &scheduler : nullptr},
                              m_project->persistentModelID());
        std::unique_ptr<QMenu> menu(view.buildMenu(post->persistentModelID()));
        QCOMPARE(actions(menu.get()),
                 (QStringList{u"Publier maintenant (off)"_s, u"Déjà publié"_s,
                              withScheduler ? u"Publier à nouveau"_s : u"Publier à nouveau (off)"_s,
                              u"Repasser en brouillon"_s, u"Supprimer"_s}));
        // The first entry stays disabled, and its tooltip explains why.
        QVERIFY(menu->actions().constFirst()->toolTip().startsWith(u"X attend ta réponse"_s));
        // Settle actions are found by an object name made of the action and the platform.
        menu->findChild<QAction *>(u"alreadyPublished.x"_s)->trigger();
        QCOMPARE(variant->publishStateRaw(), u"published"_s);
        QCOMPARE(post->status(), PostStatus::published);
        // Written at once, as the detail sheet does: a quit right after keeps the answer.
        QVERIFY(!m_store->hasChanges());
        std::unique_ptr<QMenu> after(view.buildMenu(post->persistentModelID()));
        // Once the variant is published its outcome is no longer unknown, so a fresh menu has no
        // settle entry for X.
        QVERIFY(!after->findChild<QAction *>(u"alreadyPublished.x"_s));
    }

    void schedulingRecordsTheEvent()
    {
        Post *post = addPost(*m_store, m_project, u"p"_s, at(3), PostStatus::draft);
        QList<QMap<QString, QString>> events;
        // The third service is an event callback. The QCOMPARE inside it fails the test if any
        // other event name is sent.
        ProjectPostsView view(ProjectPostsServices{*m_store, nullptr,
                                                   [&events](const QString &name, const QMap<QString, QString> &p) {
                                                       QCOMPARE(name, u"post_scheduled"_s);
                                                       events.append(p);
                                                   }},
                              m_project->persistentModelID());
        std::unique_ptr<QMenu> menu(view.buildMenu(post->persistentModelID()));
        // Index 1 counts separators as well, so it is "Planifier" only while no separator sits
        // between the first two entries.
        menu->actions()[1]->trigger();
        QCOMPARE(post->status(), PostStatus::scheduled);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].value(u"source"_s), u"project"_s);
    }

    void accountsRowsReuseAndDisconnect()
    {
        addAccountOfAnotherProject(SocialPlatform::linkedin, u"Léa Roy"_s, u"urn:li:person:1"_s);
        // Seeds the token under the key of the other project's LinkedIn account, which the reused
        // copy will share.
        m_secrets.save(u"jeton"_s, u"social.linkedin.1"_s);
        ProjectAccountsView view(ConnectServices{*m_store, m_secrets}, m_project->persistentModelID());

        QList<ThemedButton *> buttons = view.buttonsOf(SocialPlatform::linkedin);
        // LinkedIn shows a reuse button first; X, which no project has an account for, only offers
        // to connect.
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), u"Utiliser Léa Roy"_s);
        QCOMPARE(view.buttonsOf(SocialPlatform::x).first()->text(), u"Connecter"_s);
        buttons[0]->click();
        QCOMPARE(view.accountNameOf(SocialPlatform::linkedin), u"Léa Roy"_s);

        // Disconnecting the copy keeps the token the other project still uses.
        QTRY_COMPARE(view.buttonsOf(SocialPlatform::linkedin).first()->text(), u"Déconnecter"_s);
        view.buttonsOf(SocialPlatform::linkedin).first()->click();
        // The copy shares the key with the other project's account, so the token has to survive
        // the disconnect.
        QVERIFY(m_secrets.items().contains(u"social.linkedin.1"_s));
        QTRY_COMPARE(view.buttonsOf(SocialPlatform::linkedin).first()->text(), u"Utiliser Léa Roy"_s);

        // The last account's token goes; a refusal is said under the list.
        m_store->insert(std::make_unique<SocialAccount>(SocialPlatform::x, u"@a"_s, u"9"_s, u"social.x.9"_s))
            ->setProject(m_project);
        m_secrets.save(u"t"_s, u"social.x.9"_s);
        m_secrets.setRemoveFailure(KeychainError(-1, u"trousseau verrouillé"_s));
        QTRY_COMPARE(view.buttonsOf(SocialPlatform::x).first()->text(), u"Déconnecter"_s);
        view.buttonsOf(SocialPlatform::x).first()->click();
        QVERIFY(!view.errorBanner()->isHidden());
        QVERIFY(
            view.errorBanner()->text().startsWith(u"Un jeton de connexion n'a pas pu être retiré du trousseau : "_s));
        // Restored because m_secrets is shared with the tests that run after this one.
        m_secrets.setRemoveFailure(std::nullopt);
    }

    void theOverviewOffersTheWebsiteImport()
    {
        m_project->setBrandKit(m_store->insert(BrandKit::makeDefault(u"5B5CF6"_s)));
        ProjectProfileEditor::ApplyImport apply;
        ProjectPageServices services{ConnectServices{*m_store, m_secrets}};
        // The panel factory is given a QString and the apply callback. The test keeps the callback
        // and returns a bare widget, so it can drive the import without a real panel.
        services.importPanel = [&apply](QString, ProjectProfileEditor::ApplyImport onApply) -> QWidget * {
            apply = std::move(onApply);
            return new QWidget;
        };
        ProjectDetailView page(std::move(services), m_project->persistentModelID());
        auto *overview = qobject_cast<ProjectOverviewView *>(page.tabPage(ProjectDetailView::Tab::overview));
        QVERIFY(overview && overview->profileCard());
        ProjectProfileEditor *editor = overview->profileCard()->editor();
        QVERIFY(!editor->importButton()->isHidden());
        QCOMPARE(editor->importButton()->text(), u"Remplir depuis mon site"_s);
        editor->importButton()->click();
        // Opening the panel has to go through the factory, which is the only place apply gets set.
        QVERIFY(editor->isImportOpen() && apply);

        BrandSuggestion suggestion;
        suggestion.summary = u"Boulangerie de quartier, pains au levain cuits sur place."_s;
        suggestion.primaryColor = u"C2417F"_s;
        WebsiteSnapshot snapshot;
        snapshot.url = QUrl(u"https://atelier.example/"_s);
        // The suggestion has a summary and a colour but no tagline. The snapshot supplies the URL
        // that ends up as the project's website.
        apply(suggestion, snapshot);
        QVERIFY(!editor->isImportOpen());
        QCOMPARE(m_project->summary(), suggestion.summary);
        QCOMPARE(m_project->websiteURL(), u"https://atelier.example/"_s);
        QCOMPARE(m_project->colorHex(), u"C2417F"_s);
        QCOMPARE(m_project->tagline(), u"Du pain"_s); // a tagline already written stays

        // Without an import service the card offers none.
        ProjectOverviewView plain(*m_store, m_project->persistentModelID());
        QVERIFY(plain.profileCard()->editor()->importButton()->isHidden());
    }

    // X's near-black mark on a dark canvas takes the ink colour wherever the project page draws it.
    void xMarksShowInTheDarkScheme()
    {
        // The scope guard brings back the light scheme even when a QVERIFY returns early, since
        // Theme is a singleton that later tests also use.
        Theme::instance().setScheme(ColorScheme::dark);
        const auto cleanup = qScopeGuard([] { Theme::instance().setScheme(ColorScheme::light); });
        const QColor canvas = themeColor(ColorToken::canvas);
        // Counts pixels whose lightness is more than 0.15 away from the canvas on the 0 to 1
        // scale. Pixels painted in a near-black mark on a dark canvas stay under that threshold.
        const auto visiblePixels = [&canvas](const QImage &image) {
            int visible = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    visible += std::abs(c.lightnessF() - canvas.lightnessF()) > 0.15;
                }
            return visible;
        };
        // The account belongs to another project, so the link menu offers it for reuse with its X
        // icon, and the accounts view draws X avatars.
        addAccountOfAnotherProject(SocialPlatform::x, u"@a"_s, u"1"_s);

        ProjectAccountsView accounts(ConnectServices{*m_store, m_secrets}, m_project->persistentModelID());
        QList<AvatarView *> avatars = accounts.findChildren<AvatarView *>();
        QVERIFY(!avatars.isEmpty());
        int shown = 0;
        for (AvatarView *avatar : avatars) {
            QImage picture(avatar->sizeHint(), QImage::Format_ARGB32);
            // Filling with the canvas colour first makes transparent areas count as background.
            picture.fill(canvas);
            avatar->resize(avatar->sizeHint());
            avatar->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            // An avatar counts as shown when more than 20 of its pixels stand out; every avatar
            // must pass.
            shown += visiblePixels(picture) > 20;
        }
        QCOMPARE(shown, avatars.size());

        LinkNetworkButton link(ConnectServices{*m_store, m_secrets}, m_project->persistentModelID(), false);
        std::unique_ptr<QMenu> menu(link.buildMenu());
        const QList<QAction *> items = menu->actions();
        const auto reuse = std::find_if(items.begin(), items.end(),
                                        [](const QAction *a) { return a->text().startsWith(u"@a"_s); });
        QVERIFY(reuse != items.end());
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(canvas);
        QPainter painter(&icon);
        (*reuse)->icon().paint(&painter, icon.rect());
        painter.end();
        QVERIFY(visiblePixels(icon) > 20);
    }

    void typingTheNameKeepsThePageAndItsFocus()
    {
        TemporarySettings temp;
        Settings settings(temp.settings());
        OnboardingProgress onboarding(settings);
        // The project page comes from the factory given here, so the shell shows a real
        // ProjectDetailView for the selected project.
        ContentView content(ShellServices{*m_store, settings, m_secrets, onboarding});
        content.setProjectPageFactory([this](PersistentIdentifier id) -> QWidget * {
            return new ProjectDetailView(ProjectPageServices{ConnectServices{*m_store, m_secrets}}, id);
        });
        content.resize(1100, 800);
        content.show();
        QVERIFY(QTest::qWaitForWindowExposed(&content));
        content.select(SidebarItem::forProject(m_project->persistentModelID()));
        auto *page = qobject_cast<ProjectDetailView *>(content.currentPage());
        QVERIFY(page);
        QCOMPARE(page->currentTab(), ProjectDetailView::Tab::overview);
        QCOMPARE(page->nameField()->text(), u"Atelier"_s);

        page->nameField()->setFocus();
        // setText leaves the cursor at the end of a QLineEdit, so the typed text is appended to
        // "Atelier".
        QTest::keyClicks(page->nameField(), u" Nord"_s);
        QTRY_COMPARE(m_project->name(), u"Atelier Nord"_s);
        // Renaming the project changes data the shell shows, yet the same page object has to stay
        // current, with the field still focused.
        QCOMPARE(content.currentPage(), page);
        QVERIFY(page->nameField()->hasFocus());

        page->selectTab(ProjectDetailView::Tab::posts);
        QVERIFY(qobject_cast<ProjectPostsView *>(page->tabPage(ProjectDetailView::Tab::posts)));
        // Tabs can be looked up by their visible label.
        QCOMPARE(ProjectDetailView::tabFromLabel(u"Vue d'ensemble"_s), ProjectDetailView::Tab::overview);

        m_store->deleteObject(m_project);
        // Deleting the open project makes the shell swap its page for a not-found page, which it
        // does after store notifications, hence the polling.
        QTRY_VERIFY(!qobject_cast<ProjectDetailView *>(content.currentPage()));
        QCOMPARE(content.currentPageTitle(), u"Projet introuvable"_s);
    }

    // Reusing an account of another project links it and turns the capsule into its confirmation with the spring
    // (colour, symbol, text and width together); hidden mid-way, it lands on the confirmation at once.
    void linkButtonConfirmsAReuseWithTheSpring()
    {
        addAccountOfAnotherProject(SocialPlatform::linkedin, u"Léa Martin"_s, u"urn:li:person:1"_s);
        addAccountOfAnotherProject(SocialPlatform::x, u"@lea"_s, u"7"_s);
        QWidget window;
        auto *link = new LinkNetworkButton(ConnectServices{*m_store, m_secrets}, m_project->persistentModelID(), false,
                                           &window);
        // The button is sized to its hint so that the width read next matches what it draws.
        link->resize(link->sizeHint());
        window.resize(400, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int before = link->sizeHint().width();
        // Triggers the menu entry whose text starts with the given name, which links that account
        // to this project.
        const auto reuse = [&](const QString &name) {
            std::unique_ptr<QMenu> menu(link->buildMenu());
            const QList<QAction *> items = menu->actions();
            const auto found = std::find_if(items.begin(), items.end(),
                                            [&name](const QAction *a) { return a->text().startsWith(name); });
            QVERIFY(found != items.end());
            (*found)->trigger();
        };

        reuse(u"Léa Martin"_s);
        QCOMPARE(link->linkedName(), std::optional(u"Léa Martin"_s));
        QCOMPARE(m_project->accounts().size(), 1);
        // Straight after the reuse the amount is still below 1 while a spring runs, and it settles
        // at exactly 1.0.
        QVERIFY(link->linkedAmount() < 1);
        QVERIFY(hasRunningSprings(link));
        QTRY_COMPARE(link->linkedAmount(), 1.0);
        QVERIFY(link->sizeHint().width() > before); // "Léa Martin relié" is longer than "Lier un réseau"

        // Forces a mid-way amount before the second reuse. Hiding the window then has to stop the
        // springs and land on the confirmation at once.
        link->setLinkedAmount(0.3); // as if mid-way
        reuse(u"@lea"_s);
        QCOMPARE(link->linkedName(), std::optional(u"@lea"_s));
        window.hide();
        QVERIFY(!hasRunningSprings(link));
        QCOMPARE(link->linkedAmount(), 1.0);
    }
};

VESKO_GUI_TEST_MAIN(tst_ProjectPage)
#include "tst_ProjectPage.moc"
