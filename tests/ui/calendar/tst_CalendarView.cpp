// The calendar page offscreen, on a store in memory, a fixed clock (Wednesday 17 March 2027, 14:37 in Paris) and
// a French calendar: the stored mode, navigation, chips per day with "+n", clicks that create or open (once),
// drops on the month grid and the timeline, the chip's menu while a post is being published, a failed save.
#include "ParisTimes.h"
#include "model/Post.h"
#include "model/PostStatusRule.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"
#include "ui/calendar/CalendarActions.h"
#include "ui/calendar/CalendarView.h"
#include "ui/calendar/MonthGrid.h"
#include "ui/calendar/PostDragPayload.h"
#include "ui/calendar/TimelineCanvas.h"
#include "ui/calendar/TimelineGrid.h"
#include "ui/calendar/YearGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;
using namespace vesko::test;

namespace {

// Delivers a drop of `text` at `point` of `target` as the platform would, and says whether it was accepted.
bool dropText(QWidget *target, QPointF point, const QString &text)
{
    // Enter and move come before the drop, so the target goes through the same sequence as a real
    // drag and may decide acceptance in those handlers. The mime data lives on the stack, which
    // works only because sendEvent delivers the events synchronously.
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(point.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(point.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(point, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

// init gives each test a fresh in-memory store with one project, a temporary settings file and a
// fixed now of 14:37 on 17 March 2027. cleanup tears these down again.
class tst_CalendarView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void storedMode_data();
    void storedMode();
    void navigationAndTitles();
    void keyboardFocusStartsOnTheGrid();
    void chipsPerDay_data();
    void chipsPerDay();
    void clickOnAFutureDayCreatesOnce();
    void clickOnThePastOrTheDayNumber();
    void withoutProjectAnAlertInsteadOfTheComposer();
    void chipOpensAndSheetBlocksSecondOpen();
    void monthDrop_data();
    void monthDrop();
    void failedDropPutsThePostBack();
    void chipMenuWhilePublishing();
    void chipMenuRefusesAPostWithoutNetwork();
    void timelineDropAndLockedSlots();
    void yearGridCountsAndOpensMonths();
    void storeChangesReachTheGrid();

private:
    // Views built here read the fixture's now through the clock on each call and use the Paris,
    // fr_FR calendar.
    std::unique_ptr<CalendarView> makeView();
    // Each post gets the fixture's project and one enabled Instagram variant, then pending changes
    // are processed so any open view sees the post at once.
    Post *addPost(const QString &title, std::optional<QDateTime> date, PostStatus status = PostStatus::scheduled);

    // Owns every model object. The project and the posts are raw pointers into this store and die
    // with it.
    std::unique_ptr<ModelContext> context;
    std::unique_ptr<TemporarySettings> settingsFile;
    // Built from settingsFile's settings, so it must be destroyed before settingsFile; cleanup
    // keeps that order.
    std::unique_ptr<Settings> settings;
    Project *project = nullptr;
    // Read by the view's clock lambda at call time, not copied, so a change to it would reach
    // views that already exist.
    QDateTime now;
};

void tst_CalendarView::init()
{
    context = ModelContext::openInMemory(veskoSchema());
    // With autosave off, changes stay pending until a test or the view saves. monthDrop relies on
    // this when it checks that an accepted move left nothing unsaved.
    context->setAutosaveEnabled(false);
    settingsFile = std::make_unique<TemporarySettings>();
    settings = std::make_unique<Settings>(settingsFile->settings());
    project = context->insert(std::make_unique<Project>(u"Atelier Lune"_s, u""_s, u"🌙"_s, u"5B5CF6"_s));
    now = at(2027, 3, 17, 14, 37);
}

// settings is released first because it was built from settingsFile; the store goes last, taking
// the posts with it.
void tst_CalendarView::cleanup()
{
    settings.reset();
    settingsFile.reset();
    context.reset();
}

// The lambda captures this and reads now on each call. The size is large enough for the month and
// timeline grids used below, and processEvents lets the show and resize events run before tests
// read geometry.
std::unique_ptr<CalendarView> tst_CalendarView::makeView()
{
    CalendarEnvironment environment;
    environment.clock = [this] { return now; };
    environment.calendar = CalendarContext(u"Europe/Paris"_s, u"fr_FR"_s);
    auto view = std::make_unique<CalendarView>(*context, *settings, environment);
    view->setPressFeedbackDelay(0);
    view->resize(1280, 900);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

Post *tst_CalendarView::addPost(const QString &title, std::optional<QDateTime> date, PostStatus status)
{
    Post *post = context->insert(std::make_unique<Post>(title, u"Texte de "_s + title, date, status));
    post->setProject(project);
    post->setVariants({context->insert(std::make_unique<PostVariant>(SocialPlatform::instagram, u""_s, true))});
    // Without this call the grid would not see the post yet: storeChangesReachTheGrid checks a
    // view that already exists right after addPost.
    context->processPendingChanges();
    return post;
}

// Only exact lower-case mode names are recognised; anything else, including "Week", falls back to
// month.
void tst_CalendarView::storedMode_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("mode");
    QTest::newRow("nothing stored") << QString() << int(CalendarMode::month);
    QTest::newRow("unknown text") << u"fortnight"_s << int(CalendarMode::month);
    QTest::newRow("letter case counts") << u"Week"_s << int(CalendarMode::month);
    QTest::newRow("week") << u"week"_s << int(CalendarMode::week);
    QTest::newRow("year") << u"year"_s << int(CalendarMode::year);
}

void tst_CalendarView::storedMode()
{
    QFETCH(QString, stored);
    QFETCH(int, mode);
    // A null string means the key is never written, which is not the same as storing empty text.
    if (!stored.isNull())
        settings->setValue(calendarModeKey, stored);
    auto view = makeView();
    QCOMPARE(int(view->mode()), mode);
    // The stored text is corrected only when the user picks a mode.
    QCOMPARE(settings->value(calendarModeKey).toString(), stored);
    view->selectMode(CalendarMode::day);
    QCOMPARE(settings->text(calendarModeKey), u"day"_s);
    // A second view reads the stored "day" back.
    QCOMPARE(makeView()->mode(), CalendarMode::day);
}

// Moving forward from 31 January lands on 28 February, the day clamped to the shorter month. A
// week that spans a new year shows the year only once, at the end of the title.
void tst_CalendarView::navigationAndTitles()
{
    auto view = makeView();
    QCOMPARE(view->title(), u"Mars 2027"_s);
    view->setAnchor(at(2027, 1, 31, 9));
    view->next();
    QCOMPARE(view->title(), u"Février 2027"_s);
    QCOMPARE(view->anchor().date(), QDate(2027, 2, 28));
    QVERIFY(view->isForward());
    view->previous();
    QVERIFY(!view->isForward());
    view->selectMode(CalendarMode::week);
    view->setAnchor(at(2026, 12, 30, 9));
    QCOMPARE(view->title(), u"28 déc. – 3 janv. 2027"_s);
    view->goToToday();
    QVERIFY(view->isForward());
    QCOMPARE(view->title(), u"15 mars – 21 mars 2027"_s);
    QCOMPARE(view->timelineGrid()->canvas()->days().size(), 7);
    view->selectMode(CalendarMode::day);
    QCOMPARE(view->title(), u"Mercredi 17 Mars 2027"_s);
    QCOMPARE(view->timelineGrid()->canvas()->days(), QList<QDateTime>({at(2027, 3, 17)}));
}

void tst_CalendarView::keyboardFocusStartsOnTheGrid()
{
    auto view = makeView();
    view->activateWindow();
    // Qt sets a focus widget only in the active window, so the test waits for activation before
    // reading it.
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QVERIFY2(!qobject_cast<QAbstractButton *>(focus), qPrintable(focus->objectName()));
    // The focus widget is not a header button, and it contains the month grid.
    QVERIFY(focus->isAncestorOf(view->monthGrid()));
    // A click on a header button leaves no focus ring behind it.
    QTest::mouseClick(view->findChild<QAbstractButton *>(u"next"_s), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), focus);
}

void tst_CalendarView::chipsPerDay_data()
{
    QTest::addColumn<bool>("readFromFile");
    QTest::newRow("store in memory") << false;
    // The posts are read on a thread of their own: the grid shows them once they are in, with nothing else asking.
    QTest::newRow("store read from its file") << true;
}

// The file row swaps in a store on disk, and a new project is inserted because the fixture's
// project belongs to the in-memory store. There are five posts on the 24th, three on the 25th, one
// proposal on the 26th and one without a date.
void tst_CalendarView::chipsPerDay()
{
    QFETCH(bool, readFromFile);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"calendar.store"_s);
    if (readFromFile) {
        context = ModelContext::open(path, veskoSchema());
        context->setAutosaveEnabled(false);
        project = context->insert(std::make_unique<Project>(u"Atelier Lune"_s, u""_s, u"🌙"_s, u"5B5CF6"_s));
    }
    for (int i = 0; i < 5; ++i)
        addPost(u"Cinq %1"_s.arg(i), at(2027, 3, 24, 9 + i));
    for (int i = 0; i < 3; ++i)
        addPost(u"Trois %1"_s.arg(i), at(2027, 3, 25, 9 + i));
    Post *proposal = addPost(u"Proposition"_s, at(2027, 3, 26, 9));
    proposal->setIsProposal(true);
    addPost(u"Sans date"_s, std::nullopt);
    context->processPendingChanges();
    if (readFromFile) {
        // Saving, dropping and reopening the store means the view reads the posts back from the
        // file, not from objects that are already loaded.
        context->save();
        context.reset();
        context = ModelContext::open(path, veskoSchema());
        context->setAutosaveEnabled(false);
    }
    auto view = makeView();
    MonthGrid *grid = view->monthGrid();
    const int five = grid->cellOfDay(at(2027, 3, 24));
    // The 30 s timeout covers the background read. In memory, the count is there on the first try.
    QTRY_COMPARE_WITH_TIMEOUT(grid->postsOfCell(five).size(), 5, 30000);
    QCOMPARE(grid->shownChipCount(five), 3);
    QCOMPARE(grid->moreText(five), u"+2"_s);
    // The earliest three are the chips.
    QCOMPARE(grid->postsOfCell(five).first()->title(), u"Cinq 0"_s);
    const int three = grid->cellOfDay(at(2027, 3, 25));
    QCOMPARE(grid->shownChipCount(three), 3);
    QCOMPARE(grid->moreText(three), QString());
    // Proposals get no chip, so the 26th is empty.
    QCOMPARE(grid->postsOfCell(grid->cellOfDay(at(2027, 3, 26))).size(), 0);
    QCOMPARE(grid->weekdayHeader().first(), u"lun"_s);
    // March 2027 starts on a Monday and has 31 days, so a Monday-first grid needs 4 full weeks
    // plus 3 days, which is 5 rows.
    QCOMPARE(grid->rowCount(), 5);
}

void tst_CalendarView::clickOnAFutureDayCreatesOnce()
{
    auto view = makeView();
    QSignalSpy created(view.get(), &CalendarView::createPostRequested);
    MonthGrid *grid = view->monthGrid();
    const int cell = grid->cellOfDay(at(2027, 3, 19));
    const QPoint point = grid->cellRect(cell).center().toPoint();
    QTest::mouseClick(grid, Qt::LeftButton, {}, point);
    QVERIFY(grid->isCreationPending());
    // A second click before the first has become a request is ignored.
    QTest::mouseClick(grid, Qt::LeftButton, {}, point);
    QVERIFY(created.wait(60000));
    // Any second request from the ignored click would arrive during this processing, and it would
    // then show in the count.
    QCoreApplication::processEvents();
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().first().toDateTime(), at(2027, 3, 19, 10));

    // Today: the next full hour at least one hour ahead.
    const QPoint today = grid->cellRect(grid->cellOfDay(now)).center().toPoint();
    QTest::mouseClick(grid, Qt::LeftButton, {}, today);
    QVERIFY(created.wait(60000));
    QCOMPARE(created.last().first().toDateTime(), at(2027, 3, 17, 16));
}

void tst_CalendarView::clickOnThePastOrTheDayNumber()
{
    auto view = makeView();
    QSignalSpy created(view.get(), &CalendarView::createPostRequested);
    MonthGrid *grid = view->monthGrid();
    const int yesterday = grid->cellOfDay(at(2027, 3, 16));
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(yesterday).center().toPoint());
    QVERIFY(!grid->isCreationPending());
    QCoreApplication::processEvents();
    QCOMPARE(created.size(), 0);
    // The day number of a past day still shows that day.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->dayNumberRect(yesterday).center().toPoint());
    QCOMPARE(view->mode(), CalendarMode::day);
    QCOMPARE(view->anchor(), at(2027, 3, 16));
    QVERIFY(view->isForward());
    QCOMPARE(created.size(), 0);
}

