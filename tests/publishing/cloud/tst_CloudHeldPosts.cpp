// Why the held ledger holds each copy, which is what its posts say: a request that may have left it on the backend
// went unanswered, or the user asked for its withdrawal. The reason survives a restart, follows the latest of the two,
// goes with the entry, and is refused with it when the settings file refuses the entry; the ledger itself stays in the
// format an older build reads, and what an older build held, or forgot, reads as a sending.
//
// Each row plays steps on one copy, then reads the reason and whether the copy is held. Steps:
//   hold / hold-sending / hold-withdrawal   held with no reason (kept, or a sending when new), or with this one
//   forget                                  forgotten
//   older-ledger / older-forgot             the ledger as an older build leaves it: the copy held (no reason
//                                           written), or forgotten with the reason this build wrote left behind
//   blocked-hold-withdrawal                 a withdrawal asked while the settings file refuses every write
//   restart                                 the ledger made anew over the file as it is on disk
#include "model/Settings.h"
#include "model/store/StoreError.h"
#include "publishing/cloud/CloudHeldPosts.h"
#include "support/TemporarySettings.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

const QString kHeldCopy = u"copy-1"_s;
const QString kHeldFor = u"user-1"_s;

} // namespace

class tst_CloudHeldPosts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reasonIsKeptWithTheEntry_data();
    void reasonIsKeptWithTheEntry();
};

void tst_CloudHeldPosts::reasonIsKeptWithTheEntry_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("withdrawal");
    QTest::newRow("pushed") << QStringList{u"hold-sending"_s, u"restart"_s} << true << false;
    QTest::newRow("new, no reason given") << QStringList{u"hold"_s, u"restart"_s} << true << false;
    QTest::newRow("withdrawal asked") << QStringList{u"hold-withdrawal"_s, u"restart"_s} << true << true;
    QTest::newRow("withdrawal asked, held again with no reason")
        << QStringList{u"hold-withdrawal"_s, u"hold"_s, u"restart"_s} << true << true;
    QTest::newRow("withdrawal asked, pushed again")
        << QStringList{u"hold-withdrawal"_s, u"hold-sending"_s, u"restart"_s} << true << false;
    QTest::newRow("pushed, withdrawal asked")
        << QStringList{u"hold-sending"_s, u"hold-withdrawal"_s, u"restart"_s} << true << true;
    QTest::newRow("withdrawal asked, forgotten")
        << QStringList{u"hold-withdrawal"_s, u"forget"_s, u"restart"_s} << false << false;
    QTest::newRow("withdrawal asked, forgotten, held again")
        << QStringList{u"hold-withdrawal"_s, u"forget"_s, u"restart"_s, u"hold"_s, u"restart"_s} << true << false;
    QTest::newRow("held by an older build") << QStringList{u"older-ledger"_s, u"restart"_s} << true << false;
    QTest::newRow("withdrawal asked, forgotten by an older build")
        << QStringList{u"hold-withdrawal"_s, u"older-forgot"_s, u"restart"_s} << false << false;
    QTest::newRow("withdrawal asked, forgotten by an older build, held again")
        << QStringList{u"hold-withdrawal"_s, u"older-forgot"_s, u"restart"_s, u"hold"_s, u"restart"_s} << true << false;
    QTest::newRow("the file refuses the entry")
        << QStringList{u"blocked-hold-withdrawal"_s, u"restart"_s} << false << false;
    QTest::newRow("pushed, withdrawal asked while the file refuses writes")
        << QStringList{u"hold-sending"_s, u"blocked-hold-withdrawal"_s, u"restart"_s} << true << true;
}

void tst_CloudHeldPosts::reasonIsKeptWithTheEntry()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, held);
    QFETCH(bool, withdrawal);
    TemporarySettings file;
    auto settings = std::make_unique<Settings>(file.settings());
    auto ledger = std::make_unique<CloudHeldPosts>(*settings);
    // What an older build leaves: the ledger alone, and the reasons as this build last wrote them.
    const auto olderLedger = [&](const QString &text) {
        ledger.reset();
        settings->setValue(CloudHeldPosts::settingsKey, text);
        settings->sync();
    };
    for (const QString &step : std::as_const(steps)) {
        if (step == u"hold") {
            ledger->hold(kHeldCopy, kHeldFor);
        } else if (step == u"hold-sending") {
            ledger->hold(kHeldCopy, kHeldFor, CloudHeldPosts::Reason::sending);
        } else if (step == u"hold-withdrawal") {
            ledger->hold(kHeldCopy, kHeldFor, CloudHeldPosts::Reason::withdrawal);
        } else if (step == u"forget") {
            ledger->forget(kHeldCopy);
        } else if (step == u"older-ledger") {
            olderLedger(u"{\"%1\":\"%2\"}"_s.arg(kHeldCopy, kHeldFor));
        } else if (step == u"older-forgot") {
            olderLedger(u"{}"_s);
        } else if (step == u"blocked-hold-withdrawal") {
            const bool wasHeld = ledger->holder(kHeldCopy).has_value();
            file.blockWrites();
            bool refused = false;
            try {
                ledger->hold(kHeldCopy, kHeldFor, CloudHeldPosts::Reason::withdrawal);
            } catch (const StoreError &) {
                refused = true;
            }
            file.allowWrites();
            // A new entry is refused with its reason; a reason alone waits for the next write of the file.
            QCOMPARE(refused, !wasHeld);
            QCOMPARE(ledger->reason(kHeldCopy) == CloudHeldPosts::Reason::withdrawal, wasHeld);
        } else if (step == u"restart") {
            ledger.reset();
            settings->sync();
            // Read again from the file, as the next start reads it.
            settings.reset();
            QSettings reread(file.fileName(), QSettings::IniFormat);
            Settings fresh(reread);
            const CloudHeldPosts again(fresh);
            settings = std::make_unique<Settings>(file.settings());
            ledger = std::make_unique<CloudHeldPosts>(*settings);
            QCOMPARE(again.holder(kHeldCopy), ledger->holder(kHeldCopy));
            QCOMPARE(again.reason(kHeldCopy), ledger->reason(kHeldCopy));
        } else {
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
    }
    QCOMPARE(ledger->holder(kHeldCopy).has_value(), held);
    QCOMPARE(ledger->reason(kHeldCopy) == CloudHeldPosts::Reason::withdrawal, withdrawal);
    // The ledger stays what an older build reads: an object from cloud id to user id, and nothing else.
    ledger.reset();
    const QJsonObject stored = QJsonDocument::fromJson(settings->text(CloudHeldPosts::settingsKey).toUtf8()).object();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        QCOMPARE(it.value().toString(), kHeldFor);
    QCOMPARE(stored.contains(kHeldCopy), held);
}

VESKO_TEST_MAIN(tst_CloudHeldPosts)
#include "tst_CloudHeldPosts.moc"
