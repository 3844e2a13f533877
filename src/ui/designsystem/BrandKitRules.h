#pragma once
// The rules of the brand-kit editor that need no widget: colour components, luminance and contrast with their
// verdicts, the text colour readable on a colour, installed font families and the brand font, the list and chip
// editors' additions and removals, the extended palette by position, and the signature that decides when the
// brand preview is drawn again. Pure functions; `installedFontFamilies` is read once per process, safely from any
// thread.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vesko {

class BrandKit;
class Project;

namespace BrandKitRules {

// Red, green and blue fractions of the first six hexadecimal digits found in the text (other characters dropped
// wherever they stand); fewer digits read as a smaller number, none as black.
std::array<double, 3> rgbComponents(QStringView hex);
// WCAG 2.0 relative luminance of what rgbComponents reads (threshold 0.03928).
double hexRelativeLuminance(QStringView hex);
// (lighter + 0.05) / (darker + 0.05): symmetric, 1 to 21.
double contrastRatio(QStringView a, QStringView b);
// The text colour a contrast pill measures: the given one when present (even empty), else "1F1B16" on a background
// of luminance above 0.55 and "FFFFFF" otherwise.
QString derivedTextColor(const std::optional<QString> &text, QStringView background);

enum class ContrastVerdict { pass, warning, fail };
// From the unrounded ratio: at least 4.5 passes, at least 3 warns, below fails.
ContrastVerdict contrastVerdict(double ratio);
QString contrastSymbol(ContrastVerdict verdict);
// "Texte sur fond · 17.1:1" (always a full stop).
QString contrastText(const QString &label, double ratio);

// Near-black "1F1B16" on colours whose plain (not linearised) luminance is above 0.55, white otherwise.
QColor autoTextColor(const QColor &color);

// The font families of the system, sorted by plain text comparison, read on first use.
const QStringList &installedFontFamilies();
// Names beginning with "SF Pro" always; otherwise a case-insensitive match in `families`. No trimming.
bool isFontInstalled(const QString &family, const QStringList &families);
bool isFontInstalled(const QString &family);
// Whether brandFont draws the family itself (after trimming spaces and tabs) rather than the system face.
bool drawsOwnFamily(const QString &family, const QStringList &families);
// The family at that pixel size and weight, or the theme's system font for SF Pro names and families not installed.
QFont brandFont(const QString &family, qreal pixelSize, QFont::Weight weight);

// The list editor's addition: the draft trimmed and appended (duplicates allowed); nothing for a blank draft.
std::optional<QStringList> addedItem(const QStringList &items, const QString &draft);
// The chip editor's addition: trimmed, the prefix dropped once, appended unless empty or already present exactly.
QStringList addedChip(const QStringList &items, const QString &draft, const QString &prefix);
// Every item equal to the chip's text goes.
QStringList removedChip(const QStringList &items, const QString &chip);

// The extended palette by position: a stale position reads "000000" and writes or removes nothing.
QString extraColorAt(const QStringList &colors, qsizetype index);
bool setExtraColorAt(QStringList &colors, qsizetype index, const QString &hex);
bool removeExtraColorAt(QStringList &colors, qsizetype index);
// The add button shows while the palette has at most five colours.
bool canAddExtraColor(const QStringList &colors);

// A checksum of the logo's bytes, "0" without a logo. Compute it once per change of the logo.
QString logoChecksum(const std::optional<QByteArray> &logo);
// What the brand preview shows, joined with "|": the four colours, the two fonts, the first slogan, value
// proposition and call to action, the logo's checksum, the project's name and its tagline (the headline falls back
// to it).
QString previewSignature(const Project &project, const BrandKit &kit, const QString &logoSum);

} // namespace BrandKitRules

} // namespace vesko
