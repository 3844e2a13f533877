/*
 * Pure helpers for the account page: the header texts derived from a UserSession, and the enable
 * rules for the name, password and deletion buttons, given what is typed and whether the store is
 * busy.
 */
#include "ui/settings/AccountSettingsRules.h"

#include "assistant/CalendarContext.h"
#include "backend/UserSession.h"

#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>

using namespace Qt::StringLiterals;

namespace vesko::AccountSettingsRules {

QString shownName(const UserSession &session)
{
    return session.displayName.isEmpty() ? session.email : session.displayName;
}

QString avatarLetter(const UserSession &session)
{
    const QString name = shownName(session);
    if (name.isEmpty())
        return {};
    // One whole character, a surrogate pair included.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

QString memberSince(const QDateTime &created, const CalendarContext &calendar)
{
    // Uses ICU's long date style in the calendar's locale. If the formatter cannot be created, or
    // the date is invalid, only the prefix is returned, with an empty date.
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(
        icu::DateFormat::kLong, icu::Locale(calendar.localeId().toUtf8().constData())));
    QString date;
    if (formatter && created.isValid()) {
        formatter->setTimeZone(calendar.icuTimeZone());
        icu::UnicodeString out;
        // UDate counts milliseconds since the epoch, so the QDateTime converts directly.
        formatter->format(UDate(created.toMSecsSinceEpoch()), out);
        // UnicodeString holds UTF-16 like QChar, so its buffer is copied unit for unit.
        date = QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
    }
    return u"Membre depuis le "_s + date;
}

bool canSaveName(const QString &typed, const UserSession &session, bool busy)
{
    // An empty name, a name equal to the session's current one, or a busy store disables saving.
    return !typed.isEmpty() && typed != session.displayName && !busy;
}

bool canChangePassword(const QString &password, const QString &confirmation, bool busy)
{
    // size() counts UTF-16 units, so seven letters plus one emoji made of a surrogate pair reach
    // 9. The confirmation must match exactly, case included.
    return password.size() >= 8 && confirmation == password && !busy;
}

bool confirmsDeletion(const QString &typed, const UserSession &session)
{
    return !typed.isEmpty() && typed.toLower() == session.email.toLower();
}

} // namespace vesko::AccountSettingsRules
