// The record of what this computer knows of each copy on the backend, and in which order: a state pull speaks only for
// the copies nothing happened to since it left, an answer is older than any decision made after its request left,
// a withdrawal's 2xx proves a copy gone only once every request that may have brought it back had a definite answer,
// a pull of another user's backend says nothing of the copies held for the first one, and a put-back whose answer was
// lost is kept on disk until a pull settles it.
//
// Each row plays a story on one copy, step by step, then reads what the record says. Steps:
//   pull / pull-answer(listed|settled|unlisted)  a state pull leaves / its answer comes back
//   pull-answer-elsewhere                        the answer of a pull of another user's backend, the copy not its own
//   restore / restore-answered / restore-lost    a request that may put the copy back, and its definite or lost answer
//   withdraw / withdraw-answered / withdraw-lost a withdrawal and its answer, or none
//   decide / decide-all / fate:X                 a decision about the copy, about all, or what the posts now say of it
//   restart                                      the record made anew over the same settings
#include "model/Settings.h"
#include "publishing/cloud/CloudCopies.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

const QString kCopy = u"copy-1"_s;

struct Story {
    explicit Story(Settings &settings)
        : copies(std::make_unique<CloudCopies>(settings))
        , settings(settings)
    {
    }

    void play(const QStringList &steps)
    {
        for (const QString &step : steps) {
            if (step == u"pull") {
                pulledAt = copies->beginPull();
            } else if (step.startsWith(u"pull-answer(")) {
                const QString what = step.mid(12).chopped(1);
                QSet<QString> listed;
                QSet<QString> settled;
                if (what != u"unlisted")
                    listed.insert(kCopy);
                if (what == u"settled")
                    settled.insert(kCopy);
                speaks = copies->pullSpeaksFor(kCopy, pulledAt);
                latest = copies->pullIsLatestFor(kCopy, pulledAt);
                copies->takePull(pulledAt, listed, settled, {kCopy}, {});
            } else if (step == u"pull-answer-elsewhere") {
                // Another user's backend, which does not list the copy this computer holds for the first one.
                copies->takePull(pulledAt, {}, {}, {}, {kCopy});
            } else if (step == u"restore") {
                requestAt = copies->beginRestore(kCopy);
            } else if (step == u"restore-new") {
                requestAt = copies->beginRestore(kCopy, true);
            } else if (step == u"restore-answered" || step == u"restore-lost") {
                copies->endRestore(kCopy, step == u"restore-answered");
            } else if (step == u"withdraw") {
                requestAt = copies->beginWithdrawal(kCopy);
            } else if (step == u"withdraw-answered" || step == u"withdraw-lost") {
                copies->endWithdrawal(kCopy, step == u"withdraw-answered", requestAt);
            } else if (step == u"decide") {
                copies->decide(kCopy);
            } else if (step == u"decide-all") {
                copies->decideAll();
            } else if (step.startsWith(u"fate:")) {
                copies->observeFate(kCopy, step.mid(5).toULongLong());
            } else if (step == u"put-back") {
                copies->recordPutBack(kCopy, SocialPlatform::linkedin);
            } else if (step == u"put-back-settled") {
                copies->forgetPutBack(kCopy, SocialPlatform::linkedin);
            } else if (step == u"restart") {
                copies = std::make_unique<CloudCopies>(settings);
            } else {
                QFAIL(qPrintable(u"unknown step "_s + step));
            }
        }
    }

    std::unique_ptr<CloudCopies> copies;
    Settings &settings;
    CloudCopies::Stamp pulledAt = 0;
    CloudCopies::Stamp requestAt = 0;
    bool speaks = false;
    bool latest = false;
};

// A story played on a record of its own, over settings of its own.
struct Played {
    explicit Played(const QStringList &steps)
        : settings(file.settings())
        , story(settings)
    {
        story.play(steps);
    }
    TemporarySettings file;
    Settings settings;
    Story story;
};

} // namespace

class tst_CloudCopies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pullsSpeakOnlyForWhatDidNotChange_data();
    void pullsSpeakOnlyForWhatDidNotChange();
    void aPullIsTheLatestWordOnlyWhenNothingHappenedSince_data();
    void aPullIsTheLatestWordOnlyWhenNothingHappenedSince();
    void answersAreOlderThanLaterDecisions_data();
    void answersAreOlderThanLaterDecisions();
    void withdrawalsAnsweredWaitForTheNextPull_data();
    void withdrawalsAnsweredWaitForTheNextPull();
    void twoxxProvesGoneOnlyWhenNothingMayHaveBroughtItBack_data();
    void twoxxProvesGoneOnlyWhenNothingMayHaveBroughtItBack();
    void aPullSaysNothingOfAnotherBackendsCopies_data();
    void aPullSaysNothingOfAnotherBackendsCopies();
    void putBacksWithALostAnswerOutliveARestart();
};

