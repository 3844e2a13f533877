/*
 * Exercises the post detail sheet, the window that edits one post's networks, texts, date, media
 * and status, by driving its widgets with mouse and key events and then checking both the widgets
 * and the stored post. init builds everything fresh for each test: a PublishingFixture with
 * autosave off, a SocialPublisher over the fixture's clients, a temporary settings file, and a
 * PublishScheduler tied to the fixture's context and backend. open() bundles these into
 * PostDetailServices, together with an event recorder and a clock that always answers kNow, so the
 * recorded events and every check that depends on "now" come out the same on each run. Tests that
 * depend on how local time is shown set TZ themselves.
 */
#include "../../publishing/PublishingFixture.h"

#include "model/PostStatusRule.h"
#include "model/Settings.h"
#include "model/store/StoreError.h"
#include "publishing/PublishScheduler.h"
#include "support/TemporarySettings.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/common/PlatformChip.h"
#include "ui/composer/MediaTile.h"
#include "ui/composer/PreflightBanners.h"
#include "ui/composer/VariantEditor.h"
#include "ui/postdetail/PostDetailHeader.h"
#include "ui/postdetail/PostDetailSheet.h"
#include "ui/postdetail/PostMediaSection.h"
#include "ui/theme/Pill.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"

#include <QApplication>

#include "support/TestMain.h"
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {
// Short names for the platforms, used in the lists passed to makePost and in chip and variant
// lookups.
constexpr auto fb = SocialPlatform::facebook;
constexpr auto ig = SocialPlatform::instagram;
constexpr auto li = SocialPlatform::linkedin;
constexpr auto x = SocialPlatform::x;
// The only time the sheet ever sees as "now": every date expectation below, past or future, is
// counted from it.
const QDateTime kNow(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC);
} // namespace

class tst_PostDetailSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void headerAndActionsPerStatus_data();
    void headerAndActionsPerStatus();
    void missingVariantsAreMadeAndTogglesSelect();
    void textsGoToTheirVariantsAndSurviveToggles();
    void countersAndBanners();
    void resultLine();
    void scheduleNeedsADateAndAcceptsTheProposal();
    void scheduleAndPublishNeedAnEnabledNetwork();
    void draftTellsWhatBecameOfItsPublication();
    void dateIsStoredOnlyWhenItsEditEnds_data();
    void dateIsStoredOnlyWhenItsEditEnds();
    void dateAcrossTheSpringChange_data();
    void dateAcrossTheSpringChange();
    void failedSaveKeepsTheSheetOpen();
    void publishNowThroughTheScheduler();
    void publishNowNeedsAProject();
    void unknownOutcomeIsSettledPerVariant();
    void duplicateKeepsTheTimeOfDay();
    void deleteAsksFirst();
    void mediaAddRemoveAndOrder();
    void renders();

private:
    std::unique_ptr<PostDetailSheet> open(Post *post);

    // Rebuilt by init for each test, so every test starts from a store holding only the posts it
    // makes.
    std::unique_ptr<PublishingFixture> f;
    std::unique_ptr<SocialPublisher> publisher;
    std::unique_ptr<TemporarySettings> settingsFile;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<PublishScheduler> scheduler;
    // Each event the sheet reports, as its name and its properties, in order; init clears it.
    QList<std::pair<QString, QMap<QString, QString>>> events;
};

void tst_PostDetailSheet::init()
{
    f = std::make_unique<PublishingFixture>();
    // With autosave off, changes stay pending, so hasChanges() tells whether the sheet saved its
    // own edits.
    f->context->setAutosaveEnabled(false);
    publisher = std::make_unique<SocialPublisher>(f->clients());
    settingsFile = std::make_unique<TemporarySettings>();
    settings = std::make_unique<Settings>(settingsFile->settings());
    scheduler = std::make_unique<PublishScheduler>(*publisher, *settings);
    scheduler->setContext(f->context.get());
    // A lambda rather than a pointer, so the scheduler reads the fixture's current backend client
    // each time it asks.
    scheduler->setBackendSource([this] { return f->backend.client.get(); });
    events.clear();
}

void tst_PostDetailSheet::cleanup()
{
    // Torn down in dependency order: the scheduler was built on the publisher and the settings,
    // and the publisher on the fixture's clients.
    scheduler.reset();
    publisher.reset();
    f.reset();
}

std::unique_ptr<PostDetailSheet> tst_PostDetailSheet::open(Post *post)
{
    // The sheet gets all of its collaborators from this bundle; the clock lambda pins "now" to
    // kNow.
    PostDetailServices services{*f->context, *settings, *scheduler,
                                [this](const QString &event, const QMap<QString, QString> &properties) {
                                    events.append({event, properties});
                                },
                                [] { return kNow; }};
    // The sheet is given the post's persistent ID rather than the pointer, and looks the post up
    // itself.
    auto sheet = std::make_unique<PostDetailSheet>(services, post->persistentModelID());
    // Shown so that isVisible() on its children reflects the sheet's own decisions.
    sheet->show();
    return sheet;
}

