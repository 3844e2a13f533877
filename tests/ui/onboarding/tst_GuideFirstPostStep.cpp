// The guide's first-post step: what it starts with, when "Planifier" may be pressed, the chips and the variant
// editor, the post it schedules (body and the five variants), one post for two presses, a failed save that leaves
// nothing behind, and the card that sends a user without a project back to the project step.
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/common/PlatformChip.h"
#include "ui/composer/ComposerTexts.h"
#include "ui/composer/VariantEditor.h"
#include "ui/onboarding/FirstPostStepView.h"
#include "ui/onboarding/OnboardingFlowView.h"
#include "ui/onboarding/OnboardingProgress.h"

#include "support/TemporarySettings.h"
#include "support/TestMain.h"
#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

Q_DECLARE_METATYPE(vesko::SocialPlatform)
using PlatformTexts = QMap<vesko::SocialPlatform, QString>;

// Each test slot gets a fresh in-memory store holding one saved project named "Lumen", so steps
// that need a project can be given its persistent id.
class tst_GuideFirstPostStep : public QObject {
    Q_OBJECT

    std::unique_ptr<ModelContext> m_store;
    std::unique_ptr<TemporarySettings> m_temp;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<OnboardingProgress> m_progress;
    Project *m_project = nullptr;
    // Holds the names of the callbacks the view fired, in firing order, so a test can check that
    // exactly one callback ran, and which one.
    QStringList m_calls;

    // With no project id, the view has to find a project on its own or offer to create one;
    // withoutAProject and theOldestProjectWhenTheGuideHasNone rely on this.
    std::unique_ptr<FirstPostStepView> step(std::optional<PersistentIdentifier> project = {})
    {
        // Each callback captures its own name by value, so the five callbacks can be told apart in
        // m_calls.
        const auto call = [this](const QString &name) { return [this, name] { m_calls.append(name); }; };
        return std::make_unique<FirstPostStepView>(OnboardingServices{*m_store, *m_progress}, project,
                                                   FirstPostCallbacks{call(u"continue"_s), call(u"skip"_s),
                                                                      call(u"back"_s), call(u"project"_s),
                                                                      call(u"ai"_s)});
    }

    // Encodes each variant as its raw platform value, then "+" when enabled or "-" when not, then
    // its text; for example "facebook+Ouvert dimanche". The list follows the order of
    // post->variants().
    QStringList variantsOf(const Post *post) const
    {
        QStringList out;
        for (const PostVariant *v : post->variants())
            out.append(rawValue(v->platform()) + (v->isEnabled() ? u"+"_s : u"-"_s) + v->text());
        return out;
    }

private Q_SLOTS:
    // The project is saved here, so the store starts each test with no pending changes;
    // postAndVariants relies on that when it checks hasChanges() after scheduling.
    void init()
    {
        m_store = ModelContext::openInMemory(veskoSchema());
        m_temp = std::make_unique<TemporarySettings>();
        m_settings = std::make_unique<Settings>(m_temp->settings());
        m_progress = std::make_unique<OnboardingProgress>(*m_settings);
        m_project = m_store->insert(std::make_unique<Project>(u"Lumen"_s, u""_s, u"🥐"_s, u"5B5CF6"_s));
        m_store->save();
        m_calls.clear();
    }
    void cleanup()
    {
        m_progress.reset();
        m_store.reset();
    }

    // Checks the defaults: Facebook and Instagram are chosen, the editor shows Instagram, the date
    // is tomorrow on the minute, and "Planifier" is off until some text is typed.
    void startsReadyToWrite()
    {
        auto view = step(m_project->persistentModelID());
        QCOMPARE(view->selectedPlatforms(),
                 (QList<SocialPlatform>{SocialPlatform::facebook, SocialPlatform::instagram}));
        QVERIFY(view->chip(SocialPlatform::facebook)->isOn());
        QVERIFY(!view->chip(SocialPlatform::linkedin)->isOn());
        QCOMPARE(view->variantEditor()->shown(), std::optional(SocialPlatform::instagram));
        const qint64 ahead = QDateTime::currentDateTime().secsTo(view->scheduledAt());
        // Dropping the seconds takes at most 59.999 s off one day, so ahead stays at or above
        // 86,340, well over 86,000. The extra 3600 s allows a one-hour clock change.
        QVERIFY(ahead > 86'000 && ahead <= 86'400 + 3600); // tomorrow, same time (a clock change aside)
        // On the minute: no seconds of the moment the step opened.
        QCOMPARE(view->scheduledAt().time().second(), 0);
        QCOMPARE(view->scheduledAt().time().msec(), 0);
        QCOMPARE(view->dateField()->dateTime(), view->scheduledAt());
        QVERIFY(!view->scheduleButton()->isEnabled());
    }

