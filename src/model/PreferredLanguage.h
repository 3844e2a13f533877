#pragma once
// The user's language: the one AI prompts ask answers in and the one new accounts record. Taken from the locale
// settings (QLocale::uiLanguages), with French as the fallback for anything missing or unknown.
#include <QString>
#include <QStringList>

namespace vesko {

// "fr", "en", "es", "de", "it", "pt" or "nl": the first preferred interface language cut to two letters, or "fr".
QString preferredLanguageCode();
QString preferredLanguageCode(const QStringList &uiLanguages);
// The language's name as written in prompts ("français", "English", "português do Brasil", …).
QString preferredLanguageName();
QString preferredLanguageName(const QStringList &uiLanguages);

} // namespace vesko
