#pragma once
// Small text and link rules of the Telegram section: the bot's stored HTML made plain, the links the section may
// open, and the time line under a message. Pure functions and one formatter; nothing throws.
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <memory>

namespace vesko {

// The bot's message text without its markup: "<br>" (exactly) becomes a line break, every "<…>" goes, then
// "&amp;", "&lt;", "&gt;", "&quot;" and "&#39;" are decoded in that order. The result is plain text: show it with
// Qt::PlainText, never as rich text (a decoded "<b>" must stay visible).
QString telegramHTMLToText(const QString &html);

namespace TelegramLinks {
// Telegram's public link to @BotFather.
QUrl botFather();
// Whether the section may hand a link from the backend to the desktop: https on t.me (or one of its subdomains),
// or Telegram's own "tg:" scheme. Anything else (other hosts, javascript:, file:, relative text) is refused.
bool isOpenable(const QUrl &url);
} // namespace TelegramLinks

// Formats message times ("createdAt", ISO 8601 with or without fractional seconds, with its offset) with the ICU
// skeleton "dMMMjmm" in one locale and zone. Built once for a list; an unreadable date gives an empty text.
class TelegramMessageTime {
public:
    // `localeId` in ICU form ("fr_FR"); an invalid zone means the system's.
    TelegramMessageTime(const QString &localeId, const QTimeZone &zone);
    ~TelegramMessageTime();
    TelegramMessageTime(const TelegramMessageTime &) = delete;
    TelegramMessageTime &operator=(const TelegramMessageTime &) = delete;

    QString text(const QString &createdAt) const;
    // The system locale and zone, shared by every bubble.
    static const TelegramMessageTime &system();

private:
    struct Formatter;
    std::unique_ptr<Formatter> m_formatter;
};

} // namespace vesko