void tst_PostDetailSheet::headerAndActionsPerStatus_data()
{
    QTest::addColumn<QString>("statusRaw");
    QTest::addColumn<QString>("pill");
    // An empty text means the status button is expected to be hidden.
    QTest::addColumn<QString>("statusButton"); // empty: none
    QTest::addColumn<bool>("publishEnabled");

    QTest::newRow("draft") << u"draft"_s << u"Brouillon"_s << u"Planifier"_s << true;
    QTest::newRow("scheduled") << u"scheduled"_s << u"Planifié"_s << u"Repasser en brouillon"_s << true;
    QTest::newRow("publishing") << u"publishing"_s << u"Publication…"_s << QString() << true;
    QTest::newRow("published") << u"published"_s << u"Publié"_s << QString() << false;
    QTest::newRow("partial") << u"partial"_s << u"Publié en partie"_s << QString() << true;
    QTest::newRow("failed") << u"failed"_s << u"Échec"_s << u"Repasser en brouillon"_s << true;
    // A raw value the status rules do not recognise, here differing only in case, is expected to
    // read as a draft.
    QTest::newRow("unknown reads as draft") << u"Scheduled"_s << u"Brouillon"_s << u"Planifier"_s << true;
}

void tst_PostDetailSheet::headerAndActionsPerStatus()
{
    QFETCH(QString, statusRaw);
    QFETCH(QString, pill);
    QFETCH(QString, statusButton);
    QFETCH(bool, publishEnabled);
    Post *post = f->makePost({li});
    post->setStatusRaw(statusRaw);
    auto sheet = open(post);
    QCOMPARE(sheet->header()->statusPill()->text(), pill);
    QCOMPARE(sheet->statusButton()->isVisible(), !statusButton.isEmpty());
    if (!statusButton.isEmpty())
        QCOMPARE(sheet->statusButton()->text(), statusButton);
    // Only a published post has "Publier maintenant" disabled; every other status keeps it
    // enabled.
    QCOMPARE(sheet->publishButton()->isEnabled(), publishEnabled);
    QVERIFY(sheet->deleteButton()->isEnabled());
    QVERIFY(sheet->duplicateButton()->isEnabled());
    // Every status, draft included, is expected to show a non-empty date line.
    QVERIFY(sheet->header()->dateLine()->isVisible());
    QVERIFY(!sheet->header()->dateLine()->text().isEmpty());
}

void tst_PostDetailSheet::missingVariantsAreMadeAndTogglesSelect()
{
    // The first list holds the enabled variants and the second those that exist but are switched
    // off, so only x is on here.
    Post *post = f->makePost({x}, {ig});
    auto sheet = open(post);
    // Opening the sheet adds a variant for each missing platform, taking the post from 2 variants
    // to 5.
    QCOMPARE(post->variants().size(), 5);
    QCOMPARE(sheet->selectedPlatform(), std::optional(x));
    QVERIFY(sheet->chip(x)->isOn());
    QVERIFY(!sheet->chip(fb)->isOn());
    QCOMPARE(sheet->variantEditor()->platforms(), (QList<SocialPlatform>{x}));

    QTest::mouseClick(sheet->chip(li), Qt::LeftButton);
    QCOMPARE(sheet->selectedPlatform(), std::optional(li));
    // Switching LinkedIn on selects it, and the editor lists both enabled networks, li before x.
    QCOMPARE(sheet->variantEditor()->platforms(), (QList<SocialPlatform>{li, x}));
    QTest::mouseClick(sheet->chip(li), Qt::LeftButton);
    // Switching the selected network off moves the selection back to the one still enabled;
    // switching that off as well leaves nothing selected.
    QCOMPARE(sheet->selectedPlatform(), std::optional(x));
    QTest::mouseClick(sheet->chip(x), Qt::LeftButton);
    QCOMPARE(sheet->selectedPlatform(), std::nullopt);
    QVERIFY(!sheet->variantEditor()->isVisible());
    QVERIFY(!sheet->publishButton()->isEnabled());   // nothing to publish
    QCOMPARE(post->status(), PostStatus::scheduled); // toggles leave the status alone
}

void tst_PostDetailSheet::textsGoToTheirVariantsAndSurviveToggles()
{
    Post *post = f->makePost({fb, li});
    auto sheet = open(post);
    // Typing in the editor writes straight to the selected variant's text, with no save step.
    sheet->variantEditor()->field()->setPlainText(u"Pour Facebook"_s);
    QCOMPARE(PublishingFixture::variant(post, fb)->text(), u"Pour Facebook"_s);
    QCOMPARE(post->body(), u"Pour Facebook"_s); // the first enabled variant carries the body

    sheet->selectPlatform(li);
    // Each network keeps its own text: LinkedIn's field starts empty and typing there leaves the
    // body alone.
    QVERIFY(sheet->variantEditor()->field()->toPlainText().isEmpty());
    sheet->variantEditor()->field()->setPlainText(u"Pour LinkedIn"_s);
    QCOMPARE(PublishingFixture::variant(post, li)->text(), u"Pour LinkedIn"_s);
    QCOMPARE(post->body(), u"Pour Facebook"_s);

    // Switching Facebook off and on again keeps its variant's text, which shows once it is
    // selected again.
    sheet->togglePlatform(fb);
    sheet->togglePlatform(fb);
    sheet->selectPlatform(fb);
    QCOMPARE(sheet->variantEditor()->field()->toPlainText(), u"Pour Facebook"_s);
    sheet->titleField()->setText(u"x"_s);
    // Typed keys add to what setText put in, so the title ends as "xyz", which shows that each
    // keystroke reaches the post.
    QTest::keyClicks(sheet->titleField(), u"yz"_s);
    QCOMPARE(post->title(), u"xyz"_s);
}