// With the only project deleted, a creation request shows the "needsProject" alert as a child of
// the view and emits nothing.
void tst_CalendarView::withoutProjectAnAlertInsteadOfTheComposer()
{
    context->deleteObject(project);
    context->processPendingChanges();
    auto view = makeView();
    QSignalSpy created(view.get(), &CalendarView::createPostRequested);
    view->requestCreation(at(2027, 3, 20, 10));
    auto *alert = view->findChild<QMessageBox *>(u"needsProject"_s);
    QVERIFY(alert);
    // Attached dialogs show no title bar: the instruction is the text itself.
    QCOMPARE(alert->text(), u"Crée d'abord un projet"_s);
    QCOMPARE(alert->informativeText(), u"Une publication appartient toujours à un projet."_s);
    QCOMPARE(created.size(), 0);
}

// The emitted identifier is the post's persistent ID. The sheet is never unset, so the clicks work
// again only because hiding it is enough: what counts is that the sheet is visible.
void tst_CalendarView::chipOpensAndSheetBlocksSecondOpen()
{
    Post *post = addPost(u"Lancement"_s, at(2027, 3, 20, 11));
    auto view = makeView();
    QSignalSpy opened(view.get(), &CalendarView::openPostRequested);
    MonthGrid *grid = view->monthGrid();
    const QPoint chip = grid->chipRect(grid->cellOfDay(at(2027, 3, 20)), 0).center().toPoint();
    QTest::mouseClick(grid, Qt::LeftButton, {}, chip);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().value<PersistentIdentifier>(), post->persistentModelID());
    QWidget sheet;
    sheet.show();
    view->setPresentedSheet(&sheet);
    QTest::mouseClick(grid, Qt::LeftButton, {}, chip);
    QCOMPARE(opened.size(), 1);
    sheet.hide();
    QTest::mouseClick(grid, Qt::LeftButton, {}, chip);
    QCOMPARE(opened.size(), 2);
}

