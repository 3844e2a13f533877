// The occasion calendar: movable dates against known years, each market's table, and the window of
// upcoming occasions across a year end, in Europe/Paris.
#include "ParisCalendar.h"
#include "assistant/Occasion.h"
#include "support/TestMain.h"

#include <QTest>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Noon in Europe/Paris on the given day, the time every occasion is expected at.
QDateTime noon(int y, int m, int d)
{
    return QDateTime(QDate(y, m, d), QTime(12, 0), kParis);
}

// A moment in Europe/Paris, used as the start of the upcoming windows.
QDateTime at(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), kParis);
}

// Ids in result order, so comparisons check the order as well as the membership.
QStringList ids(const QList<Occasion> &occasions)
{
    QStringList out;
    for (const Occasion &o : occasions)
        out << o.id;
    return out;
}

// The first occasion with that id, or nullopt when the table has none.
std::optional<Occasion> find(const QList<Occasion> &occasions, const QString &id)
{
    for (const Occasion &o : occasions) {
        if (o.id == id)
            return o;
    }
    return std::nullopt;
}

} // namespace

class tst_Occasion : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void movableDates_data();
    void movableDates();
    void sameResultsWhateverTheUserCalendar();
    void tableSizeByCode_data();
    void tableSizeByCode();
    void marketRows_data();
    void marketRows();
    void franceTableOrder();
    void everyOccasionAtNoonWithItsYear();
    void upcomingWindow_data();
    void upcomingWindow();
    void neverBeyondNextYear();
};

void tst_Occasion::movableDates_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("expected");
    // 1818 and 2285 fall on 22 March, the earliest possible Gregorian Easter, and 2038 falls on 25
    // April, the latest, so both ends of the range are checked.
    const QList<std::pair<int, QDate>> easter{
        {1818, {1818, 3, 22}}, {2000, {2000, 4, 23}}, {2019, {2019, 4, 21}}, {2024, {2024, 3, 31}},
        {2025, {2025, 4, 20}}, {2026, {2026, 4, 5}},  {2027, {2027, 3, 28}}, {2028, {2028, 4, 16}},
        {2029, {2029, 4, 1}},  {2038, {2038, 4, 25}}, {2285, {2285, 3, 22}},
    };
    for (const auto &[year, date] : easter)
        QTest::addRow("easter %d", year) << u"easter"_s << year << date;
    // Black Friday is the day after the fourth Thursday of November: in 2025 that Thursday is the
    // 27th, which gives the 28th.
    const QList<std::pair<int, QDate>> blackFriday{
        {2020, {2020, 11, 27}}, {2023, {2023, 11, 24}}, {2024, {2024, 11, 29}},
        {2025, {2025, 11, 28}}, {2026, {2026, 11, 27}}, {2030, {2030, 11, 29}},
    };
    for (const auto &[year, date] : blackFriday)
        QTest::addRow("black friday %d", year) << u"blackFriday"_s << year << date;
    // Pentecost on the last Sunday of May moves the day to the first Sunday of June.
    const QList<std::pair<int, QDate>> mothers{
        {2012, {2012, 6, 3}},  {2023, {2023, 6, 4}},  {2024, {2024, 5, 26}}, {2025, {2025, 5, 25}},
        {2026, {2026, 5, 31}}, {2027, {2027, 5, 30}}, {2028, {2028, 5, 28}}, {2034, {2034, 6, 4}},
    };
    // In 2012 Easter was 8 April, so Pentecost was 27 May, the last Sunday of May, and the day
    // moves to 3 June; in 2026 Pentecost is 24 May and the last Sunday is the 31st, so the day
    // stays.
    for (const auto &[year, date] : mothers)
        QTest::addRow("mothers day %d", year) << u"mothers"_s << year << date;
}