    // Text made only of whitespace or line breaks counts as empty, so it must not enable
    // scheduling.
    void scheduleNeedsRealText_data()
    {
        QTest::addColumn<QString>("common");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces and tabs") << u"  \t "_s << false;
        QTest::newRow("line breaks only") << u"\n\n"_s << false;
        QTest::newRow("a word") << u"Bonjour"_s << true;
    }
    void scheduleNeedsRealText()
    {
        QFETCH(QString, common);
        QFETCH(bool, enabled);
        auto view = step(m_project->persistentModelID());
        view->texts().setText(common);
        QCOMPARE(view->scheduleButton()->isEnabled(), enabled);
        // schedule() is called directly even when the button is disabled, to show that the step
        // itself refuses to save when there is no real text.
        view->schedule();
        QCOMPARE(m_store->fetchCount<Post>(), enabled ? 1 : 0);
    }

    // The toggled chips are clicked on top of the default Facebook and Instagram choice. All five
    // variants are always saved in chip order, and the disabled ones still carry the body text.
    void postAndVariants_data()
    {
        QTest::addColumn<QList<SocialPlatform>>("toggled");
        QTest::addColumn<QString>("common");
        QTest::addColumn<PlatformTexts>("own");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("variants");
        using Map = PlatformTexts;
        // Clicking Instagram turns it off and clicking X turns it on, so only facebook and x are
        // marked "+".
        QTest::newRow("common text, Facebook and X")
            << QList<SocialPlatform>{SocialPlatform::instagram, SocialPlatform::x} << u"Ouvert dimanche"_s << Map{}
            << u"Ouvert dimanche"_s
            << QStringList{u"facebook+Ouvert dimanche"_s, u"instagram-Ouvert dimanche"_s, u"linkedin-Ouvert dimanche"_s,
                           u"x+Ouvert dimanche"_s, u"tiktok-Ouvert dimanche"_s};
        // With no common text, the body stays empty, and only Instagram's variant holds its own
        // text.
        QTest::newRow("only Instagram's own text")
            << QList<SocialPlatform>{} << QString() << Map{{SocialPlatform::instagram, u"Photo du jour"_s}} << QString()
            << QStringList{u"facebook+"_s, u"instagram+Photo du jour"_s, u"linkedin-"_s, u"x-"_s, u"tiktok-"_s};
        // The first chosen platform's own text is the body, which the others inherit.
        QTest::newRow("Facebook's own text")
            << QList<SocialPlatform>{} << u"Commun"_s << Map{{SocialPlatform::facebook, u"Pour Facebook"_s}}
            << u"Pour Facebook"_s
            << QStringList{u"facebook+Pour Facebook"_s, u"instagram+Pour Facebook"_s, u"linkedin-Pour Facebook"_s,
                           u"x-Pour Facebook"_s, u"tiktok-Pour Facebook"_s};
    }
    void postAndVariants()
    {
        QFETCH(QList<SocialPlatform>, toggled);
        QFETCH(QString, common);
        QFETCH(PlatformTexts, own);
        QFETCH(QString, body);
        QFETCH(QStringList, variants);
        auto view = step(m_project->persistentModelID());
        for (SocialPlatform platform : toggled)
            QTest::mouseClick(view->chip(platform), Qt::LeftButton);
        view->texts().setText(common);
        view->texts().setVariantTexts(own);
        // The title is set both on the field and on the texts model, so the saved title does not
        // depend on which one the view reads.
        view->titleField()->setText(u"Lancement"_s);
        view->texts().setTitle(u"Lancement"_s);
        const QDateTime when = QDateTime::currentDateTime().addDays(-1); // the past is allowed
        view->setScheduledAt(when);
        QVERIFY(view->scheduleButton()->isEnabled());
        // Two clicks and one direct call must still produce a single post and a single "continue"
        // callback.
        QTest::mouseClick(view->scheduleButton(), Qt::LeftButton);
        QTest::mouseClick(view->scheduleButton(), Qt::LeftButton);
        view->schedule();
        QCOMPARE(m_store->fetchCount<Post>(), 1); // one post for three presses
        QVERIFY(!m_store->hasChanges());
        const Post *post = m_store->fetch<Post>().first();
        QCOMPARE(post->title(), u"Lancement"_s);
        QCOMPARE(post->body(), body);
        QCOMPARE(post->status(), PostStatus::scheduled);
        // The comparison is made in whole seconds, so any milliseconds in `when` do not affect the
        // result.
        QCOMPARE(post->scheduledAt()->toSecsSinceEpoch(), when.toSecsSinceEpoch());
        QCOMPARE(post->project(), m_project);
        QVERIFY(post->media().isEmpty());
        QCOMPARE(variantsOf(post), variants);
        QVERIFY(m_progress->completed().contains(OnboardingStep::firstPost));
        QCOMPARE(m_calls, QStringList{u"continue"_s});
    }

