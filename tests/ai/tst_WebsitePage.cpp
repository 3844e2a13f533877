/*
 * Checks WebsitePage's static helpers, which turn what a loaded page reports into a
 * WebsiteSnapshot: reading a CSS colour, completing an address someone typed, choosing scroll
 * positions for captures, and building the snapshot from a page's JSON object. The colour rows
 * compare hexColor with normalizeHexColor, which reads the same text quite differently. The
 * snapshot tests pass hand-made objects, some oversized or wrongly typed, to show that each list
 * and text is cut to WebsitePage's limits and that a field of the wrong type counts as absent. No
 * browser runs: each slot calls the helpers on fixed data.
 */
#include "ai/WebsitePage.h"
#include "model/HexColor.h"

#include "support/TestMain.h"
#include <QJsonArray>
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

class tst_WebsitePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void colours_data();
    void colours();
    void normalizedURL_data();
    void normalizedURL();
    void scrollPositions_data();
    void scrollPositions();
    void snapshotFromPageData();
    void hostilePageTextsAreCapped();
    void wrongTypesCountAsMissing();
};

void tst_WebsitePage::colours_data()
{
    // hexColor reads a CSS colour from a page; normalizeHexColor reads whatever a model or a user wrote.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("css");        // hexColor; "-" for nothing
    QTest::addColumn<QString>("normalized"); // normalizeHexColor

    // hexColor doubles each digit of a three-digit form (0af gives 00AAFF), while
    // normalizeHexColor returns 000000 for it.
    QTest::newRow("#FFF") << u"#FFF"_s << u"FFFFFF"_s << u"000000"_s;
    QTest::newRow("#0af") << u"#0af"_s << u"00AAFF"_s << u"000000"_s;
    QTest::newRow("#12345") << u"#12345"_s << u"-"_s << u"000000"_s;
    QTest::newRow("#ff7a59") << u"#ff7a59"_s << u"FF7A59"_s << u"FF7A59"_s;
    QTest::newRow("#ff7a59cc alpha ignored") << u"#ff7a59cc"_s << u"FF7A59"_s << u"FF7A59"_s;
    QTest::newRow("spaces around, upper case") << u"  #FF7A59\t"_s << u"FF7A59"_s << u"FF7A59"_s;
    // The normalized column fits keeping the first six hexadecimal digits in their order and
    // giving 000000 when fewer than six appear: rgb(255, 122, 89) yields b,2,5,5,1,2, so B25512.
    QTest::newRow("rgb") << u"rgb(255, 122, 89)"_s << u"FF7A59"_s << u"B25512"_s;
    // hexColor drops a colour whose alpha is below one half and keeps it at 0.5 and above,
    // ignoring the alpha in the result.
    QTest::newRow("rgba below half") << u"rgba(255, 122, 89, 0.4)"_s << u"-"_s << u"BA2551"_s;
    QTest::newRow("rgba at half") << u"rgba(255, 122, 89, 0.5)"_s << u"FF7A59"_s << u"BA2551"_s;
    QTest::newRow("fraction truncated") << u"rgb(10.7, 0, 0)"_s << u"0A0000"_s << u"B10700"_s;
    QTest::newRow("rgb(255, 0, 0)") << u"rgb(255, 0, 0)"_s << u"FF0000"_s << u"B25500"_s;
    QTest::newRow("space syntax with alpha") << u"rgb(255 0 0 / 0.25)"_s << u"-"_s << u"B25500"_s;
    QTest::newRow("transparent") << u"transparent"_s << u"-"_s << u"000000"_s;
    // Named colours and hsl() are not read by hexColor.
    QTest::newRow("white") << u"white"_s << u"-"_s << u"000000"_s;
    QTest::newRow("hsl") << u"hsl(10, 50%, 50%)"_s << u"-"_s << u"105050"_s;
    QTest::newRow("abc") << u"abc"_s << u"-"_s << u"000000"_s;
    QTest::newRow("#abcdef12") << u"#abcdef12"_s << u"ABCDEF"_s << u"ABCDEF"_s;
    QTest::newRow("empty") << QString() << u"-"_s << u"000000"_s;
    // Faults of a naive reading: out-of-range and non-finite components, letters that are not hexadecimal.
    QTest::newRow("component above 255") << u"rgb(300, 0, 0)"_s << u"-"_s << u"B30000"_s;
    // 255.9 is accepted as FF while 256 is refused: accepted components lie below 256 and lose
    // their fraction.
    QTest::newRow("255.9 truncates to 255") << u"rgb(255.9, 0, 0)"_s << u"FF0000"_s << u"B25590"_s;
    QTest::newRow("256 is out") << u"rgb(256, 0, 0)"_s << u"-"_s << u"B25600"_s;
    QTest::newRow("huge component") << u"rgb(99999999999999999999999, 0, 0)"_s << u"-"_s << u"B99999"_s;
    // 400 nines overflow a double to infinity; the component is refused, the same as a large
    // finite one.
    QTest::newRow("component beyond double")
        << (u"rgb("_s + QString(400, u'9') + u", 0, 0)"_s) << u"-"_s << u"B99999"_s;
    QTest::newRow("#zzzzzz") << u"#zzzzzz"_s << u"-"_s << u"000000"_s;
    QTest::newRow("#zzz") << u"#zzz"_s << u"-"_s << u"000000"_s;
    QTest::newRow("#ff7a5g") << u"#ff7a5g"_s << u"-"_s << u"000000"_s;
    QTest::newRow("too few numbers") << u"rgb(1, 2)"_s << u"-"_s << u"000000"_s;
}

