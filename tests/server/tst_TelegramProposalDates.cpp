// The dates of the bot's proposals: a wall-clock time the AI gives without offset is read in the user's zone, and
// one that falls in the hour skipped when the clocks go forward moves forward by the gap instead of losing its
// date. The same results whatever zone the server itself runs in. A stored zone id is looked up only when it is
// shaped like one: any other is read as UTC, never opened as a file.
#include "server/telegram/TelegramAI.h"
#include "support/ScopedTimeZone.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

class tst_TelegramProposalDates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wallClockTimesFollowTheUsersZone_data();
    void wallClockTimesFollowTheUsersZone();
    void onlyZoneShapedIdsAreLookedUp_data();
    void onlyZoneShapedIdsAreLookedUp();
};

// Each row is a user zone, a time the AI gives and the expected stored UTC string; in Paris 02:30
// on the day the clocks go forward does not exist, so it moves forward by the one-hour gap to
// 03:30 at +02:00, stored as 01:30Z.
void tst_TelegramProposalDates::wallClockTimesFollowTheUsersZone_data()
{
    QTest::addColumn<QString>("serverZone");
    QTest::addColumn<QString>("userZone");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored"); // empty: no date
    // Lord Howe's gap is half an hour: 02:10 becomes 02:40 at +11:00, that is 15:40Z the day
    // before, while 02:30 already lies after the gap.
    const struct {
        const char *name;
        const char *zone;
        const char *given;
        const char *stored;
    } rows[] = {
        {"Paris, before the gap", "Europe/Paris", "2031-03-30T01:59:00", "2031-03-30T00:59:00Z"},
        {"Paris, the gap's start", "Europe/Paris", "2031-03-30T02:00:00", "2031-03-30T01:00:00Z"},
        {"Paris, in the gap", "Europe/Paris", "2031-03-30T02:30:00", "2031-03-30T01:30:00Z"},
        {"Paris, after the gap", "Europe/Paris", "2031-03-30T03:00:00", "2031-03-30T01:00:00Z"},
        {"Paris, a summer evening", "Europe/Paris", "2031-03-06T18:00:00", "2031-03-06T17:00:00Z"},
        {"New York, in the gap", "America/New_York", "2031-03-09T02:15:00", "2031-03-09T07:15:00Z"},
        {"Sydney, in the gap", "Australia/Sydney", "2031-10-05T02:45:00", "2031-10-04T16:45:00Z"},
        {"Lord Howe, in its half-hour gap", "Australia/Lord_Howe", "2031-10-05T02:10:00", "2031-10-04T15:40:00Z"},
        {"Lord Howe, after its gap", "Australia/Lord_Howe", "2031-10-05T02:30:00", "2031-10-04T15:30:00Z"},
        {"UTC", "Etc/UTC", "2031-03-30T02:30:00", "2031-03-30T02:30:00Z"},
        {"an offset given", "Europe/Paris", "2031-03-30T02:30:00+01:00", "2031-03-30T01:30:00Z"},
        {"no zone known: UTC", "", "2031-03-30T02:30:00", "2031-03-30T02:30:00Z"},
        {"no date", "Europe/Paris", "", ""},
    };
    // Every row runs under three server zones, so an expected value that held in only one of them
    // fails in the others.
    for (const char *serverZone : {"Europe/Paris", "Etc/UTC", "America/Sao_Paulo"}) {
        for (const auto &row : rows)
            QTest::addRow("%s, server in %s", row.name, serverZone)
                << QString::fromLatin1(serverZone) << QString::fromLatin1(row.zone) << QString::fromLatin1(row.given)
                << QString::fromLatin1(row.stored);
    }
}

void tst_TelegramProposalDates::wallClockTimesFollowTheUsersZone()
{
    QFETCH(QString, serverZone);
    QFETCH(QString, userZone);
    QFETCH(QString, given);
    QFETCH(QString, stored);
    // Held until the function returns, so the whole read below runs with the row's server zone in
    // force.
    const ScopedTimeZone inZone(serverZone.toUtf8());

    // The proposal names project p1, which is listed here, so readAnswer has a project for it to
    // match.
    const QJsonArray projects{QJsonObject{{u"id"_s, u"p1"_s}, {u"name"_s, u"Nova"_s}}};
    const QJsonObject answer{{u"reply"_s, u"Voici."_s},
                             {u"proposals"_s, QJsonArray{QJsonObject{{u"projectId"_s, u"p1"_s},
                                                                     {u"title"_s, u"Soirée"_s},
                                                                     {u"scheduledAt"_s, given},
                                                                     {u"platforms"_s, QJsonArray{u"facebook"_s}}}}}};
    // The answer goes in as JSON text, the same form the AI provider's reply takes; the user's
    // zone comes through userZone, so an empty id is read as UTC, as the row says.
    const TelegramAIAnswer read = TelegramAI::readAnswer(QString::fromUtf8(QJsonDocument(answer).toJson()), projects, 3,
                                                         TelegramAI::userZone(userZone));
    // Even the row with no date must keep its one proposal; only its stored date is empty.
    QCOMPARE(read.proposals.size(), 1);
    QCOMPARE(read.proposals.first().scheduledAt, stored);
}

// Only ids made of plain zone-name parts are read; anything with dot segments, doubled or trailing
// slashes, a leading slash, a newline, or no match in the zone database falls back to UTC.
void tst_TelegramProposalDates::onlyZoneShapedIdsAreLookedUp_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("read"); // the zone's id once read
    const struct {
        const char *id;
        const char *read;
    } rows[] = {
        {"Europe/Paris", "Europe/Paris"},
        {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
        {"Etc/GMT+5", "Etc/GMT+5"},
        {"US/Eastern", "US/Eastern"},
        {"America/Port-au-Prince", "America/Port-au-Prince"},
        {"UTC+01:00", "UTC+01:00"},
        {"Mars/Olympus_Mons", "UTC"},
        {"../../../../etc/localtime", "UTC"},
        {"Europe/../Europe/Paris", "UTC"},
        {"/usr/share/zoneinfo/Europe/Paris", "UTC"},
        {"Europe//Paris", "UTC"},
        {"./Europe/Paris", "UTC"},
        {"Europe/Paris/", "UTC"},
        {"Europe/Paris\n", "UTC"},
        {"UTC+01:00/../../x", "UTC"},
        {"", "UTC"},
    };
    // QTest rows are named by their id, and the empty id is given a readable name.
    for (const auto &row : rows)
        QTest::newRow(*row.id ? row.id : "(empty)") << QString::fromUtf8(row.id) << QString::fromUtf8(row.read);
}

void tst_TelegramProposalDates::onlyZoneShapedIdsAreLookedUp()
{
    QFETCH(QString, id);
    QFETCH(QString, read);
    QCOMPARE(QString::fromUtf8(TelegramAI::userZone(id).id()), read);
    // isKnownZoneId must agree with userZone: true exactly when the id was not read as UTC.
    QCOMPARE(TelegramAI::isKnownZoneId(id), read != u"UTC"_s);
}

VESKO_TEST_MAIN(tst_TelegramProposalDates)
#include "tst_TelegramProposalDates.moc"