void tst_Occasion::movableDates()
{
    QFETCH(QString, rule);
    QFETCH(int, year);
    QFETCH(QDate, expected);
    // Each rule is computed on a Gregorian context for Europe/Paris and is expected at noon there.
    const CalendarContext gregorian = OccasionDates::gregorianCalendar(paris());
    std::optional<QDateTime> date;
    if (rule == u"easter")
        date = OccasionDates::easterSunday(year, gregorian);
    else if (rule == u"blackFriday")
        date = OccasionDates::blackFriday(year, gregorian);
    else
        date = OccasionDates::frenchMothersDay(year, gregorian);
    // A missing date fails the row before the dereference.
    QVERIFY(date);
    QCOMPARE(*date, noon(expected.year(), expected.month(), expected.day()));
}

void tst_Occasion::sameResultsWhateverTheUserCalendar()
{
    // A user on the Buddhist or Hebrew calendar still gets Gregorian years and months.
    const QDateTime from = at(2025, 3, 1, 9, 0);
    // 400 days from 1 March 2025 reach into 2026, so the tables of both years are compared.
    const QList<Occasion> expected = Occasion::upcoming(u"FR"_s, from, 400, paris());
    QVERIFY(!expected.isEmpty());
    for (const QString &locale : {u"th_TH@calendar=buddhist"_s, u"he_IL@calendar=hebrew"_s}) {
        // Same time zone; only the calendar of the locale differs.
        const CalendarContext other(u"Europe/Paris"_s, locale);
        QCOMPARE(Occasion::upcoming(u"FR"_s, from, 400, other), expected);
        QCOMPARE(Occasion::occasions(u"FR"_s, 2026, other), Occasion::occasions(u"FR"_s, 2026, paris()));
    }
}

void tst_Occasion::tableSizeByCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("mothersDayName");
    // Every code yields the same first twelve rows, from new-year at index 0 to halloween at index
    // 11; index 12 is the mother's day row, named for the market.
    QTest::newRow("FR") << u"FR"_s << 18 << u"Fête des mères"_s;
    // A lower-case code is matched after upper-casing.
    QTest::newRow("fr is upper-cased") << u"fr"_s << 18 << u"Fête des mères"_s;
    QTest::newRow("BE") << u"BE"_s << 17 << u"Fête des mères"_s;
    QTest::newRow("CA") << u"CA"_s << 16 << u"Fête des mères"_s;
    QTest::newRow("US") << u"US"_s << 16 << u"Mother's Day"_s;
    QTest::newRow("CH") << u"CH"_s << 14 << u"Fête des mères"_s;
    QTest::newRow("LU") << u"LU"_s << 14 << u"Fête des mères"_s;
    // GB names the row Mothering Sunday and US names it Mother's Day; the other markets keep the
    // French name.
    QTest::newRow("GB") << u"GB"_s << 14 << u"Mothering Sunday"_s;
    // Any code other than the seven with their own tables here falls back to the thirteen-row
    // table, including UK, a three-letter code, a leading space and an empty string.
    QTest::newRow("UK is any other code") << u"UK"_s << 13 << u"Fête des mères"_s;
    QTest::newRow("DE") << u"DE"_s << 13 << u"Fête des mères"_s;
    QTest::newRow("FRA") << u"FRA"_s << 13 << u"Fête des mères"_s;
    QTest::newRow("space before FR") << u" FR"_s << 13 << u"Fête des mères"_s;
    QTest::newRow("empty") << QString() << 13 << u"Fête des mères"_s;
}

void tst_Occasion::tableSizeByCode()
{
    QFETCH(QString, code);
    QFETCH(int, rows);
    QFETCH(QString, mothersDayName);
    const QList<Occasion> table = Occasion::occasions(code, 2025, paris());
    QCOMPARE(table.size(), rows);
    QCOMPARE(table.at(0).id, u"new-year-2025"_s);
    QCOMPARE(table.at(11).id, u"halloween-2025"_s);
    QCOMPARE(table.at(12).name, mothersDayName);
}