    // The editor starts on Instagram, so keystrokes land in Instagram's own text. That own text
    // alone is enough to enable "Planifier".
    void typingInTheEditorGoesToTheShownPlatform()
    {
        auto view = step(m_project->persistentModelID());
        // Instagram is shown, Facebook comes first: the text is Instagram's own, the common text stays empty.
        QTest::keyClicks(view->variantEditor()->field(), u"Coucou"_s);
        QCOMPARE(view->texts().variantTexts().value(SocialPlatform::instagram), u"Coucou"_s);
        QVERIFY(view->texts().text().isEmpty());
        QVERIFY(view->scheduleButton()->isEnabled());
    }

    void chipsMoveTheEditor()
    {
        auto view = step(m_project->persistentModelID());
        // The view is resized and shown so that isVisible() on the editor field further down can
        // return true.
        view->resize(760, 900);
        view->show();
        view->toggle(SocialPlatform::instagram);
        // Turning off the shown platform moves the editor to the one platform still chosen.
        QCOMPARE(view->selectedVariant(), std::optional(SocialPlatform::facebook));
        view->toggle(SocialPlatform::facebook);
        QCOMPARE(view->selectedVariant(), std::nullopt);
        QVERIFY(!view->scheduleButton()->isEnabled()); // no platform
        // Turning one on again shows its text box: typing there enables "Planifier".
        view->toggle(SocialPlatform::linkedin);
        QCOMPARE(view->selectedVariant(), std::optional(SocialPlatform::linkedin));
        QCOMPARE(view->variantEditor()->shown(), std::optional(SocialPlatform::linkedin));
        QVERIFY(view->variantEditor()->field()->isVisible());
        QTest::keyClicks(view->variantEditor()->field(), u"Bonjour"_s);
        QVERIFY(view->scheduleButton()->isEnabled());
        view->toggle(SocialPlatform::facebook);
        // Adding a platform does not take the editor away from the platform it already shows.
        QCOMPARE(view->selectedVariant(), std::optional(SocialPlatform::linkedin)); // the shown one stays
        // Whatever the order of the clicks, the chips' order.
        view->toggle(SocialPlatform::tiktok);
        view->toggle(SocialPlatform::x);
        // TikTok was toggled before X, yet X comes first: the list follows the chips' order, not
        // the order of the clicks.
        QCOMPARE(view->selectedPlatforms(), (QList<SocialPlatform>{SocialPlatform::facebook, SocialPlatform::linkedin,
                                                                   SocialPlatform::x, SocialPlatform::tiktok}));
    }

