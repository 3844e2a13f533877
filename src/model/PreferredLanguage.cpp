/*
 * Maps the first entry of the locale's interface languages to one of seven supported two-letter
 * codes, and to that language's name written in itself, with French as the fallback.
 */
#include "model/PreferredLanguage.h"

#include <QLocale>

#include <array>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

struct Language {
    const char16_t *code;
    const char16_t *name;
};

constexpr std::array<Language, 7> kLanguages{{
    {u"fr", u"français"},
    {u"en", u"English"},
    {u"es", u"español"},
    {u"de", u"Deutsch"},
    {u"it", u"italiano"},
    {u"pt", u"português do Brasil"},
    {u"nl", u"Nederlands"},
}};

} // namespace

QString preferredLanguageCode(const QStringList &uiLanguages)
{
    // Only the first entry counts: ["ja", "en"] gives "fr", although English is listed.
    const QString first = uiLanguages.isEmpty() ? u"fr"_s : uiLanguages.first();
    // "pt-BR" becomes "pt", which gives "português do Brasil"; "EN-gb" is lowered to "en"; "zh-CN"
    // becomes "zh", which is not in the table, so the result is "fr".
    const QString code = first.left(2).toLower();
    for (const auto &language : kLanguages) {
        if (code == QStringView(language.code))
            return code;
    }
    return u"fr"_s;
}

QString preferredLanguageCode()
{
    return preferredLanguageCode(QLocale().uiLanguages());
}

QString preferredLanguageName(const QStringList &uiLanguages)
{
    // The code is always one from the table, so the loop finds its name.
    const QString code = preferredLanguageCode(uiLanguages);
    for (const auto &language : kLanguages) {
        if (code == QStringView(language.code))
            return QString::fromUtf16(language.name);
    }
    return u"français"_s;
}

QString preferredLanguageName()
{
    return preferredLanguageName(QLocale().uiLanguages());
}

} // namespace vesko