void tst_PostDetailSheet::countersAndBanners()
{
    Post *post = f->makePost({x, ig});
    // With 279 letters and a flag weighed as two, X counts 281, one over its limit of 280.
    PublishingFixture::variant(post, x)->setText(QString(279, u'a') + u"🇫🇷"_s); // X weighs the flag two
    PublishingFixture::variant(post, ig)->setText(u"Salut"_s);
    auto sheet = open(post);
    sheet->selectPlatform(x);
    QCOMPARE(sheet->variantEditor()->counterText(), u"281/280"_s);
    QVERIFY(sheet->variantEditor()->counterIsOver());
    const QStringList messages = sheet->banners()->messages();
    QVERIFY(messages.contains(u"Le texte X fait 281 caractères, la limite est 280."_s));
    QVERIFY(
        messages.contains(u"Instagram exige un média : un visuel aux couleurs du projet sera créé automatiquement."_s));
    QVERIFY(sheet->banners()->anyBlocking());

    // Cut back to exactly 280, the counter is no longer over; processEvents lets the counter
    // refresh.
    sheet->variantEditor()->field()->setPlainText(QString(280, u'a'));
    QCoreApplication::processEvents();
    QCOMPARE(sheet->variantEditor()->counterText(), u"280/280"_s);
    QVERIFY(!sheet->variantEditor()->counterIsOver());
    // The banners are recomputed from the store's pending changes, so they follow only after
    // processPendingChanges.
    f->context->processPendingChanges();
    QVERIFY(!sheet->banners()->anyBlocking()); // only Instagram's notice is left
    // Once the automatic visual is switched off, Instagram's notice turns into a blocking error;
    // the title edit gives the sheet a change to react to, so that it redraws its banners with the
    // new setting.
    settings->setValue(u"vesko.autovisual.enabled"_s, false);
    post->setTitle(u"redraw"_s);
    f->context->processPendingChanges();
    QVERIFY(sheet->banners()->anyBlocking());
    QVERIFY(sheet->banners()->messages().contains(u"Instagram exige une image ou une vidéo."_s));
}

void tst_PostDetailSheet::resultLine()
{
    Post *post = f->makePost({fb, li});
    PostVariant *facebook = PublishingFixture::variant(post, fb);
    // Facebook failed with a message and LinkedIn is published with a permalink, so the result
    // line differs per selected network.
    facebook->setPublishStateRaw(u"failed"_s);
    facebook->setErrorMessage(u"Jeton expiré"_s);
    PostVariant *linkedin = PublishingFixture::variant(post, li);
    linkedin->setPublishStateRaw(u"published"_s);
    linkedin->setPublishedAt(kNow);
    linkedin->setPermalink(u"https://www.linkedin.com/feed/update/urn:li:share:77"_s);
    auto sheet = open(post);
    QVERIFY(sheet->resultLine()->text().contains(u"Jeton expiré"_s));
    QCOMPARE(sheet->variantEditor()->markOf(fb), VariantEditor::Mark::failed);
    sheet->selectPlatform(li);
    QVERIFY(sheet->resultLine()->text().contains(u"Voir la publication"_s));
    QVERIFY(sheet->resultLine()->text().contains(u"Publié "_s));
    // A permalink that is not an address drops the "Voir la publication" link while the "Publié"
    // line stays.
    linkedin->setPermalink(u"pas une adresse"_s);
    f->context->processPendingChanges();
    QVERIFY(!sheet->resultLine()->text().contains(u"Voir la publication"_s));
    // A failed variant with no message left shows no result line at all.
    facebook->setErrorMessage(std::nullopt);
    sheet->selectPlatform(fb);
    QVERIFY(!sheet->resultLine()->isVisible());
}