void tst_CloudCopies::pullsSpeakOnlyForWhatDidNotChange_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("speaks");
    QTest::addColumn<bool>("settled");
    const QString listedSettled = u"pull-answer(settled)"_s;
    QTest::newRow("nothing happened") << QStringList{u"pull"_s, listedSettled} << true << true;
    QTest::newRow("put back before the pull, answered")
        << QStringList{u"restore"_s, u"restore-answered"_s, u"pull"_s, listedSettled} << true << true;
    // The backend may have answered the GET before or after the put-back: what it listed is not about the copy now.
    QTest::newRow("put back while the GET was on its way, answered first")
        << QStringList{u"pull"_s, u"restore"_s, u"restore-answered"_s, listedSettled} << false << false;
    QTest::newRow("put back while the GET was on its way, answer late")
        << QStringList{u"pull"_s, u"restore"_s, listedSettled} << false << false;
    QTest::newRow("put back before the GET left, still on its way")
        << QStringList{u"restore"_s, u"pull"_s, listedSettled} << false << false;
    QTest::newRow("put back, its answer lost before the GET left")
        << QStringList{u"restore"_s, u"restore-lost"_s, u"pull"_s, listedSettled} << true << true;
    QTest::newRow("settled, then put back while a second GET was on its way")
        << QStringList{u"pull"_s, listedSettled, u"pull"_s, u"restore"_s, u"restore-answered"_s, listedSettled} << false
        << false;
    QTest::newRow("decided while the GET was on its way")
        << QStringList{u"pull"_s, u"decide"_s, listedSettled} << false << false;
    QTest::newRow("signed out while the GET was on its way")
        << QStringList{u"pull"_s, u"decide-all"_s, listedSettled} << false << false;
    // Before or after the withdrawal, what the backend listed is what it did: a withdrawal brings nothing back.
    QTest::newRow("withdrawn while the GET was on its way")
        << QStringList{u"pull"_s, u"withdraw"_s, u"withdraw-answered"_s, listedSettled} << true << true;
    QTest::newRow("a withdrawal on its way when the GET left")
        << QStringList{u"withdraw"_s, u"pull"_s, listedSettled} << true << true;
    QTest::newRow("first sight of its fate while the GET was on its way")
        << QStringList{u"pull"_s, u"fate:7"_s, listedSettled} << true << true;
    QTest::newRow("its fate changed while the GET was on its way")
        << QStringList{u"fate:7"_s, u"pull"_s, u"fate:8"_s, listedSettled} << false << false;
    QTest::newRow("the same fate seen again")
        << QStringList{u"fate:7"_s, u"pull"_s, u"fate:7"_s, listedSettled} << true << true;
    QTest::newRow("a put-back's answer lost: never settled until a pull settles it")
        << QStringList{u"put-back"_s, u"pull"_s, listedSettled} << true << false;
}

void tst_CloudCopies::pullsSpeakOnlyForWhatDidNotChange()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, speaks);
    QFETCH(bool, settled);
    Played played(steps);
    const Story &story = played.story;
    QCOMPARE(story.speaks, speaks);
    QCOMPARE(story.copies->isSettled(kCopy), settled);
}

void tst_CloudCopies::aPullIsTheLatestWordOnlyWhenNothingHappenedSince_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("latest");
    const QString listed = u"pull-answer(listed)"_s;
    QTest::newRow("nothing happened") << QStringList{u"pull"_s, listed} << true;
    // What it listed is no longer the copy as it is: a copy it lists waiting is not taken for one that came back.
    QTest::newRow("withdrawn while the GET was on its way")
        << QStringList{u"pull"_s, u"withdraw"_s, u"withdraw-answered"_s, listed} << false;
    QTest::newRow("a withdrawal on its way") << QStringList{u"withdraw"_s, u"pull"_s, listed} << false;
    QTest::newRow("withdrawn before the GET left")
        << QStringList{u"withdraw"_s, u"withdraw-answered"_s, u"pull"_s, listed} << true;
    QTest::newRow("put back while the GET was on its way")
        << QStringList{u"pull"_s, u"restore"_s, u"restore-answered"_s, listed} << false;
}

