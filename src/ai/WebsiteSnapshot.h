#pragma once
// What the website analyzer read of a brand's site, as a visitor sees it: the page's texts, its dominant colours
// and fonts, and JPEG captures of the page from the top down. Plain value; AIService::suggestBrand takes it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vesko {

struct WebsiteSnapshot {
    QUrl url;                          // the address the page ended on, after redirects
    QString title;                     // empty when missing
    QString metaDescription;           // the description meta, else og:description; empty when missing
    std::optional<QString> themeColor; // "RRGGBB" of the theme-color meta
    QStringList colors;                // "RRGGBB", most weighted first, no duplicates, at most 20
    QStringList fonts;                 // family names, highest score first, no duplicates
    QStringList headings;              // texts of the first level-1 and level-2 headings, at most 10
    QList<QByteArray> screenshots;     // JPEG, top of the page first
    std::optional<QUrl> iconURL;       // the touch icon or icon, absolute

    bool operator==(const WebsiteSnapshot &) const = default;
};

} // namespace vesko
