/*
 * Turns the bot's stored HTML into plain text, decides which links the Telegram section may open,
 * and formats message times. TelegramMessageTime builds one ICU SimpleDateFormat up front from the
 * locale's best pattern for "dMMMjmm" and a zone. text() checks each createdAt's shape, parses it
 * with Qt and formats it with that formatter, or with QLocale's short format when the ICU setup
 * failed.
 */
#include "ui/settings/TelegramText.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

icu::UnicodeString telegramTextToIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(s.utf16()), int32_t(s.size()));
}

QString telegramTextFromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// An internet date-time: a date, "T", a time with optional fraction, and "Z" or a numeric offset.
std::optional<QDateTime> telegramTextParseDate(const QString &text)
{
    // The shape is checked before Qt parses, so only full date-times with seconds and a zone get
    // through; a bare date, or a time without "Z" or an offset, is refused here.
    static const QRegularExpression shape(
        u"^\\d{4}-\\d{2}-\\d{2}[Tt]\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([Zz]|[+-]\\d{2}:\\d{2})$"_s);
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QDateTime moment = QDateTime::fromString(text.toUpper(), Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

} // namespace

// "<br>" must become a newline before tags are stripped, or the tag pattern would remove it too;
// only that exact spelling counts, so "<br/>" simply vanishes.
QString telegramHTMLToText(const QString &html)
{
    static const QRegularExpression tag(u"<[^>]+>"_s);
    QString text = html;
    text.replace(u"<br>"_s, u"\n"_s);
    text.remove(tag);
    text.replace(u"&amp;"_s, u"&"_s);
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    text.replace(u"&quot;"_s, u"\""_s);
    text.replace(u"&#39;"_s, u"'"_s);
    return text;
}

QUrl TelegramLinks::botFather()
{
    return QUrl(u"https://t.me/BotFather"_s);
}

// An https link to t.me on port 443 passes, but the same link with user info or port 8443 is
// refused; "xt.me" fails because a subdomain must end in ".t.me". Any "tg:" link passes.
bool TelegramLinks::isOpenable(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"tg")
        return true;
    if (scheme != u"https" || !url.userInfo().isEmpty() || (url.port() != -1 && url.port() != 443))
        return false;
    const QString host = url.host().toLower();
    return host == u"t.me" || host.endsWith(u".t.me");
}

struct TelegramMessageTime::Formatter {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

// Each failing ICU step returns early and leaves format null, which text() treats as its fallback
// case. The "j" in the skeleton lets the locale choose a 12- or 24-hour clock.
TelegramMessageTime::TelegramMessageTime(const QString &localeId, const QTimeZone &zone)
    : m_formatter(std::make_unique<Formatter>())
{
    const icu::Locale locale(localeId.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return;
    const icu::UnicodeString pattern = generator->getBestPattern(u"dMMMjmm", status);
    if (U_FAILURE(status))
        return;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return;
    const QByteArray zoneID = zone.isValid() ? zone.id() : QTimeZone::systemTimeZoneId();
    format->adoptTimeZone(icu::TimeZone::createTimeZone(telegramTextToIcu(QString::fromUtf8(zoneID))));
    m_formatter->format = std::move(format);
}

TelegramMessageTime::~TelegramMessageTime() = default;

QString TelegramMessageTime::text(const QString &createdAt) const
{
    const std::optional<QDateTime> moment = telegramTextParseDate(createdAt);
    if (!moment)
        return {};
    if (!m_formatter->format)
        return QLocale().toString(moment->toLocalTime(), QLocale::ShortFormat);
    icu::UnicodeString out;
    m_formatter->format->format(UDate(moment->toMSecsSinceEpoch()), out);
    return telegramTextFromIcu(out);
}

const TelegramMessageTime &TelegramMessageTime::system()
{
    // Built on first call; later changes to the default locale or the system zone are not seen.
    static const TelegramMessageTime shared(QLocale().name(), QTimeZone::systemTimeZone());
    return shared;
}

} // namespace vesko