void tst_PostDetailSheet::scheduleNeedsADateAndAcceptsTheProposal()
{
    Post *post = f->makePost({li});
    post->setStatus(PostStatus::draft);
    post->setScheduledAt(std::nullopt);
    // A draft with no date cannot be planned; the field still shows kNow as a suggestion, but
    // nothing is stored.
    post->setIsProposal(true);
    auto sheet = open(post);
    QVERIFY(!sheet->statusButton()->isEnabled());
    QVERIFY(sheet->scheduleHint()->isVisible());
    QCOMPARE(sheet->dateField()->dateTime(), kNow.toLocalTime()); // shown, not stored
    QCOMPARE(post->scheduledAt(), std::nullopt);

    // Changing the field's value alone stores nothing; only the Return key that ends the edit
    // does.
    sheet->dateField()->setDateTime(kNow.addDays(2).toLocalTime());
    QCOMPARE(post->scheduledAt(), std::nullopt); // not until the edit ends
    QTest::keyClick(sheet->dateField(), Qt::Key_Return);
    QCOMPARE(post->scheduledAt(), std::optional(kNow.addDays(2)));
    QVERIFY(sheet->statusButton()->isEnabled());
    // Planning stores the status, clears the proposal flag and saves at once, leaving nothing
    // pending, and reports a single event with source "detail" and a count of one post.
    QTest::mouseClick(sheet->statusButton(), Qt::LeftButton);
    QCOMPARE(post->status(), PostStatus::scheduled);
    QVERIFY(!post->isProposal());
    QVERIFY(!f->context->hasChanges());
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().second, (QMap<QString, QString>{{u"source"_s, u"detail"_s}, {u"count"_s, u"1"_s}}));
    // The sheet stays open after planning, and its button flips to the way back to draft.
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->statusButton()->text(), u"Repasser en brouillon"_s);
    QTest::mouseClick(sheet->statusButton(), Qt::LeftButton);
    QCOMPARE(post->status(), PostStatus::draft);
}

void tst_PostDetailSheet::draftTellsWhatBecameOfItsPublication()
{
    Post *post = f->makePost({li});
    post->setStatus(PostStatus::draft);
    const QString kept = u"Retiré du serveur VeskoDesk, sauf ce qui était déjà parti : publié sur LinkedIn."_s;
    // The post's last error is what the sentence banner shows, and it does not stop the draft from
    // being planned.
    post->setLastError(kept);
    auto sheet = open(post);
    QVERIFY(sheet->sentenceBanner()->isVisible());
    QCOMPARE(sheet->sentenceBanner()->text(), kept);
    QVERIFY(!sheet->scheduleHint()->isVisible());
    QVERIFY(sheet->statusButton()->isEnabled());
    QVERIFY(sheet->statusButton()->toolTip().isEmpty());
    // A reason the draft cannot be planned shows beside it, and neither hides the other.
    post->setScheduledAt(std::nullopt);
    // The sheet reacts to the cleared date only after the pending change is processed.
    f->context->processPendingChanges();
    QVERIFY(sheet->scheduleHint()->isVisible());
    QCOMPARE(sheet->scheduleHint()->text(), u"Choisis une date de publication pour planifier."_s);
    QCOMPARE(sheet->sentenceBanner()->text(), kept);
    QVERIFY(sheet->sentenceBanner()->isVisible());
    // Planned again, the post still tells what already went out; the hint goes.
    post->setScheduledAt(kNow.addDays(1));
    post->setStatus(PostStatus::scheduled);
    f->context->processPendingChanges();
    QVERIFY(!sheet->scheduleHint()->isVisible());
    QVERIFY(sheet->sentenceBanner()->isVisible());
    QCOMPARE(sheet->sentenceBanner()->text(), kept);
}

void tst_PostDetailSheet::scheduleAndPublishNeedAnEnabledNetwork()
{
    // LinkedIn's variant exists but is switched off, so no network is enabled.
    Post *post = f->makePost({}, {li});
    post->setStatus(PostStatus::draft);
    auto sheet = open(post);
    QVERIFY(!sheet->statusButton()->isEnabled());
    QVERIFY(!sheet->publishButton()->isEnabled());
    QVERIFY(sheet->scheduleHint()->isVisible());
    // The schedule hint and the publish tooltip give the same text, from noEnabledNetworkHint().
    QCOMPARE(sheet->scheduleHint()->text(), noEnabledNetworkHint());
    QCOMPARE(sheet->publishButton()->toolTip(), noEnabledNetworkHint());
    // A click on the disabled status button must leave the draft as it is.
    QTest::mouseClick(sheet->statusButton(), Qt::LeftButton);
    QCOMPARE(post->status(), PostStatus::draft);

    // One network switched on, and both ways are open again.
    QTest::mouseClick(sheet->chip(li), Qt::LeftButton);
    QVERIFY(sheet->statusButton()->isEnabled());
    QVERIFY(sheet->publishButton()->isEnabled());
    QVERIFY(!sheet->scheduleHint()->isVisible());
    QTest::mouseClick(sheet->statusButton(), Qt::LeftButton);
    QCOMPARE(post->status(), PostStatus::scheduled);
}