void tst_CloudCopies::aPullIsTheLatestWordOnlyWhenNothingHappenedSince()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, latest);
    Played played(steps);
    const Story &story = played.story;
    QCOMPARE(story.latest, latest);
}

void tst_CloudCopies::answersAreOlderThanLaterDecisions_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("decidedSince");
    QTest::newRow("nothing decided") << QStringList{u"fate:1"_s, u"restore"_s, u"restore-answered"_s} << false;
    QTest::newRow("taken back while it was on its way")
        << QStringList{u"fate:1"_s, u"restore"_s, u"fate:2"_s, u"restore-answered"_s} << true;
    QTest::newRow("taken back, answer never came") << QStringList{u"fate:1"_s, u"restore"_s, u"fate:2"_s} << true;
    QTest::newRow("decided before it left") << QStringList{u"fate:1"_s, u"fate:2"_s, u"restore"_s} << false;
    QTest::newRow("signed out while it was on its way") << QStringList{u"restore"_s, u"decide-all"_s} << true;
    QTest::newRow("a pull or another request is no decision")
        << QStringList{u"restore"_s, u"pull"_s, u"pull-answer(listed)"_s, u"withdraw"_s, u"withdraw-answered"_s}
        << false;
    QTest::newRow("only the posts' own writes (same fate)")
        << QStringList{u"fate:1"_s, u"restore"_s, u"fate:1"_s, u"fate:1"_s} << false;
}

void tst_CloudCopies::answersAreOlderThanLaterDecisions()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, decidedSince);
    Played played(steps);
    const Story &story = played.story;
    QCOMPARE(story.copies->decidedSince(kCopy, story.requestAt), decidedSince);
}

void tst_CloudCopies::withdrawalsAnsweredWaitForTheNextPull_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("beingSettled");
    QTest::newRow("on its way") << QStringList{u"withdraw"_s} << true;
    QTest::newRow("answered") << QStringList{u"withdraw"_s, u"withdraw-answered"_s} << true;
    QTest::newRow("never answered") << QStringList{u"withdraw"_s, u"withdraw-lost"_s} << false;
    QTest::newRow("answered, then a pull that left after it")
        << QStringList{u"withdraw"_s, u"withdraw-answered"_s, u"pull"_s, u"pull-answer(listed)"_s} << false;
    // The pull may have been answered before the withdrawal was carried out: it cannot tell.
    QTest::newRow("answered after the GET left")
        << QStringList{u"pull"_s, u"withdraw"_s, u"withdraw-answered"_s, u"pull-answer(listed)"_s} << true;
    QTest::newRow("answered twice") << QStringList{u"withdraw"_s, u"withdraw-answered"_s, u"withdraw-answered"_s}
                                    << true;
    // It answered what was decided before: the user's new decision is judged again.
    QTest::newRow("answered, then the user decided")
        << QStringList{u"fate:1"_s, u"withdraw"_s, u"withdraw-answered"_s, u"fate:2"_s} << false;
    // The answer came after the user's decision: it says what became of the copy asked about before it.
    QTest::newRow("the user decided while it was on its way")
        << QStringList{u"fate:1"_s, u"withdraw"_s, u"fate:2"_s, u"withdraw-answered"_s} << false;
    QTest::newRow("signed out while it was on its way")
        << QStringList{u"withdraw"_s, u"decide-all"_s, u"withdraw-answered"_s} << false;
    QTest::newRow("a put-back on its way") << QStringList{u"restore"_s} << true;
    QTest::newRow("a put-back answered") << QStringList{u"restore"_s, u"restore-answered"_s} << false;
    QTest::newRow("put back after an answered withdrawal")
        << QStringList{u"withdraw"_s, u"withdraw-answered"_s, u"restore"_s, u"restore-answered"_s} << false;
}

void tst_CloudCopies::withdrawalsAnsweredWaitForTheNextPull()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, beingSettled);
    Played played(steps);
    const Story &story = played.story;
    QCOMPARE(story.copies->isBeingSettled(kCopy), beingSettled);
    QCOMPARE(story.copies->onTheirWay().contains(kCopy),
             story.copies->isWithdrawing(kCopy) || story.copies->isRestoring(kCopy));
}