    // The step starts on the networks the project is linked to, when it has any.
    void startsOnTheLinkedNetworks_data()
    {
        // "linked" is the list of platforms of the accounts attached to the project; "chosen" is
        // the chips expected to be on; "shown" is the platform the editor is expected to show.
        QTest::addColumn<QList<SocialPlatform>>("linked");
        QTest::addColumn<QList<SocialPlatform>>("chosen");
        QTest::addColumn<SocialPlatform>("shown");
        QTest::newRow("none linked") << QList<SocialPlatform>{}
                                     << QList<SocialPlatform>{SocialPlatform::facebook, SocialPlatform::instagram}
                                     << SocialPlatform::instagram;
        QTest::newRow("LinkedIn only") << QList<SocialPlatform>{SocialPlatform::linkedin}
                                       << QList<SocialPlatform>{SocialPlatform::linkedin} << SocialPlatform::linkedin;
        QTest::newRow("X and Instagram") << QList<SocialPlatform>{SocialPlatform::x, SocialPlatform::instagram}
                                         << QList<SocialPlatform>{SocialPlatform::instagram, SocialPlatform::x}
                                         << SocialPlatform::instagram;
        // Two accounts on one platform give one chip, and a platform with no chip (threads here)
        // is left out.
        QTest::newRow("two Pages and a network without a chip")
            << QList<SocialPlatform>{SocialPlatform::facebook, SocialPlatform::facebook, SocialPlatform::threads}
            << QList<SocialPlatform>{SocialPlatform::facebook} << SocialPlatform::facebook;
    }
    void startsOnTheLinkedNetworks()
    {
        QFETCH(QList<SocialPlatform>, linked);
        QFETCH(QList<SocialPlatform>, chosen);
        QFETCH(SocialPlatform, shown);
        int n = 0;
        for (SocialPlatform platform : linked) {
            // Each account gets a distinct external id ("1", "2", …), so the two Facebook rows are
            // separate accounts.
            const QString id = QString::number(++n);
            auto *account = m_store->insert(
                std::make_unique<SocialAccount>(platform, u"Compte"_s, id, u"social."_s + id));
            account->setProject(m_project);
        }
        // The accounts are saved before the view is built, so it sees them when it starts.
        m_store->save();
        auto view = step(m_project->persistentModelID());
        QCOMPARE(view->selectedPlatforms(), chosen);
        // Every selectable chip must be on exactly when its platform is in `chosen`; no other chip
        // may be on.
        for (SocialPlatform platform : SocialPlatforms::selectable())
            QCOMPARE(view->chip(platform)->isOn(), chosen.contains(platform));
        QCOMPARE(view->selectedVariant(), std::optional(shown));
    }

    void failedSaveLeavesNothing()
    {
        auto view = step(m_project->persistentModelID());
        view->texts().setText(u"Bonjour"_s);
        // The hook throws before any write, so saving fails the way a full disk would.
        m_store->setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"disque plein"_s); });
        view->schedule();
        // The hook is cleared before the checks, so the retry further down can save.
        m_store->setBeforeWriteHook({});
        QCOMPARE(m_store->fetchCount<Post>(), 0);
        QCOMPARE(m_store->fetchCount<PostVariant>(), 0);
        QVERIFY(view->errorText().startsWith(u"La publication n'a pas pu être enregistrée : "_s));
        QVERIFY(!m_progress->completed().contains(OnboardingStep::firstPost));
        QVERIFY(m_calls.isEmpty());
        // After the failure the button stays enabled, and the second schedule() below succeeds,
        // firing "continue" only then.
        QVERIFY(view->scheduleButton()->isEnabled()); // the user may try again
        view->schedule();
        QCOMPARE(m_store->fetchCount<Post>(), 1);
        QCOMPARE(m_calls, QStringList{u"continue"_s});
    }

    void withoutAProject()
    {
        // The only project is deleted and saved, so the step opens with no project to target.
        m_store->deleteObject(m_project);
        m_store->save();
        auto view = step();
        QVERIFY(!view->targetProject());
        QVERIFY(!view->scheduleButton()->isEnabled());
        QAbstractButton *create = nullptr;
        // Finds the card's button by its label; if several buttons matched, the last one found
        // would be kept.
        for (QAbstractButton *button : view->findChildren<QAbstractButton *>())
            if (button->text() == u"Créer un projet"_s)
                create = button;
        QVERIFY(create);
        create->click();
        QCOMPARE(m_calls, QStringList{u"project"_s});
    }

    void theOldestProjectWhenTheGuideHasNone()
    {
        // Busy-waits until the clock has moved past the first project's creation time, so the
        // project made next is strictly newer.
        while (QDateTime::currentDateTime() <= m_project->createdAt()) {
        }
        // The newer project is inserted without saving; the step must still pick the older one.
        m_store->insert(std::make_unique<Project>(u"Récent"_s, u""_s, u""_s, u"5B5CF6"_s));
        auto view = step();
        QCOMPARE(view->targetProject(), m_project);
    }
};

VESKO_GUI_TEST_MAIN(tst_GuideFirstPostStep)
#include "tst_GuideFirstPostStep.moc"
