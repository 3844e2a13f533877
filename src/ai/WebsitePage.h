#pragma once
// The browser-free half of the website analyzer: the script run in the page, the conversion of what it returns into
// a WebsiteSnapshot (colours converted, duplicates removed, texts capped), the scroll positions of the captures,
// and the address and colour rules. Pure functions; the off-screen browser lives in the ai/website library.
#include "ai/WebsiteSnapshot.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesko::WebsitePage {

// The off-screen page size, in CSS pixels.
inline constexpr int viewWidth = 1280;
inline constexpr int viewHeight = 860;

// What a page may put into a prompt: a hostile page could otherwise push megabytes of text to a model.
inline constexpr qsizetype maxTitleLength = 300;
inline constexpr qsizetype maxDescriptionLength = 300;
inline constexpr qsizetype maxHeadingLength = 200;
inline constexpr qsizetype maxHeadings = 10;
inline constexpr qsizetype maxColors = 20;
inline constexpr qsizetype maxFonts = 20;
inline constexpr qsizetype maxFontNameLength = 100;
inline constexpr qsizetype maxIconURLLength = 2048;

// The script evaluated once in the loaded page. It returns an object with `title`, `description`, `themeColor`,
// `colors` (colour texts by weight, at most 20), `fonts` (first families by score), `headings` (texts of h1/h2, at
// most 10), `height` (the document's scroll height) and `icon` (the first icon link, absolute, or "").
const QString &script();

// A CSS colour as "RRGGBB": "#rgb", "#rrggbb" (an alpha pair after them is ignored) and rgb()/rgba() with an alpha
// of at least 0.5. Nothing for other notations, for "#" forms that are not hexadecimal digits, and for rgb()
// components that are not finite or lie outside 0 to 255 (each is truncated toward zero).
std::optional<QString> hexColor(const QString &css);

// The address a user typed, with "https://" put in front when it does not begin with "http"; nothing when it is
// blank, does not parse, has no host, or its scheme is not http or https.
std::optional<QUrl> normalizedURL(const QString &text);

// The vertical scroll positions of the captures: 0 first, then i × 774 capped at (height − 860), stopping when a
// position is not above 0; positions may repeat. No position for 0 captures; one (0) without a height.
QList<double> scrollPositions(std::optional<double> documentHeight, int captures);

// The page height the script reported, when it is a number.
std::optional<double> documentHeight(const QJsonObject &page);

// The snapshot of a page from the script's result (a value of the wrong type counts as missing), the address the
// view ended on (`requested` when empty) and the captures in order.
WebsiteSnapshot snapshotFrom(const QJsonObject &page, const QUrl &viewURL, const QUrl &requested,
                             QList<QByteArray> screenshots);

// `text` cut to at most `length` UTF-16 units, never inside a surrogate pair.
QString capped(const QString &text, qsizetype length);

} // namespace vesko::WebsitePage