void tst_WebsitePage::colours()
{
    QFETCH(QString, text);
    QFETCH(QString, css);
    QFETCH(QString, normalized);
    // value_or turns an empty result into the column's "-" marker.
    QCOMPARE(WebsitePage::hexColor(text).value_or(u"-"_s), css);
    QCOMPARE(normalizeHexColor(text), normalized);
}

void tst_WebsitePage::normalizedURL_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("url"); // empty: nothing
    // Surrounding blanks, a newline included, are trimmed and https is added to a bare domain.
    QTest::newRow("bare domain with blanks") << u"  example.com \n"_s << u"https://example.com"_s;
    // The scheme and host come back in lower case while the path keeps its case.
    QTest::newRow("upper-case scheme kept") << u"HTTP://Example.com/Page"_s << u"http://example.com/Page"_s;
    QTest::newRow("http kept") << u"http://example.com"_s << u"http://example.com"_s;
    QTest::newRow("path kept") << u"example.com/a?b=c"_s << u"https://example.com/a?b=c"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("blank") << u" \t\n"_s << QString();
    QTest::newRow("no host") << u"https://"_s << QString();
    // A text that starts with "http" is not prefixed with https: the row expects no result at all.
    QTest::newRow("domain beginning with http gets no scheme") << u"httpbin.org"_s << QString();
    // Only http and https pass; a scheme that merely starts with those letters is refused.
    QTest::newRow("other scheme beginning with http") << u"https-proxy://example.com"_s << QString();
}

void tst_WebsitePage::normalizedURL()
{
    QFETCH(QString, typed);
    QFETCH(QString, url);
    const std::optional<QUrl> result = WebsitePage::normalizedURL(typed);
    // An empty optional is compared as an empty string, which is what the url column uses for
    // nothing.
    QCOMPARE(result ? result->toString() : QString(), url);
}

void tst_WebsitePage::scrollPositions_data()
{
    QTest::addColumn<double>("height"); // negative: no height
    QTest::addColumn<int>("captures");
    QTest::addColumn<QList<double>>("positions");
    // The rows fit a view 860 px tall scrolled by 774 px a step and clamped to the height minus
    // 860: 1500 gives 0, then 774 clamped to 640 twice, so duplicates are kept.
    QTest::newRow("1500 px, 3") << 1500.0 << 3 << QList<double>{0, 640, 640};
    QTest::newRow("5000 px, 3") << 5000.0 << 3 << QList<double>{0, 774, 1548};
    // A page no taller than the view, or one whose height is unknown, gets one capture at the top.
    QTest::newRow("700 px, 3") << 700.0 << 3 << QList<double>{0};
    QTest::newRow("960 px, 3") << 960.0 << 3 << QList<double>{0, 100, 100};
    QTest::newRow("0 captures") << 5000.0 << 0 << QList<double>{};
    QTest::newRow("no height") << -1.0 << 3 << QList<double>{0};
}

void tst_WebsitePage::scrollPositions()
{
    QFETCH(double, height);
    QFETCH(int, captures);
    QFETCH(QList<double>, positions);
    // The column can't hold an optional, so a negative height stands for an unknown one.
    const std::optional<double> h = height < 0 ? std::nullopt : std::optional(height);
    QCOMPARE(WebsitePage::scrollPositions(h, captures), positions);
}

