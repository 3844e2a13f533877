// The bot's HTML made plain, the links the Telegram section may open, and the time under a message.
#include "support/TestMain.h"
#include "ui/settings/TelegramText.h"

#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

// Each `_data` slot fills a table. Its paired slot then runs once per row, and `QFETCH` reads that
// row's columns by name.
class tst_TelegramText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void htmlToText_data();
    void htmlToText();
    void openableLinks_data();
    void openableLinks();
    void messageTime_data();
    void messageTime();
};

void tst_TelegramText::htmlToText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"Bonjour"_s << u"Bonjour"_s;
    QTest::newRow("br is a line break") << u"Un<br>Deux"_s << u"Un\nDeux"_s;
    // Only the exact lowercase `<br>` turns into a newline. `<br/>` and `<BR>` are dropped like
    // any other tag.
    QTest::newRow("other br forms are tags") << u"Un<br/>Deux<BR>Trois"_s << u"UnDeuxTrois"_s;
    QTest::newRow("tags removed") << u"<b>Gras</b> et <a href=\"https://x.fr\">lien</a>"_s << u"Gras et lien"_s;
    // The escaped brackets come back as visible text rather than vanishing, so tags are removed
    // before entities are decoded.
    QTest::newRow("escaped tag stays visible") << u"&lt;b&gt;pas gras&lt;/b&gt;"_s << u"<b>pas gras</b>"_s;
    // Decoding `&amp;` first turns `&amp;lt;` into `&lt;`, which is then decoded again into `<`.
    QTest::newRow("amp decoded first") << u"&amp;lt;"_s << u"<"_s;
    QTest::newRow("quotes") << u"&quot;oui&quot; l&#39;été"_s << u"\"oui\" l'été"_s;
    // Everything from the first `<` to the next `>` counts as a tag, so `< 5 et 7 >` goes and the
    // spaces either side stay: `3 ` plus ` 2` gives `3  2`.
    QTest::newRow("comparison signs eat the text between") << u"3 < 5 et 7 > 2"_s << u"3  2"_s;
    QTest::newRow("other entities stay") << u"a&nbsp;b &eacute;"_s << u"a&nbsp;b &eacute;"_s;
    // A `<` with no later `>` is not a tag and stays.
    QTest::newRow("lone signs stay") << u"a < b"_s << u"a < b"_s;
    QTest::newRow("nothing trimmed") << u"  <i>x</i>  "_s << u"  x  "_s;
    // A tag needs at least one character between the brackets.
    QTest::newRow("empty tag is not a tag") << u"a<>b"_s << u"a<>b"_s;
}

void tst_TelegramText::htmlToText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(telegramHTMLToText(html), text);
}

void tst_TelegramText::openableLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("openable");
    QTest::newRow("bot link") << u"https://t.me/VeskoBot?start=123456"_s << true;
    QTest::newRow("BotFather") << TelegramLinks::botFather().toString() << true;
    // The host is compared without regard to case.
    QTest::newRow("host in capitals") << u"https://T.ME/VeskoBot"_s << true;
    QTest::newRow("telegram scheme") << u"tg://resolve?domain=VeskoBot&start=1"_s << true;
    QTest::newRow("plain http") << u"http://t.me/VeskoBot"_s << false;
    // The host must be exactly `t.me`. A longer host ending elsewhere, a host with extra letters
    // in front, and `t.me` placed as user info before `@` are all refused.
    QTest::newRow("other host") << u"https://t.me.example.com/VeskoBot"_s << false;
    QTest::newRow("lookalike host") << u"https://evilt.me/x"_s << false;
    QTest::newRow("user info") << u"https://t.me@example.com/x"_s << false;
    QTest::newRow("script") << u"javascript:alert(1)"_s << false;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("relative") << u"t.me/VeskoBot"_s << false;
    // An empty string gives an empty `QUrl`, which is not openable.
    QTest::newRow("empty") << QString() << false;
}

void tst_TelegramText::openableLinks()
{
    QFETCH(QString, link);
    QFETCH(bool, openable);
    QCOMPARE(TelegramLinks::isOpenable(QUrl(link, QUrl::StrictMode)), openable);
}

void tst_TelegramText::messageTime_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("text");
    // 08:07 UTC in March is 09:07 in Paris (UTC+1). The fractional seconds are accepted and not
    // shown.
    QTest::newRow("fractional seconds, French") << u"fr_FR"_s << u"2026-03-05T08:07:09.123Z"_s << u"5 mars, 09:07"_s;
    // The +02:00 offset equals Paris summer time, so the hour and the day stay as written.
    QTest::newRow("without fraction, offset") << u"fr_FR"_s << u"2026-07-14T23:30:00+02:00"_s << u"14 juil., 23:30"_s;
    // 15:07 UTC is 16:07 in Paris, shown as 4:07 PM. Between the time and PM the expected text has
    // U+202F, a narrow no-break space.
    QTest::newRow("English uses AM/PM") << u"en_US"_s << u"2026-03-05T15:07:00Z"_s << u"Mar 5, 4:07\u202fPM"_s;
    // A timestamp without a zone or offset gives an empty string rather than being read in some
    // zone.
    QTest::newRow("no zone is unreadable") << u"fr_FR"_s << u"2026-03-05T08:07:09"_s << QString();
    QTest::newRow("date only") << u"fr_FR"_s << u"2026-03-05"_s << QString();
    QTest::newRow("garbage") << u"fr_FR"_s << u"hier"_s << QString();
}

void tst_TelegramText::messageTime()
{
    QFETCH(QString, locale);
    QFETCH(QString, createdAt);
    QFETCH(QString, text);
    // The display zone is fixed so the expected times do not depend on the machine's zone.
    const TelegramMessageTime times(locale, QTimeZone("Europe/Paris"));
    QCOMPARE(times.text(createdAt), text);
}

VESKO_TEST_MAIN(tst_TelegramText)
#include "tst_TelegramText.moc"