void tst_CalendarView::monthDrop_data()
{
    QTest::addColumn<QDateTime>("oldDate");
    QTest::addColumn<QDateTime>("day");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QDateTime>("newDate");

    // now is 17 March at 14:37. A later day keeps the old hour and minute and drops the seconds.
    QTest::newRow("later day keeps the time")
        << at(2027, 3, 20, 14, 37, 45) << at(2027, 3, 25) << true << at(2027, 3, 25, 14, 37);
    QTest::newRow("past day refused") << at(2027, 3, 20, 9) << at(2027, 3, 16) << false << at(2027, 3, 20, 9);
    // 09:00 today is over: the post is not made due, it goes five minutes ahead.
    QTest::newRow("today, time already over")
        << at(2027, 3, 20, 9) << at(2027, 3, 17) << true << at(2027, 3, 17, 14, 42);
    // 02:30 does not exist on 28 March, so the post takes 03:00, the first time after the gap.
    QTest::newRow("day the clocks go forward")
        << at(2027, 3, 20, 2, 30) << at(2027, 3, 28) << true << at(2027, 3, 28, 3, 0);
}

void tst_CalendarView::monthDrop()
{
    QFETCH(QDateTime, oldDate);
    QFETCH(QDateTime, day);
    QFETCH(bool, accepted);
    QFETCH(QDateTime, newDate);
    // The post is created as failed to show that a move keeps its status. Saving first means
    // hasChanges below reflects only what the view did.
    Post *post = addPost(u"Déplacé"_s, oldDate, PostStatus::failed);
    context->save();
    auto view = makeView();
    MonthGrid *grid = view->monthGrid();
    const QPointF point = grid->cellRect(grid->cellOfDay(day)).center();
    QCOMPARE(dropText(grid, point, PostDragPayload::make(*post)), accepted);
    // For the refused row, the date must still be the old one.
    QCOMPARE(post->scheduledAt()->toMSecsSinceEpoch(), newDate.toMSecsSinceEpoch());
    QCOMPARE(post->status(), PostStatus::failed);
    // An accepted move is saved at once.
    QVERIFY(!context->hasChanges());
    // Text from elsewhere is refused.
    QVERIFY(!dropText(grid, point, u"vesko-post:"_s));
    QVERIFY(!dropText(grid, point, u"Bonjour"_s));
}