void tst_Occasion::marketRows_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("symbol");
    // UTF-16 literals keep the accented names intact; each field becomes a QString when its row is
    // added.
    struct Row {
        const char *tag;
        const char16_t *code;
        int year;
        const char16_t *id;
        const char16_t *name;
        QDate date;
        const char16_t *symbol;
    };
    // The dates follow each market's rule: second Monday of October for CA Thanksgiving, fourth
    // Thursday of November for US, three weeks before Easter for Mothering Sunday (30 March 2025,
    // 7 March 2027), third Sunday of June for father's day in FR, CA and GB, second Sunday of June
    // and of May for BE, second Sunday of May for other markets.
    const Row rows[] = {
        {"CA thanksgiving", u"CA", 2025, u"thanksgiving-2025", u"Action de grâce", {2025, 10, 13}, u"leaf.fill"},
        {"US thanksgiving", u"US", 2025, u"thanksgiving-2025", u"Thanksgiving", {2025, 11, 27}, u"leaf.fill"},
        {"US cyber monday", u"US", 2025, u"cyber-monday-2025", u"Cyber Monday", {2025, 12, 1}, u"cart.fill"},
        {"CA father's day", u"CA", 2025, u"fathers-day-2025", u"Fête des pères", {2025, 6, 15}, u"gift.fill"},
        {"GB mothering sunday 2025",
         u"GB",
         2025,
         u"mothering-sunday-2025",
         u"Mothering Sunday",
         {2025, 3, 30},
         u"heart.circle.fill"},
        {"GB mothering sunday 2027",
         u"GB",
         2027,
         u"mothering-sunday-2027",
         u"Mothering Sunday",
         {2027, 3, 7},
         u"heart.circle.fill"},
        {"GB father's day", u"GB", 2025, u"fathers-day-2025", u"Father's Day", {2025, 6, 15}, u"gift.fill"},
        {"FR summer sales", u"FR", 2025, u"summer-sales-2025", u"Soldes d'été", {2025, 6, 25}, u"percent"},
        {"FR winter sales", u"FR", 2025, u"winter-sales-2025", u"Soldes d'hiver", {2025, 1, 8}, u"percent"},
        {"FR father's day", u"FR", 2025, u"fathers-day-2025", u"Fête des pères", {2025, 6, 15}, u"gift.fill"},
        {"FR mother's day", u"FR", 2025, u"mothers-day-2025", u"Fête des mères", {2025, 5, 25}, u"heart.circle.fill"},
        {"FR mother's day after Pentecost",
         u"FR",
         2023,
         u"mothers-day-2023",
         u"Fête des mères",
         {2023, 6, 4},
         u"heart.circle.fill"},
        {"FR bastille", u"FR", 2025, u"bastille-2025", u"Fête nationale", {2025, 7, 14}, u"flag.fill"},
        {"BE father's day", u"BE", 2025, u"fathers-day-2025", u"Fête des pères", {2025, 6, 8}, u"gift.fill"},
        {"BE mother's day", u"BE", 2025, u"mothers-day-2025", u"Fête des mères", {2025, 5, 11}, u"heart.circle.fill"},
        {"BE saint-nicolas", u"BE", 2025, u"saint-nicolas-2025", u"Saint-Nicolas", {2025, 12, 6}, u"gift.fill"},
        {"CH national day", u"CH", 2026, u"national-day-2026", u"Fête nationale suisse", {2026, 8, 1}, u"flag.fill"},
        {"LU national day",
         u"LU",
         2026,
         u"national-day-2026",
         u"Fête nationale luxembourgeoise",
         {2026, 6, 23},
         u"flag.fill"},
        {"other market mother's day",
         u"DE",
         2026,
         u"mothers-day-2026",
         u"Fête des mères",
         {2026, 5, 10},
         u"heart.circle.fill"},
        {"common easter", u"DE", 2026, u"easter-2026", u"Pâques", {2026, 4, 5}, u"gift.fill"},
        {"common new year's eve",
         u"CH",
         2026,
         u"new-years-eve-2026",
         u"Réveillon du Nouvel An",
         {2026, 12, 31},
         u"party.popper.fill"},
    };
    for (const Row &r : rows) {
        QTest::newRow(r.tag) << QString::fromUtf16(r.code) << r.year << QString::fromUtf16(r.id)
                             << QString::fromUtf16(r.name) << r.date << QString::fromUtf16(r.symbol);
    }
}