void tst_CloudCopies::twoxxProvesGoneOnlyWhenNothingMayHaveBroughtItBack_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("certain");
    QTest::newRow("never met (a copy of an earlier run)") << QStringList{} << false;
    QTest::newRow("met only through the user's edits") << QStringList{u"fate:3"_s, u"fate:4"_s} << false;
    QTest::newRow("a new copy, its push answered") << QStringList{u"restore-new"_s, u"restore-answered"_s} << true;
    QTest::newRow("a new copy, its push on its way") << QStringList{u"restore-new"_s} << false;
    QTest::newRow("a new copy, its push's answer lost") << QStringList{u"restore-new"_s, u"restore-lost"_s} << false;
    QTest::newRow("a pull spoke for it") << QStringList{u"pull"_s, u"pull-answer(unlisted)"_s} << true;
    QTest::newRow("a pull spoke for it, then a put-back answered")
        << QStringList{u"pull"_s, u"pull-answer(listed)"_s, u"restore"_s, u"restore-answered"_s} << true;
    QTest::newRow("a pull spoke for it, then a put-back lost")
        << QStringList{u"pull"_s, u"pull-answer(listed)"_s, u"restore"_s, u"restore-lost"_s} << false;
    QTest::newRow("lost, then a pull that left after it")
        << QStringList{u"restore-new"_s, u"restore-lost"_s, u"pull"_s, u"pull-answer(listed)"_s} << true;
    QTest::newRow("lost while the GET was on its way")
        << QStringList{u"restore-new"_s, u"pull"_s, u"restore-lost"_s, u"pull-answer(listed)"_s} << false;
    QTest::newRow("an id met before its first push is no new copy")
        << QStringList{u"fate:3"_s, u"restore-new"_s, u"restore-answered"_s} << false;
}

void tst_CloudCopies::twoxxProvesGoneOnlyWhenNothingMayHaveBroughtItBack()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, certain);
    Played played(steps);
    const Story &story = played.story;
    QCOMPARE(story.copies->isCreationCertain(kCopy), certain);
}

void tst_CloudCopies::aPullSaysNothingOfAnotherBackendsCopies_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<bool>("certain");
    QTest::addColumn<bool>("beingSettled");
    const QStringList ownPull{u"pull"_s, u"pull-answer(settled)"_s};
    const QStringList otherPull{u"pull"_s, u"pull-answer-elsewhere"_s};
    // Another user signed in meanwhile: that backend's list does not hold the copy, which the first one still settled.
    QTest::newRow("settled by its backend") << ownPull + otherPull << true << true << false;
    // The first backend may have taken the put-back: only its own pull can say.
    QTest::newRow("a put-back's answer lost")
        << ownPull + QStringList{u"restore"_s, u"restore-lost"_s} + otherPull << false << false << false;
    // Answered, not yet confirmed by a pull of its backend: not asked again meanwhile.
    QTest::newRow("a withdrawal answered")
        << QStringList{u"withdraw"_s, u"withdraw-answered"_s} + otherPull << false << false << true;
    QTest::newRow("a put-back's answer lost, then its own backend's pull")
        << ownPull + QStringList{u"restore"_s, u"restore-lost"_s} + otherPull + ownPull << true << true << false;
}

void tst_CloudCopies::aPullSaysNothingOfAnotherBackendsCopies()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, settled);
    QFETCH(bool, certain);
    QFETCH(bool, beingSettled);
    Played played(steps);
    const Story &story = played.story;
    QCOMPARE(story.copies->isSettled(kCopy), settled);
    QCOMPARE(story.copies->isCreationCertain(kCopy), certain);
    QCOMPARE(story.copies->isBeingSettled(kCopy), beingSettled);
}

void tst_CloudCopies::putBacksWithALostAnswerOutliveARestart()
{
    TemporarySettings file;
    Settings settings(file.settings());
    Story story(settings);
    story.play({u"put-back"_s, u"restart"_s});
    QCOMPARE(story.copies->putBacks(kCopy), QList<SocialPlatform>{SocialPlatform::linkedin});
    // Nothing is known for certain of it after the restart, and it is not settled until a pull says how it ended.
    QVERIFY(!story.copies->isCreationCertain(kCopy));
    story.play({u"pull"_s, u"pull-answer(settled)"_s});
    QVERIFY(!story.copies->isSettled(kCopy));
    story.play({u"put-back-settled"_s});
    QVERIFY(story.copies->isSettled(kCopy));
    story.play({u"restart"_s});
    QVERIFY(story.copies->allPutBacks().isEmpty());
    // A value nobody wrote holds nothing.
    settings.setValue(CloudCopies::putBacksKey, u"{not json"_s);
    story.play({u"restart"_s});
    QVERIFY(story.copies->allPutBacks().isEmpty());
}

VESKO_TEST_MAIN(tst_CloudCopies)
#include "tst_CloudCopies.moc"