// The hook makes every write throw a StoreError. The refused drop puts the date back and sets
// errorText. Clearing the hook lets the same drop succeed, and that clears the error.
void tst_CalendarView::failedDropPutsThePostBack()
{
    Post *post = addPost(u"Déplacé"_s, at(2027, 3, 20, 9));
    context->save();
    auto view = makeView();
    context->setBeforeWriteHook([] { throw StoreError(StoreError::Kind::saveFailed, u"disque plein"_s); });
    MonthGrid *grid = view->monthGrid();
    const QPointF point = grid->cellRect(grid->cellOfDay(at(2027, 3, 22))).center();
    QVERIFY(!dropText(grid, point, PostDragPayload::make(*post)));
    QCOMPARE(*post->scheduledAt(), at(2027, 3, 20, 9));
    QVERIFY(view->errorText().startsWith(u"Le déplacement n'a pas pu être enregistré"_s));
    context->setBeforeWriteHook({});
    QVERIFY(dropText(grid, point, PostDragPayload::make(*post)));
    QCOMPARE(view->errorText(), QString());
}

void tst_CalendarView::chipMenuWhilePublishing()
{
    Post *scheduled = addPost(u"Prévu"_s, at(2027, 3, 20, 11));
    Post *published = addPost(u"Publié"_s, at(2027, 3, 21, 11), PostStatus::published);
    auto view = makeView();
    QSet<PersistentIdentifier> inFlight;
    QList<PersistentIdentifier> publishCalls;
    // The first function tells whether a post is in flight; the second starts publishing, here by
    // recording the call and marking the ID as in flight, so the first function's answer changes
    // after the trigger.
    view->actions().setPublishing({[&](const PersistentIdentifier &id) { return inFlight.contains(id); },
                                   [&](const PersistentIdentifier &id) {
                                       publishCalls.append(id);
                                       inFlight.insert(id);
                                   }});
    // A new menu is built on each call, so it shows states at that moment. deleteLater defers
    // deletion to the event loop, so the returned action is still usable in the statement that
    // called entry.
    auto entry = [&](Post *post, const QString &name) {
        QMenu *menu = view->actions().chipMenu(post, view->monthGrid());
        QAction *action = menu->findChild<QAction *>(name);
        menu->deleteLater();
        return action;
    };
    QVERIFY(entry(scheduled, u"open"_s)->isEnabled());
    QVERIFY(entry(scheduled, u"publishNow"_s)->isEnabled());
    QVERIFY(!entry(published, u"publishNow"_s)->isEnabled());
    QVERIFY(entry(published, u"delete"_s)->isEnabled());

    entry(scheduled, u"publishNow"_s)->trigger();
    QCOMPARE(publishCalls, QList<PersistentIdentifier>({scheduled->persistentModelID()}));
    // While it is being published, neither a second publication nor a deletion is offered or carried out.
    QVERIFY(!entry(scheduled, u"publishNow"_s)->isEnabled());
    QVERIFY(!entry(scheduled, u"delete"_s)->isEnabled());
    // Calling publishNow and deletePost directly is refused too, so the guard sits in the actions
    // themselves and not only in the menu's enabled states.
    view->actions().publishNow(scheduled);
    view->actions().deletePost(scheduled);
    QCOMPARE(publishCalls.size(), 1);
    QVERIFY(!scheduled->isDeleted());

    inFlight.clear();
    entry(scheduled, u"delete"_s)->trigger();
    QVERIFY(scheduled->isDeleted());
    // Processing events lets the grid apply the deletion and removes the menus built above.
    QCoreApplication::processEvents();
    QCOMPARE(view->monthGrid()->postsOfCell(view->monthGrid()->cellOfDay(at(2027, 3, 20))).size(), 0);
}