void tst_PostDetailSheet::dateIsStoredOnlyWhenItsEditEnds_data()
{
    QTest::addColumn<QString>("status");
    // The edit is made in the day section of the planned date, which is five days after kNow.
    QTest::addColumn<QTestEventList>("edit"); // in the day section of 15 March
    QTest::addColumn<int>("storedDay");       // the day stored once the edit ends
    QTest::addColumn<bool>("refused");

    QTestEventList twelve;
    twelve.addKeyClicks(u"12"_s);
    QTestEventList fifth;
    fifth.addKeyClicks(u"05"_s);
    QTestEventList stepsDown;
    for (int i = 0; i < 3; ++i)
        stepsDown.addKeyClick(Qt::Key_Down);
    QTest::newRow("typed in two digits") << u"scheduled"_s << twelve << 12 << false;
    // Three Down presses take the day from 15 to 14, then 13, then 12, the same day as typing
    // "12".
    QTest::newRow("arrow steps") << u"scheduled"_s << stepsDown << 12 << false;
    // Day 5 lies before kNow: on a scheduled post it is refused and the stored day stays 15, but a
    // draft accepts it.
    QTest::newRow("past day on a scheduled post") << u"scheduled"_s << fifth << 15 << true;
    QTest::newRow("past day on a draft") << u"draft"_s << fifth << 5 << false;
}

void tst_PostDetailSheet::dateIsStoredOnlyWhenItsEditEnds()
{
    QFETCH(QString, status);
    QFETCH(QTestEventList, edit);
    QFETCH(int, storedDay);
    QFETCH(bool, refused);
    // UTC makes local time equal the stored time, so a section edit moves the stored value by
    // exactly the amount edited.
    qputenv("TZ", "UTC");
    Post *post = f->makePost({li});
    const QDateTime planned = kNow.addDays(5); // 15 March, 10:00
    post->setScheduledAt(planned);
    post->setStatusRaw(status);
    auto sheet = open(post);
    // Saved first, so that hasChanges() below can only be true if the edit itself reached the
    // post.
    f->context->save();
    QDateTimeEdit *field = sheet->dateField();
    field->setFocus();
    field->setSelectedSection(QDateTimeEdit::DaySection);

    edit.simulate(field);
    // Nothing reaches the post, so the scheduler never sees the days passed through on the way.
    QCOMPARE(post->scheduledAt(), std::optional(planned));
    QVERIFY(!f->context->hasChanges());

    QTest::keyClick(field, Qt::Key_Return);
    // Ending the edit changes only the day; the time of day stays 10:00.
    QCOMPARE(post->scheduledAt()->date(), QDate(2026, 3, storedDay));
    QCOMPARE(post->scheduledAt()->time(), QTime(10, 0));
    QCOMPARE(sheet->dateError()->isVisible(), refused);
    if (refused) {
        QVERIFY(sheet->dateError()->text().contains(u"Cette date est passée"_s));
        // After a refusal the field goes back to the stored value, and nothing is left pending.
        QCOMPARE(field->dateTime(), planned.toLocalTime()); // the field shows what is stored
        QVERIFY(!f->context->hasChanges());
    }
    // Unset again so the TZ chosen here does not carry over into later tests.
    qunsetenv("TZ");
}

// Europe/Paris skips 02:00-03:00 on 29 March 2026: 02:30 typed there, or an hour up from 01:30, is 03:30 (an
// hour after 01:30, not two), and that is what the post keeps.
void tst_PostDetailSheet::dateAcrossTheSpringChange_data()
{
    // The starting time of the post on that day in Paris; the hour section is then edited.
    QTest::addColumn<QTime>("from");          // 29 March, Paris
    QTest::addColumn<QTestEventList>("edit"); // in the hour section
    QTestEventList typed;
    typed.addKeyClicks(u"02"_s);
    QTestEventList up;
    up.addKeyClick(Qt::Key_Up);
    // Typing "02" over 10:30 asks for 02:30, a local time that does not exist on that day.
    QTest::newRow("02:30 typed") << QTime(10, 30) << typed;
    QTest::newRow("an hour up from 01:30") << QTime(1, 30) << up;
}

void tst_PostDetailSheet::dateAcrossTheSpringChange()
{
    QFETCH(QTime, from);
    QFETCH(QTestEventList, edit);
    qputenv("TZ", "Europe/Paris");
    const QTimeZone paris("Europe/Paris"_ba);
    Post *post = f->makePost({li});
    // Stored in UTC, as the post keeps it; the field shows it in Paris time.
    post->setScheduledAt(QDateTime(QDate(2026, 3, 29), from, paris).toUTC());
    post->setStatusRaw(u"scheduled"_s);
    auto sheet = open(post);
    f->context->save();
    QDateTimeEdit *field = sheet->dateField();
    field->setFocus();
    field->setSelectedSection(QDateTimeEdit::HourSection);
    edit.simulate(field);
    QTest::keyClick(field, Qt::Key_Return);
    // 03:30 in Paris after the change is two hours ahead of UTC, so the post keeps 01:30 UTC.
    QCOMPARE(post->scheduledAt(), std::optional(QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC)));
    QCOMPARE(field->dateTime().toTimeZone(paris).time(), QTime(3, 30));
    QVERIFY(!sheet->dateError()->isVisible());
    // Put back to the harness's testTimeZone rather than unset, unlike the tests that only unset
    // TZ.
    qputenv("TZ", vesko::test::testTimeZone);
}

