#pragma once
// Fonts of the still renderer. Renders must look the same on every machine, so the renderer registers its own
// faces from Debian's packages once per process (Inter for the system font and the "SF" names, Noto Serif for the
// heavy quotation mark, Noto Color Emoji for emoji) and rejects the substitutes the font database offers for
// families that are not installed. Sizes are pixel sizes. Safe from any thread once a QGuiApplication exists.
#include <QFont>
#include <QRawFont>
#include <QString>
#include <QStringList>

namespace vesko {

// The device text is laid out for; fonts made here carry the point size that gives their pixel size on it.
const QPaintDevice *renderLayoutDevice();

// Registers the renderer's faces with the application font database, once; later calls do nothing. Every function
// below calls it. Returns false when a face could not be registered (the package is missing).
bool registerRenderFonts();

// The family that stands for the platform's system font.
QString systemFontFamily();

// The system font at `pixelSize` and `weight`.
QFont systemFont(double pixelSize, QFont::Weight weight);

// The font of a family name the user typed, or the system font. The system font is chosen for an empty name and
// for "system", "sf pro" and names starting with "sf ", ".sf" or "san francisco". A name that the database would
// only substitute is rejected (fontMatchesName) and gives the system font too. `bold` asks for the family's bold
// face; a family without one stays regular (no synthetic emboldening), and a name that matched a single face (its
// PostScript or full name) is never made bolder. `weight` is used for the system font only.
QFont resolveFont(const QString &name, double pixelSize, QFont::Weight weight, bool bold);

// The same font at another pixel size.
QFont fontAtSize(const QFont &font, double pixelSize);
double fontPixelSize(const QFont &font);

// The family, PostScript and full names of the face the font engine really uses for `font`, read from the face's
// `name` table (the family name of the engine when the table has none), lower-cased unless asked otherwise.
QStringList fontFaceNames(const QFont &font, bool lowerCase = true);

// True when one of the face's names equals the lower-case `requested` name, or equals it once every space is
// removed from both.
bool fontMatchesName(const QFont &font, const QString &requested);

// The heavy serif of the large quotation mark, at `pixelSize`.
QFont quoteMarkFont(double pixelSize);

// Ascent, descent and cap height of a font in pixels.
struct RenderFontMetrics {
    double ascent = 0;
    double descent = 0;
    double capHeight = 0;
};
RenderFontMetrics fontMetrics(const QFont &font);

} // namespace vesko