// With the only variant disabled, publishing is off and the tooltip says why. The menu must show
// tooltips for that reason to be seen, and a direct publishNow call does nothing either.
void tst_CalendarView::chipMenuRefusesAPostWithoutNetwork()
{
    Post *post = addPost(u"Sans réseau"_s, at(2027, 3, 20, 11));
    post->variants().first()->setIsEnabled(false);
    auto view = makeView();
    QList<PersistentIdentifier> publishCalls;
    view->actions().setPublishing({[](const PersistentIdentifier &) { return false; },
                                   [&](const PersistentIdentifier &id) { publishCalls.append(id); }});
    QMenu *menu = view->actions().chipMenu(post, view->monthGrid());
    QAction *publish = menu->findChild<QAction *>(u"publishNow"_s);
    QVERIFY(!publish->isEnabled());
    QCOMPARE(publish->toolTip(), noEnabledNetworkHint());
    QVERIFY(menu->toolTipsVisible());
    menu->deleteLater();
    view->actions().publishNow(post);
    QVERIFY(publishCalls.isEmpty());
}

void tst_CalendarView::timelineDropAndLockedSlots()
{
    Post *post = addPost(u"Carte"_s, at(2027, 3, 19, 10, 45));
    // Storing "week" before building the view makes it open on the week of 15–21 March, where
    // Wednesday the 17th is column 2 and Friday the 19th is column 4.
    settings->setValue(calendarModeKey, u"week"_s);
    auto view = makeView();
    TimelineCanvas *canvas = view->timelineGrid()->canvas();
    const int wednesday = 2, friday = 4;
    QCOMPARE(canvas->postsOfColumn(friday).size(), 1);
    // The card sits 45 minutes into the 10:00 row.
    QCOMPARE(canvas->cardRect(friday, 0).top(), (10 - 6) * 64.0 + 48 + 4);

    // 13:00 today began more than an hour ago at 14:37: refused; 14:00 takes the post five minutes from now.
    QVERIFY(!dropText(canvas, canvas->slotRect(wednesday, 13).center(), PostDragPayload::make(*post)));
    QCOMPARE(*post->scheduledAt(), at(2027, 3, 19, 10, 45));
    // 14:00 began only 37 minutes ago, so that slot is open, and a moved post is floored at 14:37
    // + 300 s = 14:42.
    QVERIFY(dropText(canvas, canvas->slotRect(wednesday, 14).center(), PostDragPayload::make(*post)));
    QCOMPARE(*post->scheduledAt(), at(2027, 3, 17, 14, 42));
    // A future slot takes its own start: 15:00.
    QVERIFY(dropText(canvas, canvas->slotRect(friday, 15).center(), PostDragPayload::make(*post)));
    QCOMPARE(*post->scheduledAt(), at(2027, 3, 19, 15));

    QSignalSpy created(view.get(), &CalendarView::createPostRequested);
    // The 20-pixel offset still lands inside the locked 13:00 slot, so no creation starts.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->slotRect(wednesday, 13).center().toPoint() + QPoint(0, 20));
    QVERIFY(!canvas->isCreationPending());
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->slotRect(friday, 9).center().toPoint());
    QVERIFY(created.wait(60000));
    QCOMPARE(created.first().first().toDateTime(), at(2027, 3, 19, 9));
}

