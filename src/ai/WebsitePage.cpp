/*
 * Turns what the in-page script reports into a WebsiteSnapshot, and holds the text, colour,
 * address and scroll rules that go with it. script() hands over the fixed JavaScript, whose JSON
 * result is read twice: documentHeight() feeds scrollPositions() for the captures, and
 * snapshotFrom() reads every other field. snapshotFrom() type-checks each value, caps texts with
 * capped(), converts colour texts with hexColor() and drops duplicates while keeping the page's
 * ranking order. normalizedURL() turns a typed address into an http or https URL. The only shared
 * state is the constant script text.
 */
#include "ai/WebsitePage.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko::WebsitePage {

namespace {

// Kept in one literal so what runs in the page is read in one place. The page's own limits (1500 elements, 20
// colours, 10 headings) bound its work; text lengths are capped again on this side.
const QString kScript = uR"JS((() => {
  const meta = (key) => {
    for (const m of document.querySelectorAll('meta')) {
      if (m.getAttribute('name') === key || m.getAttribute('property') === key)
        return m.getAttribute('content') || '';
    }
    return '';
  };
  const cut = (text, n) => String(text || '').slice(0, n);
  const description = meta('description') || meta('og:description');
  const elements = Array.from(document.querySelectorAll(
    'body, header, nav, main, section, footer, h1, h2, h3, a, button, [class*=btn], [class*=button]')).slice(0, 1500);
  const colorWeights = new Map();
  const fontScores = new Map();
  const addColor = (color, weight) => {
    if (!color || color.includes('rgba(0, 0, 0, 0)') || color === 'transparent') return;
    colorWeights.set(color, (colorWeights.get(color) || 0) + weight);
  };
  // Each element's kind from its tag where that is enough: one selector match per element at most.
  const isButton = (el, tag) => tag === 'button' || el.matches('[class*=btn], [class*=button]');
  for (const el of elements) {
    const tag = el.localName;
    const heading = tag === 'h1' || tag === 'h2';
    let weight;
    if (isButton(el, tag)) weight = 40000;
    else if (heading || tag === 'h3' || tag === 'a') weight = 8000;
    else {
      const r = el.getBoundingClientRect();
      weight = Math.max(1, r.width * r.height) / 50;
    }
    const style = getComputedStyle(el);
    addColor(style.backgroundColor, weight);
    addColor(style.color, weight / 4);
    if (heading || tag === 'h3' || tag === 'button' || tag === 'a' || tag === 'body') {
      const family = (style.fontFamily || '').split(',')[0].replace(/["']/g, '').trim();
      if (family) {
        const score = heading ? 5 : 1;
        fontScores.set(family, (fontScores.get(family) || 0) + score);
      }
    }
  }
  const ranked = (map) => Array.from(map.entries())
    .map((entry, index) => [entry[0], entry[1], index])
    .sort((a, b) => (b[1] - a[1]) || (a[2] - b[2]))
    .map((entry) => entry[0]);
  const headings = Array.from(document.querySelectorAll('h1, h2'))
    .map((h) => (h.innerText || '').trim())
    .filter((t) => t.length > 0)
    .slice(0, 10)
    .map((t) => cut(t, 200));
  let icon = '';
  for (const link of document.querySelectorAll('link[rel]')) {
    if (link.relList.contains('apple-touch-icon') || link.relList.contains('icon')) { icon = link.href || ''; break; }
  }
  return {
    title: cut(document.title, 300),
    description: cut(description, 300),
    themeColor: cut(meta('theme-color'), 100),
    colors: ranked(colorWeights).slice(0, 20).map((c) => cut(c, 100)),
    fonts: ranked(fontScores).slice(0, 20).map((f) => cut(f, 100)),
    headings: headings,
    height: document.documentElement.scrollHeight,
    icon: cut(icon, 2048),
  };
})())JS"_s;

// Missing keys and values of any other JSON type both give an empty string, so a number sent as
// `title` counts as no title.
QString textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// Spaces and tabs only: a colour text keeps its line ends, which then make it unreadable.
QString trimmedSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Separator_Space also covers the no-break space and the other Unicode spaces, which a plain '
    // ' test would miss.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c.category() == QChar::Separator_Space; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Lowercase digits only: hexColor lowers its text before calling this. An empty view passes, so