void tst_WebsitePage::snapshotFromPageData()
{
    const QJsonObject page{
        {u"title"_s, u"Atelier Nova"_s},
        {u"description"_s, u"Des vélos faits main"_s},
        {u"themeColor"_s, u"#ff7a59"_s},
        {u"colors"_s,
         QJsonArray{u"rgb(255, 0, 0)"_s, u"transparent"_s, u"rgba(255, 0, 0, 0.9)"_s, u"rgb(0, 0, 255)"_s}},
        {u"fonts"_s, QJsonArray{u"Inter"_s, u"Georgia"_s, u"Inter"_s}},
        {u"headings"_s, QJsonArray{u"Roulez libre"_s, u"Nos modèles"_s}},
        {u"height"_s, 3000},
        {u"icon"_s, u"http://127.0.0.1/icon.png"_s},
    };
    const QUrl requested(u"https://nova.example"_s);
    // The second argument is the address the view ended on and the third the one asked for; the
    // screenshots are passed as they are.
    const WebsiteSnapshot snapshot = WebsitePage::snapshotFrom(page, QUrl(u"https://nova.example/fr"_s), requested,
                                                               {"a", "b"});
    QCOMPARE(snapshot.url, QUrl(u"https://nova.example/fr"_s));
    QCOMPARE(snapshot.title, u"Atelier Nova"_s);
    QCOMPARE(snapshot.metaDescription, u"Des vélos faits main"_s);
    QCOMPARE(snapshot.themeColor, std::optional(u"FF7A59"_s));
    // transparent is dropped and rgba(255, 0, 0, 0.9) reads as the same FF0000 already listed, so
    // it is not repeated; order of first appearance is kept.
    QCOMPARE(snapshot.colors, (QStringList{u"FF0000"_s, u"0000FF"_s}));
    // Duplicate fonts are dropped too, keeping the first occurrence.
    QCOMPARE(snapshot.fonts, (QStringList{u"Inter"_s, u"Georgia"_s}));
    QCOMPARE(snapshot.headings, (QStringList{u"Roulez libre"_s, u"Nos modèles"_s}));
    QCOMPARE(snapshot.screenshots, (QList<QByteArray>{"a", "b"}));
    QCOMPARE(snapshot.iconURL, std::optional(QUrl(u"http://127.0.0.1/icon.png"_s)));
    QCOMPARE(WebsitePage::documentHeight(page), std::optional(3000.0));

    // The view reports no address: the requested one stands.
    QCOMPARE(WebsitePage::snapshotFrom(page, QUrl(), requested, {}).url, requested);
}

void tst_WebsitePage::hostilePageTextsAreCapped()
{
    QJsonArray headings;
    QJsonArray fonts;
    QJsonArray colors;
    // 500 entries, each far beyond the per-entry caps, so both the number of entries and their
    // lengths are cut.
    for (int i = 0; i < 500; ++i) {
        headings.append(QString(10000, u'h'));
        fonts.append(u"Font %1 "_s.arg(i) + QString(10000, u'f'));
        // i % 256 gives 256 different reds before repeating, more than enough to reach maxColors.
        colors.append(u"rgb(%1, 0, 0)"_s.arg(i % 256));
    }
    // A title ending in an emoji right at the cut keeps no half of it.
    const QString title = QString(299, u't') + u"🚲"_s + QString(100000, u't');
    const QJsonObject page{{u"title"_s, title},       {u"description"_s, QString(1000000, u'd')},
                           {u"colors"_s, colors},     {u"fonts"_s, fonts},
                           {u"headings"_s, headings}, {u"icon"_s, u"https://x.example/"_s + QString(100000, u'i')}};
    const WebsiteSnapshot snapshot = WebsitePage::snapshotFrom(page, QUrl(), QUrl(u"https://x.example"_s), {});
    // The emoji is a surrogate pair at positions 299 and 300; cutting at 300 would split it, so
    // the title ends before it, at 299.
    QCOMPARE(snapshot.title, QString(299, u't'));
    QCOMPARE(snapshot.metaDescription.size(), WebsitePage::maxDescriptionLength);
    QCOMPARE(snapshot.headings.size(), WebsitePage::maxHeadings);
    for (const QString &heading : snapshot.headings)
        QCOMPARE(heading.size(), WebsitePage::maxHeadingLength);
    QCOMPARE(snapshot.fonts.size(), WebsitePage::maxFonts);
    for (const QString &font : snapshot.fonts)
        QVERIFY(font.size() <= WebsitePage::maxFontNameLength);
    QCOMPARE(snapshot.colors.size(), WebsitePage::maxColors);
    // An icon address that is too long is dropped outright rather than cut.
    QVERIFY(!snapshot.iconURL);
}

void tst_WebsitePage::wrongTypesCountAsMissing()
{
    const QJsonObject page{{u"title"_s, 12},
                           {u"description"_s, QJsonArray{u"x"_s}},
                           {u"themeColor"_s, u"rebeccapurple"_s},
                           {u"colors"_s, u"#ffffff"_s},
                           {u"fonts"_s, QJsonArray{3, u"Inter"_s}},
                           {u"headings"_s, QJsonArray{u"Titre"_s, 4}},
                           {u"height"_s, u"3000"_s},
                           {u"icon"_s, QString()}};
    const WebsiteSnapshot snapshot = WebsitePage::snapshotFrom(page, QUrl(), QUrl(u"https://x.example"_s), {});
    QCOMPARE(snapshot.title, QString());
    QCOMPARE(snapshot.metaDescription, QString());
    QVERIFY(!snapshot.themeColor);
    QVERIFY(snapshot.colors.isEmpty());
    QCOMPARE(snapshot.fonts, QStringList{u"Inter"_s});
    QVERIFY(snapshot.headings.isEmpty()); // not a list of texts
    QVERIFY(!WebsitePage::documentHeight(page));
    QVERIFY(!snapshot.iconURL);
}

VESKO_TEST_MAIN(tst_WebsitePage)
#include "tst_WebsitePage.moc"