// The year grid shows twelve months, and postCount counts only the anchor year: the 2026 post is
// not included, and index 2 is March.
void tst_CalendarView::yearGridCountsAndOpensMonths()
{
    addPost(u"Un"_s, at(2027, 3, 20, 9));
    addPost(u"Deux"_s, at(2027, 3, 20, 11));
    addPost(u"Autre année"_s, at(2026, 3, 20, 9));
    settings->setValue(calendarModeKey, u"year"_s);
    auto view = makeView();
    YearGrid *grid = view->yearGrid();
    QCOMPARE(grid->months().size(), 12);
    QCOMPARE(grid->postCount(2), 2);
    QCOMPARE(grid->postCount(1), 0);
    QCOMPARE(grid->postsOnDay(at(2027, 3, 20)), 2);
    // A width one below 210 + 36 gives one column, and adding 224 gives two.
    QCOMPARE(YearGrid::columnsFor(210 + 36 - 1), 1);
    QCOMPARE(YearGrid::columnsFor(210 + 36 + 224), 2);
    // Clicking the March card switches to month mode on March and stores "month" as the user's
    // choice.
    QTest::mouseClick(grid->canvas(), Qt::LeftButton, {}, grid->cardRect(2).center().toPoint());
    QCOMPARE(view->mode(), CalendarMode::month);
    QCOMPARE(view->title(), u"Mars 2027"_s);
    QCOMPARE(settings->text(calendarModeKey), u"month"_s);
}

// The view exists before the post does. Each processPendingChanges must move the chip: first it
// appears on the 22nd, then moves to the 23rd, then disappears once the post is a proposal.
void tst_CalendarView::storeChangesReachTheGrid()
{
    auto view = makeView();
    MonthGrid *grid = view->monthGrid();
    const int cell = grid->cellOfDay(at(2027, 3, 22));
    Post *post = addPost(u"Nouveau"_s, at(2027, 3, 22, 9));
    QCOMPARE(grid->postsOfCell(cell).size(), 1);
    post->setScheduledAt(at(2027, 3, 23, 9));
    context->processPendingChanges();
    QCOMPARE(grid->postsOfCell(cell).size(), 0);
    QCOMPARE(grid->postsOfCell(grid->cellOfDay(at(2027, 3, 23))).size(), 1);
    post->setIsProposal(true);
    context->processPendingChanges();
    QCOMPARE(grid->postsOfCell(grid->cellOfDay(at(2027, 3, 23))).size(), 0);
}

VESKO_GUI_TEST_MAIN(tst_CalendarView)
#include "tst_CalendarView.moc"