void tst_PostDetailSheet::failedSaveKeepsTheSheetOpen()
{
    Post *post = f->makePost({li});
    // The post is saved before the hook is set, so the one post counted below is the original.
    f->context->save();
    auto sheet = open(post);
    // From here on every write throws a saveFailed StoreError, so both the copy and the deletion
    // fail to save.
    f->context->setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"disque plein"_s); });
    QTest::mouseClick(sheet->duplicateButton(), Qt::LeftButton);
    QVERIFY(sheet->isVisible());
    QVERIFY(sheet->errorText().startsWith(u"La copie n'a pas pu être enregistrée : "_s));
    // The failed copy leaves no second post in the store.
    QCOMPARE(f->context->fetch<Post>().size(), 1);

    sheet->confirmDelete();
    QVERIFY(sheet->isVisible());
    QVERIFY(sheet->errorText().startsWith(u"La suppression n'a pas pu être enregistrée"_s));
    // The hook is cleared so the test ends with writes working again.
    f->context->setBeforeWriteHook({});
}

void tst_PostDetailSheet::publishNowThroughTheScheduler()
{
    Post *post = f->makePost({li});
    PublishingFixture::variant(post, li)->setText(u"Bonjour LinkedIn"_s);
    post->setIsProposal(true);
    // While the gate is shut the send cannot complete, so the in-flight state can be checked.
    f->gate = std::make_unique<Gate>();
    auto sheet = open(post);
    QTest::mouseClick(sheet->publishButton(), Qt::LeftButton);
    // The click clears the proposal flag at once, before the send completes.
    QVERIFY(!post->isProposal());
    QTRY_VERIFY(scheduler->isInFlight(post->persistentModelID()));
    QVERIFY(!sheet->publishButton()->isEnabled());
    QVERIFY(!sheet->deleteButton()->isEnabled());
    // While the post is in flight, deletion is refused even when it is confirmed directly.
    sheet->confirmDelete();
    QVERIFY(!post->isDeleted());
    // A second click does nothing.
    QTest::mouseClick(sheet->publishButton(), Qt::LeftButton);

    f->gate->open();
    QTRY_COMPARE(post->status(), PostStatus::published);
    QTRY_VERIFY(!sheet->isPublishing());
    // One call in total: the second click did not send the post again.
    QCOMPARE(f->calls.size(), 1);
    QVERIFY(!sheet->publishButton()->isEnabled()); // published
    // Once published, delete is available again, while publish stays off.
    QVERIFY(sheet->deleteButton()->isEnabled());
    QCOMPARE(sheet->header()->statusPill()->text(), u"Publié"_s);
}

void tst_PostDetailSheet::publishNowNeedsAProject()
{
    Post *post = f->makePost({li});
    post->setProject(nullptr);
    auto sheet = open(post);
    // With no project, publish stays disabled, and its tooltip explains why.
    QVERIFY(!sheet->publishButton()->isEnabled());
    QVERIFY(!sheet->publishButton()->toolTip().isEmpty());
    QVERIFY(sheet->header()->findChild<QWidget *>() != nullptr);
}

// A variant whose outcome is unknown is never sent by "Publier maintenant"; the user settles it in the sheet.
void tst_PostDetailSheet::unknownOutcomeIsSettledPerVariant()
{
    // Puts a variant in the unknown-outcome state: failed, with the publisher's unknown-outcome
    // message and the flag set, and then recomputes the post's status from its variants.
    const auto waiting = [this](Post *post, SocialPlatform platform) {
        PostVariant *variant = PublishingFixture::variant(post, platform);
        variant->setPublishStateRaw(u"failed"_s);
        variant->setErrorMessage(SocialPublisher::unknownOutcomeMessage());
        variant->setIsOutcomeUnknown(true);
        recomputePostStatus(*post);
        return variant;
    };
    Post *post = f->makePost({fb, li});
    PublishingFixture::variant(post, fb)->setPublishStateRaw(u"published"_s);
    PostVariant *linkedin = waiting(post, li);
    auto sheet = open(post);
    // The settle row belongs to the selected network, so it shows only once LinkedIn, the
    // undecided one, is selected.
    QVERIFY(!sheet->settleRow()->isVisible());
    sheet->selectPlatform(li);
    QVERIFY(sheet->settleRow()->isVisible());
    // Nothing else is left to send: "Publier maintenant" is off and says why.
    QVERIFY(!sheet->publishButton()->isEnabled());
    QVERIFY2(sheet->publishButton()->toolTip().startsWith(u"LinkedIn attend ta réponse"_s),
             qPrintable(sheet->publishButton()->toolTip()));

    // Answering "already published" settles the variant and the post as published, saves them, and
    // sends nothing.
    QTest::mouseClick(sheet->alreadyPublishedButton(), Qt::LeftButton);
    QCOMPARE(linkedin->publishStateRaw(), u"published"_s);
    QCOMPARE(post->status(), PostStatus::published);
    QVERIFY(!sheet->settleRow()->isVisible());
    QVERIFY(!f->context->hasChanges());
    QVERIFY(f->calls.isEmpty());

    // A second post, to settle the other way: publishing again.
    Post *other = f->makePost({li});
    waiting(other, li);
    auto second = open(other);
    QVERIFY(second->settleRow()->isVisible());
    QTest::mouseClick(second->publishAgainButton(), Qt::LeftButton);
    QTRY_COMPARE(other->status(), PostStatus::published);
    QTRY_VERIFY(!second->isPublishing());
    // The first post made no call, so this single call is the re-publication.
    QCOMPARE(f->calls.size(), 1);
    QVERIFY(!second->settleRow()->isVisible());
}