void tst_Occasion::marketRows()
{
    QFETCH(QString, code);
    QFETCH(int, year);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QDate, date);
    QFETCH(QString, symbol);
    // Looks up the id in the market's table for that year; a missing id fails with the id as the
    // message.
    const std::optional<Occasion> occasion = find(Occasion::occasions(code, year, paris()), id);
    QVERIFY2(occasion, qPrintable(id));
    QCOMPARE(occasion->name, name);
    QCOMPARE(occasion->date, noon(date.year(), date.month(), date.day()));
    QCOMPARE(occasion->symbol, symbol);
    // Every occasion must carry a non-empty hint.
    QVERIFY(!occasion->hint.isEmpty());
}

void tst_Occasion::franceTableOrder()
{
    // The twelve common rows come in table order, not date order (back-to-school and halloween
    // come after new year's eve), followed by the six France rows from mother's day on.
    const QStringList expected{
        u"new-year-2026"_s,    u"valentine-2026"_s,     u"womens-day-2026"_s,     u"spring-2026"_s,
        u"april-fools-2026"_s, u"easter-2026"_s,        u"summer-2026"_s,         u"black-friday-2026"_s,
        u"christmas-2026"_s,   u"new-years-eve-2026"_s, u"back-to-school-2026"_s, u"halloween-2026"_s,
        u"mothers-day-2026"_s, u"fathers-day-2026"_s,   u"summer-sales-2026"_s,   u"winter-sales-2026"_s,
        u"music-day-2026"_s,   u"bastille-2026"_s,
    };
    const QList<Occasion> table = Occasion::occasions(u"FR"_s, 2026, paris());
    QCOMPARE(ids(table), expected);
    // Easter sits at index 5 in this order.
    const Occasion &easter = table.at(5);
    QCOMPARE(easter.hint, u"chasse aux œufs, offres du week-end de Pâques"_s);
    QCOMPARE(table.at(2).name, u"Journée internationale des droits des femmes"_s);
}

void tst_Occasion::everyOccasionAtNoonWithItsYear()
{
    // Noon local time also on the days the clocks change (29 March and 25 October 2026 are no occasions,
    // but 27 March 2039 is near; every row is checked in both halves of the year).
    for (const QString &code : {u"FR"_s, u"BE"_s, u"CH"_s, u"CA"_s, u"US"_s, u"LU"_s, u"GB"_s, u"XX"_s}) {
        for (int year : {2024, 2025, 2039}) {
            for (const Occasion &o : Occasion::occasions(code, year, paris())) {
                // Both the time and the year are read after converting to Europe/Paris, and every
                // id must end with -<year>.
                QCOMPARE(o.date.toTimeZone(kParis).time(), QTime(12, 0));
                QCOMPARE(o.date.toTimeZone(kParis).date().year(), year);
                QVERIFY2(o.id.endsWith(u'-' + QString::number(year)), qPrintable(o.id));
            }
        }
    }
}