// callers check the length first.
bool isHexDigits(QStringView text)
{
    for (QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace

// A reference to the one constant, valid for the whole run of the program.
const QString &script()
{
    return kScript;
}

// Example: "ab" followed by a surrogate pair is four units; with length 3 the unit at index 2 is a
// high surrogate, so the cut moves back one and "ab" is returned. A length of 0 gives an empty
// string.
QString capped(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    qsizetype end = length;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

std::optional<QString> hexColor(const QString &css)
{
    // Lowering first lets "#ABC", "RGB(" and "Rgba(" match the same tests as their lowercase
    // forms.
    const QString text = trimmedSpaces(css).toLower();
    if (text.startsWith(u'#')) {
        const QStringView rest = QStringView(text).mid(1);
        // Each digit is doubled: "#abc" gives "AABBCC".
        if (rest.size() == 3 && isHexDigits(rest)) {
            QString out;
            for (QChar c : rest)
                out.append(c).append(c);
            return out.toUpper();
        }
        // Only the first six characters are checked, so "#aabbcc80" gives "AABBCC"; "#abcd" has
        // fewer than six and gives nothing.
        if (rest.size() < 6 || !isHexDigits(rest.left(6)))
            return std::nullopt;
        return rest.left(6).toString().toUpper();
    }
    if (!text.startsWith(u"rgb"_s))
        return std::nullopt;

    // Every run of digits and dots becomes one number, and any other character ends a run. For
    // example, "rgba(255, 0, 10, 0.4)" gives 255, 0, 10 and 0.4.
    QList<double> numbers;
    QString piece;
    const auto flush = [&] {
        bool ok = false;
        const double value = piece.toDouble(&ok);
        if (!piece.isEmpty() && ok)
            numbers.append(value);
        piece.clear();
    };
    for (QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'.')
            piece.append(c);
        else
            flush();
    }
    // Ends a run that reaches the end of the text without a closing character.
    flush();
    if (numbers.size() < 3)
        return std::nullopt;
    // The fourth number is the alpha: "rgba(0, 0, 0, 0)" is rejected here, while an alpha of
    // exactly 0.5 is kept.
    if (numbers.size() > 3 && numbers.at(3) < 0.5)
        return std::nullopt;
    QString out;
    for (qsizetype i = 0; i < 3; ++i) {
        const double value = numbers.at(i);
        // Outside 0..255 (or not finite) is no colour: truncating it would overflow or give more than two digits.
        if (!std::isfinite(value) || value < 0 || value >= 256)
            return std::nullopt;
        // int() truncates: "rgb(12.7, 0, 255)" gives "0C00FF". Padding keeps single digits as two
        // characters.
        out += QString::number(int(value), 16).rightJustified(2, u'0').toUpper();
    }
    return out;
}

std::optional<QUrl> normalizedURL(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString text = trimmed.toLower().startsWith(u"http"_s) ? trimmed : u"https://"_s + trimmed;
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // Only web pages are loaded: "httpfoo:…" or "https-x:…" would reach other handlers of the browser.
    if (url.scheme() != u"http"_s && url.scheme() != u"https"_s)
        return std::nullopt;
    return url;
}

// Example for a height of 3000: maxScroll is 2140, so 4 captures give 0, 774, 1548 and 2140, and a
// fifth would repeat 2140. A height of 500 makes y 0 at i = 1, which stops the loop at [0]. A
// captures value of zero or less gives an empty list.
QList<double> scrollPositions(std::optional<double> documentHeight, int captures)
{
    QList<double> positions;
    const double maxScroll = documentHeight ? *documentHeight - viewHeight : 0.0;
    for (int i = 0; i < captures; ++i) {
        if (i == 0) {
            positions.append(0.0);
            continue;
        }
        const double y = std::min(std::max(maxScroll, 0.0), i * viewHeight * 0.9);
        // Written as !(y > 0) so that a NaN, which fails every comparison, also stops the loop.
        if (!(y > 0))
            break;
        positions.append(y);
    }
    return positions;
}

// isDouble is true for any JSON number; infinities are refused so that scrollPositions only gets
// finite heights.
std::optional<double> documentHeight(const QJsonObject &page)
{
    const QJsonValue height = page.value(u"height"_s);
    if (!height.isDouble() || !std::isfinite(height.toDouble()))
        return std::nullopt;
    return height.toDouble();
}

WebsiteSnapshot snapshotFrom(const QJsonObject &page, const QUrl &viewURL, const QUrl &requested,
                             QList<QByteArray> screenshots)
{
    WebsiteSnapshot out;
    // An empty view address, for example after a load that never committed, falls back to the
    // address that was asked for.
    out.url = viewURL.isEmpty() ? requested : viewURL;
    out.title = capped(textOf(page, u"title"_s), maxTitleLength);
    out.metaDescription = capped(textOf(page, u"description"_s), maxDescriptionLength);
    // An empty or unreadable theme-color meta gives no theme colour, because hexColor refuses an
    // empty text.
    out.themeColor = hexColor(textOf(page, u"themeColor"_s));

    // Different CSS texts can map to one hex value ("#fff" and "rgb(255, 255, 255)"); the first,
    // higher-ranked one is kept. Skipped or duplicate values do not count toward maxColors.
    for (const QJsonValue &value : page.value(u"colors"_s).toArray()) {
        if (out.colors.size() == maxColors)
            break;
        if (!value.isString())
            continue;
        const std::optional<QString> hex = hexColor(value.toString());
        if (hex && !out.colors.contains(*hex))
            out.colors.append(*hex);
    }
    for (const QJsonValue &value : page.value(u"fonts"_s).toArray()) {
        if (out.fonts.size() == maxFonts)
            break;
        // The name is capped before the duplicate test, so two names that agree in their first 100
        // units count once. A non-string gives an empty name but is not appended.
        const QString font = capped(value.toString(), maxFontNameLength);
        if (value.isString() && !out.fonts.contains(font))
            out.fonts.append(font);
    }
    const QJsonArray headings = page.value(u"headings"_s).toArray();
    // A single non-string entry drops every heading, whereas colours and fonts skip only the bad
    // entry.
    const bool allTexts = std::all_of(headings.begin(), headings.end(),
                                      [](const QJsonValue &v) { return v.isString(); });
    if (allTexts) {
        for (const QJsonValue &value : headings) {
            if (out.headings.size() == maxHeadings)
                break;
            out.headings.append(capped(value.toString(), maxHeadingLength));
        }
    }
    out.screenshots = std::move(screenshots);
    const QString icon = textOf(page, u"icon"_s);
    // An icon address longer than the limit is dropped, not cut, because a cut address would be a
    // different one. An unparsable address leaves iconURL unset.
    if (!icon.isEmpty() && icon.size() <= maxIconURLLength) {
        const QUrl iconURL(icon);
        if (iconURL.isValid())
            out.iconURL = iconURL;
    }
    return out;
}

} // namespace vesko::WebsitePage