void tst_PostDetailSheet::duplicateKeepsTheTimeOfDay()
{
    qputenv("TZ", "Europe/Paris");
    Post *post = f->makePost({li, fb}, {x});
    // 28 March 2026 10:00 in Paris, the day before the clocks go forward.
    post->setScheduledAt(QDateTime(QDate(2026, 3, 28), QTime(10, 0), QTimeZone("Europe/Paris"_ba)).toUTC());
    post->setIsProposal(true);
    PublishingFixture::variant(post, li)->setPublishStateRaw(u"published"_s);
    f->addImage(post);
    auto sheet = open(post);
    QSignalSpy duplicated(sheet.get(), &PostDetailSheet::duplicated);
    QTest::mouseClick(sheet->duplicateButton(), Qt::LeftButton);
    // The signal carries the copy's PersistentIdentifier, and the sheet closes after duplicating.
    QCOMPARE(duplicated.count(), 1);
    QVERIFY(!sheet->isVisible());
    auto *copy = f->context->model<Post>(duplicated.first().first().value<PersistentIdentifier>());
    QVERIFY(copy);
    // The copy starts as a draft and not as a proposal, while the original keeps its proposal
    // flag.
    QCOMPARE(copy->status(), PostStatus::draft);
    QVERIFY(!copy->isProposal());
    QVERIFY(post->isProposal());
    const QDateTime paris = copy->scheduledAt()->toTimeZone(QTimeZone("Europe/Paris"_ba));
    // The copy lands one calendar day later at the same 10:00 Paris time; adding 24 hours across
    // the shorter day would have given 11:00.
    QCOMPARE(paris.date(), QDate(2026, 3, 29));
    QCOMPARE(paris.time(), QTime(10, 0));
    QCOMPARE(copy->variants().size(), post->variants().size());
    for (const PostVariant *variant : copy->variants())
        QCOMPARE(variant->publishState(), PublishState::pending);
    QCOMPARE(copy->media().size(), 1);
    // The media is copied as a new object rather than shared, and the project stays the same.
    QVERIFY(copy->media().first() != post->media().first());
    QCOMPARE(copy->project(), post->project());
    qunsetenv("TZ");
}

void tst_PostDetailSheet::deleteAsksFirst()
{
    Post *post = f->makePost({li});
    auto sheet = open(post);
    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    QMessageBox *box = sheet->deleteConfirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), u"Supprimer cette publication ?"_s);
    // Finds a button in the current confirmation box by its text, or returns nullptr when no
    // button has that text.
    auto button = [&](const QString &text) {
        for (QAbstractButton *b : sheet->deleteConfirmation()->buttons())
            if (b->text() == text)
                return b;
        return static_cast<QAbstractButton *>(nullptr);
    };
    button(u"Annuler"_s)->click();
    QVERIFY(!post->isDeleted());
    QVERIFY(sheet->isVisible());
    // QTRY, because the box may go away only after further event processing.
    QTRY_VERIFY(!sheet->deleteConfirmation());

    QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
    button(u"Supprimer"_s)->click();
    QVERIFY(post->isDeleted());
    QVERIFY(!sheet->isVisible());
    // Deleting the post removes its variants from the store too.
    QVERIFY(f->context->fetch<Post>().isEmpty());
    QVERIFY(f->context->fetch<PostVariant>().isEmpty());
}