void tst_Occasion::upcomingWindow_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("expected");
    // From 15 December at 10:00, 45 days end on 29 January: Christmas and New Year's Eve 2025,
    // then rows from the 2026 table; Valentine's Day on 14 February is left out.
    QTest::newRow("across the year end, next year's table")
        << u"FR"_s << at(2025, 12, 15, 10, 0) << 45
        << QStringList{u"christmas-2025"_s, u"new-years-eve-2025"_s, u"new-year-2026"_s, u"winter-sales-2026"_s};
    // 75 days from 10 December reach 23 February, so Valentine's Day is included.
    QTest::newRow("the planning prompt's 75 days across the year end")
        << u"FR"_s << at(2025, 12, 10, 17, 20) << 75
        << QStringList{u"christmas-2025"_s, u"new-years-eve-2025"_s, u"new-year-2026"_s, u"winter-sales-2026"_s,
                       u"valentine-2026"_s};
    // With zero days the window ends at its start, so that day's noon is included only when the
    // start is noon itself: the end is inclusive.
    QTest::newRow("days 0 before noon") << u"FR"_s << at(2025, 12, 25, 11, 59) << 0 << QStringList{};
    QTest::newRow("days 0 at noon") << u"FR"_s << at(2025, 12, 25, 12, 0) << 0 << QStringList{u"christmas-2025"_s};
    // A start at midnight still includes that day's noon occasion.
    QTest::newRow("today's occasion from midnight")
        << u"FR"_s << at(2025, 12, 25, 0, 0) << 1 << QStringList{u"christmas-2025"_s};
    // From 20 December at noon, five days end exactly at Christmas noon, which is included; a
    // start at 11:00 ends at 11:00, so the next row expects nothing.
    QTest::newRow("last day included from noon")
        << u"FR"_s << at(2025, 12, 20, 12, 0) << 5 << QStringList{u"christmas-2025"_s};
    QTest::newRow("last day left out before noon") << u"FR"_s << at(2025, 12, 20, 11, 0) << 5 << QStringList{};
    // A negative count yields nothing.
    QTest::newRow("negative days") << u"FR"_s << at(2025, 12, 20, 12, 0) << -3 << QStringList{};
    // The two 21 June occasions keep table order: the common summer row comes before the France
    // music day.
    QTest::newRow("same day: common row first")
        << u"FR"_s << at(2025, 6, 21, 8, 0) << 1 << QStringList{u"summer-2025"_s, u"music-day-2025"_s};
    // In 2029 Easter falls on 1 April, the same day as April Fools, and the April Fools row comes
    // first as in the table.
    QTest::newRow("april fools before easter 2029")
        << u"GB"_s << at(2029, 3, 31, 8, 0) << 2 << QStringList{u"april-fools-2029"_s, u"easter-2029"_s};
    // Easter 2039 is on 10 April, so Mothering Sunday is on 20 March; the spring row is expected
    // before it.
    QTest::newRow("mothering sunday after spring 2039")
        << u"GB"_s << at(2039, 3, 19, 8, 0) << 2 << QStringList{u"spring-2039"_s, u"mothering-sunday-2039"_s};
    // Seven days of elapsed time would end at 11:00 on 31 October, after the clocks went back.
    QTest::newRow("window across the autumn clock change")
        << u"FR"_s << at(2026, 10, 24, 12, 0) << 7 << QStringList{u"halloween-2026"_s};
}

void tst_Occasion::upcomingWindow()
{
    QFETCH(QString, code);
    QFETCH(QDateTime, from);
    QFETCH(int, days);
    QFETCH(QStringList, expected);
    // Compares ids, so the order is checked as well as the set.
    QCOMPARE(ids(Occasion::upcoming(code, from, days, paris())), expected);
}

void tst_Occasion::neverBeyondNextYear()
{
    // 800 days from 1 March 2025 would reach into 2027, yet the result stops at the end of 2026.
    const QList<Occasion> result = Occasion::upcoming(u"FR"_s, at(2025, 3, 1, 9, 0), 800, paris());
    QCOMPARE(result.first().id, u"womens-day-2025"_s);
    QCOMPARE(result.last().id, u"new-years-eve-2026"_s);
    // Results are sorted by date, and ties are allowed.
    for (qsizetype i = 1; i < result.size(); ++i)
        QVERIFY(result.at(i - 1).date <= result.at(i).date);
    // Every 2025 row from 1 March on and the whole 2026 table.
    QCOMPARE(result.size(), 15 + 18);
}

VESKO_TEST_MAIN(tst_Occasion)
#include "tst_Occasion.moc"