void tst_PostDetailSheet::mediaAddRemoveAndOrder()
{
    QTemporaryDir dir;
    // Writes the given bytes to a file in the temporary directory and returns that file's path.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    };
    // The bytes written as clip.MOV, which the import is expected to take as QuickTime video.
    const QByteArray mov = QByteArray("\0\0\0\x14"
                                      "ftypqt  \0\0\0\0qt  ",
                                      20)
                           + QByteArray(32, '\2');
    Post *post = f->makePost({li});
    f->addImage(post);
    auto sheet = open(post);
    PostMediaSection *media = sheet->mediaSection();
    QCOMPARE(media->tiles().size(), 1);
    QVERIFY(media->studioTile()->isVisibleTo(sheet.get()));
    // Three files in one import: a video, a file that is not a video despite its .mp4 name, and a
    // PNG whose extension is in capitals.
    media->importFiles(
        {write(u"clip.MOV"_s, mov), write(u"film.mp4"_s, "pas une vidéo"), write(u"Photo.PNG"_s, pngBytes(20, 20))});
    QTRY_VERIFY(!media->isImporting());
    // The rejected file is skipped and the other two follow the existing image in the order given,
    // video first and then the PNG.
    QCOMPARE(post->media().size(), 3);
    QCOMPARE(post->media().at(1)->mimeType(), u"video/quicktime"_s);
    QCOMPARE(post->media().at(1)->kind(), MediaKind::video);
    QCOMPARE(post->media().at(2)->mimeType(), u"image/png"_s);
    QCOMPARE(media->message(), u"« film.mp4 » n'est ni une image lisible ni une vidéo MP4 ou QuickTime."_s);
    // The tiles are rebuilt from the post's media only after the pending changes are processed.
    f->context->processPendingChanges();
    QCOMPARE(media->tiles().size(), 3);
    QVERIFY(!media->tiles().at(1)->hasThumbnail()); // the video tile

    PostMedia *first = post->media().first();
    // Removing the first tile deletes its media, and the video moves to the front.
    QTest::mouseClick(media->tiles().first()->removeButton(), Qt::LeftButton);
    QVERIFY(first->isDeleted());
    QCOMPARE(post->media().size(), 2);
    QCOMPARE(post->media().first()->mimeType(), u"video/quicktime"_s);
    QCOMPARE(media->tiles().size(), 2);
}

void tst_PostDetailSheet::renders()
{
    const QString dir = qEnvironmentVariable("VESKO_SHOT_DIR");
    // Skipped unless a directory is given, since this test only writes pictures of the sheet.
    if (dir.isEmpty())
        QSKIP("set VESKO_SHOT_DIR to write pictures");
    Theme::instance().applyTo(*qApp);
    Post *draft = f->makePost({fb, ig, x});
    draft->setStatus(PostStatus::draft);
    draft->setTitle(u"Ouverture du café"_s);
    PublishingFixture::variant(draft, fb)->setText(
        u"Le nouveau café ouvre samedi ☕ Venez goûter nos viennoiseries !"_s);
    // 285 characters, over X's 280, so the pictures show the over-limit counter and banner.
    PublishingFixture::variant(draft, x)->setText(QString(285, u'a'));
    f->addImage(draft, pngBytes(300, 200));

    Post *partial = f->makePost({fb, li});
    partial->setStatus(PostStatus::partial);
    PublishingFixture::variant(partial, fb)->setText(u"Offre de lancement 🎉"_s);
    PublishingFixture::variant(partial, fb)->setPublishStateRaw(u"failed"_s);
    PublishingFixture::variant(partial, fb)->setErrorMessage(u"Facebook a refusé la publication : jeton expiré."_s);
    PublishingFixture::variant(partial, li)->setPublishStateRaw(u"published"_s);

    Post *published = f->makePost({li, x});
    published->setStatus(PostStatus::published);
    for (SocialPlatform platform : {li, x}) {
        PostVariant *v = PublishingFixture::variant(published, platform);
        v->setText(u"Merci à tous pour cette première semaine !"_s);
        v->setPublishStateRaw(u"published"_s);
        v->setPublishedAt(kNow);
        v->setPermalink(u"https://www.linkedin.com/feed/update/urn:li:share:77"_s);
    }
    // Mirrors the unknown-outcome state set up by the waiting lambda, so the picture shows the
    // settle row.
    Post *unknown = f->makePost({li, x});
    unknown->setTitle(u"Atelier du samedi"_s);
    PublishingFixture::variant(unknown, x)->setPublishStateRaw(u"published"_s);
    PublishingFixture::variant(unknown, li)->setText(u"Atelier levain samedi à 10 h : il reste 4 places."_s);
    PublishingFixture::variant(unknown, li)->setPublishStateRaw(u"failed"_s);
    PublishingFixture::variant(unknown, li)->setErrorMessage(SocialPublisher::unknownOutcomeMessage());
    PublishingFixture::variant(unknown, li)->setIsOutcomeUnknown(true);
    unknown->setStatus(PostStatus::partial);
    const QList<std::pair<QString, Post *>> posts{
        {u"draft"_s, draft}, {u"partial"_s, partial}, {u"published"_s, published}, {u"unknown"_s, unknown}};
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Theme::instance().setScheme(scheme);
        for (const auto &[name, post] : posts) {
            auto sheet = open(post);
            // Several passes of the event loop before grabbing, so that layout and pending updates
            // are done.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            const QString file = dir + u"/sheet-"_s + name
                                 + (scheme == ColorScheme::light ? u"-light.png"_s : u"-dark.png"_s);
            QVERIFY(sheet->grab().save(file));
        }
    }
    // The light scheme is put back after the dark pass.
    Theme::instance().setScheme(ColorScheme::light);
}

VESKO_GUI_TEST_MAIN(tst_PostDetailSheet)
#include "tst_PostDetailSheet.moc"
