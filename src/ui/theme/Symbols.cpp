/*
 * Maps interface symbol names to glyphs of the Adwaita icon theme and draws them as tinted pixmaps
 * and icons. A sorted table gives each name a file and a way to compose it, and binary search
 * finds the entry. drawSymbol renders an entry's shape in black, or in any colour, since only its
 * coverage counts. Symbols::pixmap then recolours that shape with the tint and caches the result.
 * Parsed SVG files are kept in a static map. SymbolIconEngine draws at whatever size and pixel
 * ratio a view asks for, deriving disabled and other modes from the normal pixmap through the
 * style. Unknown names draw the placeholder glyph.
 */
#include "ui/theme/Symbols.h"

#include "ui/theme/Theme.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <iterator>
#include <memory>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The folder that every relative glyph path is joined to, both in glyph() and in Symbols::file.
const QString kIconRoot = u"/usr/share/icons/Adwaita/scalable/"_s;

// Most symbols are one Adwaita glyph. A few that Adwaita lacks are put together from glyphs, as their names say.
enum class Compose {
    glyph,           // `file` alone
    letterDisc,      // a filled disc with `letter` cut out of it ("f.circle.fill")
    glyphOnScreen,   // `file` (a screen) with `inner` drawn small in the middle of its screen ("music.note.tv.fill")
    stackedChevrons, // `file` in the top half and `inner` in the bottom half ("chevron.up.chevron.down")
    character,       // the character `inner` in heavy type ("number" is "#")
    diamond,         // a filled diamond ("diamond.fill")
    glyphInRing,     // `file` small inside a ring ("paperplane.circle")
    glyphInDisc      // `file` small, cut out of a filled disc ("paperplane.circle.fill")
};

// One row of the table: the name is the lookup key, the table must stay sorted by it, and
// `compose` decides how `file` and `inner` are used.
struct SymbolEntry {
    const char16_t *name;
    const char16_t *file; // under the Adwaita scalable folder; null for a letter disc
    Compose compose = Compose::glyph;
    const char16_t *inner = nullptr; // the second glyph's file, or the letter of a disc
};

// Sorted by name for binary search.
constexpr SymbolEntry kSymbols[] = {
    {u"apple.intelligence", u"devices/computer-symbolic.svg"},
    {u"aqi.medium", u"status/weather-few-clouds-symbolic.svg"},
    {u"arrow.clockwise", u"actions/view-refresh-symbolic.svg"},
    {u"arrow.down.doc", u"actions/document-save-symbolic.svg"},
    {u"arrow.left.and.right", u"actions/object-flip-horizontal-symbolic.svg"},
    {u"arrow.right.to.line", u"actions/go-last-symbolic.svg"},
    {u"arrow.triangle.2.circlepath", u"actions/view-refresh-symbolic.svg"},
    {u"arrow.up", u"actions/go-up-symbolic.svg"},
    {u"arrow.up.circle", u"actions/go-up-symbolic.svg"},
    {u"arrow.up.circle.fill", u"actions/go-up-symbolic.svg"},
    {u"arrow.up.left.and.arrow.down.right", u"actions/view-fullscreen-symbolic.svg"},
    {u"arrow.up.right.square", u"actions/send-to-symbolic.svg"},
    {u"arrow.up.to.line", u"actions/go-top-symbolic.svg"},
    {u"arrow.uturn.backward", u"actions/edit-undo-symbolic.svg"},
    {u"arrow.uturn.right.circle", u"actions/edit-redo-symbolic.svg"},
    {u"at", u"actions/mail-message-new-symbolic.svg"},
    {u"at.circle.fill", u"status/mail-unread-symbolic.svg"},
    {u"backpack.fill", u"categories/emoji-objects-symbolic.svg"},
    {u"bell", u"legacy/preferences-system-notifications-symbolic.svg"},
    {u"bolt.fill", u"devices/media-flash-symbolic.svg"},
    {u"bolt.horizontal.circle", u"devices/media-flash-symbolic.svg"},
    {u"briefcase.circle.fill", u"mimetypes/package-x-generic-symbolic.svg"},
    {u"briefcase.fill", u"mimetypes/package-x-generic-symbolic.svg"},
    {u"bubble.left.fill", u"actions/chat-message-new-symbolic.svg"},
    {u"calendar", u"mimetypes/x-office-calendar-symbolic.svg"},
    {u"calendar.badge.clock", u"status/appointment-soon-symbolic.svg"},
    {u"calendar.badge.plus", u"actions/appointment-new-symbolic.svg"},
    {u"calendar.day.timeline.left", u"actions/view-list-symbolic.svg"},
    {u"camera", u"devices/camera-photo-symbolic.svg"},
    {u"camera.aperture", u"devices/camera-photo-symbolic.svg"},
    {u"camera.circle.fill", u"devices/camera-photo-symbolic.svg"},
    {u"camera.fill", u"devices/camera-photo-symbolic.svg"},
    {u"camera.viewfinder", u"devices/camera-web-symbolic.svg"},
    {u"cart.fill", u"categories/emoji-objects-symbolic.svg"},
    {u"character.cursor.ibeam", u"actions/insert-text-symbolic.svg"},
    {u"chart.line.uptrend.xyaxis", u"mimetypes/x-office-presentation-symbolic.svg"},
    {u"checkmark", u"actions/object-select-symbolic.svg"},
    {u"checkmark.circle.badge.xmark", u"status/dialog-warning-symbolic.svg"},
    {u"checkmark.circle.fill", u"emblems/emblem-ok-symbolic.svg"},
    {u"checkmark.seal", u"emblems/emblem-ok-symbolic.svg"},
    {u"checkmark.seal.fill", u"emblems/emblem-ok-symbolic.svg"},
    {u"checkmark.shield", u"status/security-high-symbolic.svg"},
    {u"chevron.down", u"actions/go-down-symbolic.svg"},
    {u"chevron.left", u"actions/go-previous-symbolic.svg"},
    {u"chevron.right", u"actions/go-next-symbolic.svg"},
    {u"chevron.up", u"actions/go-up-symbolic.svg"},
    {u"chevron.up.chevron.down", u"actions/go-up-symbolic.svg", Compose::stackedChevrons,
     u"actions/go-down-symbolic.svg"},
    {u"circle", u"ui/radio-symbolic.svg"},
    {u"circle.dashed", u"status/content-loading-symbolic.svg"},
    {u"circle.hexagongrid.fill", u"actions/view-app-grid-symbolic.svg"},
    {u"circle.lefthalf.filled", u"status/display-brightness-symbolic.svg"},
    {u"clock", u"status/appointment-soon-symbolic.svg"},
    {u"clock.fill", u"status/appointment-soon-symbolic.svg"},
    {u"diamond.fill", nullptr, Compose::diamond},
    {u"dice", u"categories/applications-games-symbolic.svg"},
    {u"doc.text.magnifyingglass", u"actions/edit-find-symbolic.svg"},
    {u"ellipsis.circle", u"actions/view-more-horizontal-symbolic.svg"},
    {u"envelope.badge.fill", u"status/mail-unread-symbolic.svg"},
    {u"exclamationmark", u"status/dialog-warning-symbolic.svg"},
    {u"exclamationmark.circle.fill", u"status/dialog-error-symbolic.svg"},
    {u"exclamationmark.triangle.fill", u"status/dialog-warning-symbolic.svg"},
    {u"f.circle.fill", nullptr, Compose::letterDisc, u"f"},
    {u"figure.walk", u"categories/emoji-activities-symbolic.svg"},
    {u"film", u"devices/camera-video-symbolic.svg"},
    {u"film.stack", u"devices/camera-video-symbolic.svg"},
    {u"fish.fill", u"categories/emoji-nature-symbolic.svg"},
    {u"flag.fill", u"categories/emoji-flags-symbolic.svg"},
    {u"folder", u"places/folder-symbolic.svg"},
    {u"folder.fill", u"places/folder-symbolic.svg"},
    {u"gearshape.2", u"emblems/emblem-system-symbolic.svg"},
    {u"gearshape.fill", u"emblems/emblem-system-symbolic.svg"},
    {u"gift.fill", u"categories/emoji-activities-symbolic.svg"},
    {u"globe", u"legacy/web-browser-symbolic.svg"},
    {u"grid", u"actions/view-grid-symbolic.svg"},
    {u"hand.tap", u"devices/input-touchpad-symbolic.svg"},
    {u"hare", u"actions/media-seek-forward-symbolic.svg"},
    {u"heart.circle.fill", u"emblems/emblem-favorite-symbolic.svg"},
    {u"heart.fill", u"emblems/emblem-favorite-symbolic.svg"},
    {u"house", u"actions/go-home-symbolic.svg"},
    {u"icloud.fill", u"places/network-server-symbolic.svg"},
    {u"icloud.slash", u"status/network-offline-symbolic.svg"},
    {u"info.circle", u"status/dialog-information-symbolic.svg"},
    {u"info.circle.fill", u"status/dialog-information-symbolic.svg"},
    {u"iphone.gen3", u"devices/phone-symbolic.svg"},
    {u"key", u"status/dialog-password-symbolic.svg"},
    {u"key.fill", u"status/dialog-password-symbolic.svg"},
    {u"ladybug", u"categories/applications-engineering-symbolic.svg"},
    {u"ladybug.fill", u"categories/applications-engineering-symbolic.svg"},
    {u"leaf.fill", u"categories/emoji-nature-symbolic.svg"},
    {u"light.max", u"status/display-brightness-symbolic.svg"},
    {u"lightbulb", u"status/dialog-information-symbolic.svg"},
    {u"lightbulb.fill", u"status/dialog-information-symbolic.svg"},
    {u"line.diagonal", u"actions/list-remove-symbolic.svg"},
    {u"link", u"status/mail-attachment-symbolic.svg"},
    {u"link.badge.plus", u"actions/insert-link-symbolic.svg"},
    {u"list.bullet", u"actions/view-list-bullet-symbolic.svg"},
    {u"lock", u"status/changes-prevent-symbolic.svg"},
    {u"lock.fill", u"status/changes-prevent-symbolic.svg"},
    {u"lock.shield", u"status/security-high-symbolic.svg"},
    {u"macbook.and.iphone", u"devices/computer-symbolic.svg"},
    {u"magnifyingglass", u"actions/system-search-symbolic.svg"},
    {u"megaphone", u"devices/audio-speakers-symbolic.svg"},
    {u"megaphone.fill", u"actions/mail-send-symbolic.svg"},
    {u"metronome", u"legacy/preferences-system-time-symbolic.svg"},
    {u"mic.fill", u"devices/audio-input-microphone-symbolic.svg"},
    {u"mic.slash.fill", u"status/microphone-disabled-symbolic.svg"},
    {u"minus", u"actions/list-remove-symbolic.svg"},
    {u"minus.circle", u"actions/list-remove-symbolic.svg"},
    {u"moon.stars.fill", u"status/weather-clear-night-symbolic.svg"},
    {u"music.note", u"mimetypes/audio-x-generic-symbolic.svg"},
    {u"music.note.tv.fill", u"devices/tv-symbolic.svg", Compose::glyphOnScreen,
     u"mimetypes/audio-x-generic-symbolic.svg"},
    {u"newspaper.fill", u"mimetypes/x-office-document-symbolic.svg"},
    {u"number", nullptr, Compose::character, u"#"},
    {u"paintpalette", u"actions/color-select-symbolic.svg"},
    {u"paperplane", u"actions/document-send-symbolic.svg"},
    {u"paperplane.circle", u"actions/document-send-symbolic.svg", Compose::glyphInRing},
    {u"paperplane.circle.fill", u"actions/document-send-symbolic.svg", Compose::glyphInDisc},
    {u"paperplane.fill", u"actions/document-send-symbolic.svg"},
    {u"party.popper.fill", u"categories/emoji-activities-symbolic.svg"},
    {u"pause.fill", u"actions/media-playback-pause-symbolic.svg"},
    {u"pencil", u"actions/document-edit-symbolic.svg"},
    {u"pencil.and.scribble", u"actions/document-edit-symbolic.svg"},
    {u"person.2.fill", u"legacy/system-users-symbolic.svg"},
    {u"person.crop.circle", u"status/avatar-default-symbolic.svg"},
    {u"person.crop.circle.badge.exclamationmark", u"status/avatar-default-symbolic.svg"},
    {u"person.crop.circle.fill", u"status/avatar-default-symbolic.svg"},
    {u"photo", u"mimetypes/image-x-generic-symbolic.svg"},
    {u"photo.badge.plus", u"actions/insert-image-symbolic.svg"},
    {u"photo.on.rectangle", u"mimetypes/image-x-generic-symbolic.svg"},
    {u"photo.on.rectangle.angled", u"mimetypes/image-x-generic-symbolic.svg"},
    {u"photo.stack", u"mimetypes/image-x-generic-symbolic.svg"},
    {u"play", u"actions/media-playback-start-symbolic.svg"},
    {u"play.fill", u"actions/media-playback-start-symbolic.svg"},
    {u"play.rectangle.fill", u"actions/media-playback-start-symbolic.svg"},
    {u"plus", u"actions/list-add-symbolic.svg"},
    {u"plus.circle.fill", u"actions/list-add-symbolic.svg"},
    {u"plus.magnifyingglass", u"actions/zoom-in-symbolic.svg"},
    {u"plus.square.on.square", u"actions/edit-copy-symbolic.svg"},
    {u"plus.viewfinder", u"actions/list-add-symbolic.svg"},
    {u"point.3.connected.trianglepath.dotted", u"devices/network-wired-symbolic.svg"},
    {u"questionmark.bubble", u"status/dialog-question-symbolic.svg"},
    {u"questionmark.bubble.fill", u"status/dialog-question-symbolic.svg"},
    {u"questionmark.circle", u"status/dialog-question-symbolic.svg"},
    {u"questionmark.folder", u"places/folder-symbolic.svg"},
    {u"quote.bubble", u"actions/chat-message-new-symbolic.svg"},
    {u"quote.bubble.fill", u"actions/mail-reply-sender-symbolic.svg"},
    {u"rail.active", u"actions/view-continuous-symbolic.svg"},
    {u"rectangle.2.swap", u"actions/view-dual-symbolic.svg"},
    {u"rectangle.righthalf.inset.filled", u"actions/view-dual-symbolic.svg"},
    {u"rectangle.stack.fill", u"actions/view-paged-symbolic.svg"},
    {u"scope", u"actions/find-location-symbolic.svg"},
    {u"seal", u"emblems/emblem-default-symbolic.svg"},
    {u"settings.selection", u"emblems/emblem-system-symbolic.svg"},
    {u"sparkle", u"status/starred-symbolic.svg"},
    {u"sparkles", u"status/starred-symbolic.svg"},
    {u"sparkles.rectangle.stack", u"status/starred-symbolic.svg"},
    {u"square.and.arrow.down", u"actions/document-save-symbolic.svg"},
    {u"square.and.arrow.up", u"actions/send-to-symbolic.svg"},
    {u"square.and.pencil", u"actions/document-edit-symbolic.svg"},
    {u"square.grid.2x2", u"actions/view-grid-symbolic.svg"},
    {u"star.bubble", u"status/starred-symbolic.svg"},
    {u"star.bubble.fill", u"status/starred-symbolic.svg"},
    {u"star.fill", u"status/starred-symbolic.svg"},
    {u"stop.fill", u"actions/media-playback-stop-symbolic.svg"},
    {u"sun.max.fill", u"status/weather-clear-symbolic.svg"},
    {u"tag.fill", u"actions/bookmark-new-symbolic.svg"},
    {u"text.aligncenter", u"actions/format-justify-center-symbolic.svg"},
    {u"text.alignleft", u"actions/format-justify-left-symbolic.svg"},
    {u"text.badge.star", u"actions/format-text-bold-symbolic.svg"},
    {u"text.magnifyingglass", u"actions/edit-find-symbolic.svg"},
    {u"text.quote", u"actions/format-text-italic-symbolic.svg"},
    {u"textformat", u"actions/format-text-rich-symbolic.svg"},
    {u"textformat.size", u"actions/format-text-rich-symbolic.svg"},
    {u"timeline.selection", u"actions/view-list-symbolic.svg"},
    {u"tortoise", u"actions/media-seek-backward-symbolic.svg"},
    {u"trash", u"places/user-trash-symbolic.svg"},
    {u"trash.circle.fill", u"places/user-trash-symbolic.svg"},
    {u"wand.and.rays", u"categories/applications-graphics-symbolic.svg"},
    {u"wand.and.stars", u"categories/applications-graphics-symbolic.svg"},
    {u"waveform", u"status/network-cellular-signal-excellent-symbolic.svg"},
    {u"x.circle.fill", nullptr, Compose::letterDisc, u"x"},
    {u"xmark", u"ui/window-close-symbolic.svg"},
    {u"xmark.circle.fill", u"ui/window-close-symbolic.svg"},
    {u"xmark.octagon.fill", u"actions/process-stop-symbolic.svg"},
    {u"xmark.seal.fill", u"actions/process-stop-symbolic.svg"},
};

// Drawn for unknown names, and returned by Symbols::file when an entry has no file of its own.
constexpr const char16_t *kPlaceholder = u"status/image-missing-symbolic.svg";

// Returns the entry whose name equals `name`, or null when the name is unknown.
const SymbolEntry *find(QStringView name)
{
    const auto end = std::end(kSymbols);
    // Binary search works only because the table is sorted with the same QStringView ordering used
    // here; an entry out of order may become unfindable.
    const auto at = std::lower_bound(std::begin(kSymbols), end, name, [](const SymbolEntry &entry, QStringView key) {
        return QStringView(entry.name) < key;
    });
    // lower_bound returns the first entry not less than the key, so equality must still be
    // checked; a name that would sort between two entries returns null.
    return at != end && QStringView(at->name) == name ? at : nullptr;
}

// The parsed glyph file, read once: parsing takes longer than drawing a glyph, and a symbol is drawn in several
// sizes and tints. (Main thread only, as the pixmaps drawn from it.)
QSvgRenderer &glyph(const char16_t *file)
{
    // The map is keyed by full path, so one glyph file shared by several names is parsed only
    // once.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> parsed;
    const QString path = kIconRoot + QString::fromUtf16(file);
    // The map's operator[] inserts an empty pointer for a new path, and the check below fills it
    // in place.
    std::shared_ptr<QSvgRenderer> &renderer = parsed[path];
    if (!renderer)
        renderer = std::make_shared<QSvgRenderer>(path);
    return *renderer;
}

// The disc of the round symbols: the glyph grid of the set leaves half a pixel in 16 around its shapes.
QRectF symbolDisc(int pixels)
{
    // The inset is 1/32 of the side on each edge. For example, 32 pixels gives a disc from 1 to
    // 31, and 16 pixels a disc from 0.5 to 15.5.
    return QRectF(0, 0, pixels, pixels).adjusted(pixels / 32.0, pixels / 32.0, -pixels / 32.0, -pixels / 32.0);
}

// `text` in heavy type, centred on its own ink (not on the line's ascent and descent).
void drawCentredCharacter(QPainter &painter, const QString &text, QPointF centre, double size)
{
    // The heaviest weight, so a cut-out letter keeps enough stroke to read at small sizes.
    const QFont font = Theme::systemFont(size, QFont::Black);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The tight bounding rect covers only the glyph's ink, with coordinates relative to the
    // baseline origin.
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    // Subtracting the ink's centre from the target point puts the ink's centre exactly on
    // `centre`.
    painter.drawText(centre - ink.center(), text);
}

// Draws the symbol's shape, in any colour, into a square of `pixels`.
void drawSymbol(QPainter &painter, const SymbolEntry *entry, int pixels)
{
    // Shapes are drawn in black, and the caller's SourceIn fill later replaces the colour while
    // keeping the coverage.
    const QRectF all(0, 0, pixels, pixels);
    // A null entry is an unknown name, which gets the placeholder glyph.
    if (!entry) {
        glyph(kPlaceholder).render(&painter, all);
        return;
    }
    switch (entry->compose) {
    case Compose::glyph:
        glyph(entry->file).render(&painter, all);
        return;
    // A solid disc with the letter erased from it, leaving a letter-shaped hole.
    case Compose::letterDisc: {
        const QRectF disc = symbolDisc(pixels);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawEllipse(disc);
        // DestinationOut removes the disc's coverage wherever the letter's coverage lands.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // The letter is drawn at 0.78 of the square, centred on the disc's centre.
        drawCentredCharacter(painter, QString::fromUtf16(entry->inner), disc.center(), pixels * 0.78);
        // Normal compositing is restored, so the caller's later drawing is not erased.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    case Compose::character:
        // A bare character gets 0.85 of the square, a little more than a disc's letter, since it
        // has no disc around it.
        drawCentredCharacter(painter, QString::fromUtf16(entry->inner), all.center(), pixels * 0.85);
        return;
    // At 16 pixels the disc is 15 wide, so r = 7.5: the diamond is 15 tall and 2 × 0.78 × 7.5 =
    // 11.7 wide.
    case Compose::diamond: {
        const QRectF disc = symbolDisc(pixels);
        const QPointF c = disc.center();
        const double r = disc.width() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawPolygon(
            QPolygonF{{c.x(), c.y() - r}, {c.x() + 0.78 * r, c.y()}, {c.x(), c.y() + r}, {c.x() - 0.78 * r, c.y()}});
        return;
    }
    case Compose::glyphInRing:
    case Compose::glyphInDisc: {
        const QRectF disc = symbolDisc(pixels);
        const bool filled = entry->compose == Compose::glyphInDisc;
        // The stroke is a twelfth of the side, but at least one pixel; for example 1.33 at 16
        // pixels and 2 at 24.
        const double stroke = std::max(1.0, pixels / 12.0);
        painter.setPen(filled ? QPen(Qt::NoPen) : QPen(Qt::black, stroke));
        painter.setBrush(filled ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
        // The ring is pulled in by half its stroke, so the outer edge of the stroke falls on the
        // disc's edge instead of beyond it.
        painter.drawEllipse(filled ? disc : disc.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
        if (filled)
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        // The glyph takes half the side, centred on the disc; for the filled disc it is erased
        // from the disc instead of drawn.
        const double inner = pixels * 0.5;
        glyph(entry->file)
            .render(&painter, QRectF(disc.center() - QPointF(inner / 2, inner / 2), QSizeF(inner, inner)));
        // Normal compositing is restored after the filled case, so the caller's drawing behaves as
        // usual.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    case Compose::glyphOnScreen:
        glyph(entry->file).render(&painter, all);
        // The screen of the set's display glyphs spans x 2–14 and y 2–11 of 16.
        glyph(entry->inner)
            .render(&painter, QRectF(pixels * 4.75 / 16, pixels * 3.25 / 16, pixels * 6.5 / 16, pixels * 6.5 / 16));
        return;
    case Compose::stackedChevrons:
        // Each chevron at 0.8 of the square, drawn nearer the middle than alone, so the pair reads as one mark.
        glyph(entry->file).render(&painter, QRectF(pixels * 0.1, -pixels * 0.12, pixels * 0.8, pixels * 0.8));
        glyph(entry->inner).render(&painter, QRectF(pixels * 0.1, pixels * 0.32, pixels * 0.8, pixels * 0.8));
        return;
    }
}

// A symbol drawn at the size and pixel ratio a view asks for, when it asks: most icons are shown at one size only.
// The other modes are made from the normal pixmap by the style, as for an icon of pixmaps.
class SymbolIconEngine final : public QIconEngine {
public:
    // Keeps only the name and tint; pixels are made on demand by drawn().
    SymbolIconEngine(QString name, QColor tint)
        : m_name(std::move(name))
        , m_tint(tint)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // Symbols are square, so the smaller side of the rect is used and the square is centred in
        // it.
        const int side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        // The device's pixel ratio gives sharp pixels on high-density screens; the application's
        // ratio stands in when the painter has no device.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : qApp->devicePixelRatio();
        QRect square(QPoint(), QSize(side, side));
        square.moveCenter(rect.center());
        // The pixmap carries its pixel ratio, so it fills the `side` × `side` logical square.
        painter->drawPixmap(square, drawn(side, ratio, mode));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        // Asked for pixels rather than a painted area, the engine draws at ratio 1; a zero or
        // negative size gives a null pixmap.
        return side > 0 ? drawn(side, 1.0, mode) : QPixmap();
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // The actual size is the requested size cut to a square, and never negative.
        const int side = std::max(0, std::min(size.width(), size.height()));
        return QSize(side, side);
    }
    // These three sizes are only advertised; paint and pixmap accept any size.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {{16, 16}, {24, 24}, {32, 32}}; }
    // Not null even for an unknown name, which still draws the placeholder.
    bool isNull() override { return false; }
    QString key() const override { return u"VeskoSymbol"_s; }
    // Cloning copies the name and tint, and the cached pixmaps are shared through the two caches.
    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_tint); }

private:
    // Returns the tinted pixmap for the normal mode, and a style-made variant for every other
    // mode.
    QPixmap drawn(int side, qreal ratio, QIcon::Mode mode) const
    {
        // Comes from Symbols::pixmap's cache, so the normal mode costs a hash lookup after its
        // first draw.
        const QPixmap normal = Symbols::pixmap(m_name, side, m_tint, ratio);
        if (mode == QIcon::Normal)
            return normal;
        // The key holds every input of the generated pixmap, including the mode, so disabled and
        // active variants are cached apart.
        const QString key =
            u"VeskoSymbol|%1|%2|%3|%4|%5"_s.arg(m_name).arg(side).arg(m_tint.rgba()).arg(ratio).arg(int(mode));
        QPixmap generated;
        if (QPixmapCache::find(key, &generated))
            return generated;
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        // The current style makes the variant, for example a greyed pixmap for the disabled mode,
        // from the normal pixmap and the application palette.
        generated = QApplication::style()->generatedIconPixmap(mode, normal, &option);
        // Kept in the shared QPixmapCache, which evicts entries on its own when its limit is
        // reached.
        QPixmapCache::insert(key, generated);
        return generated;
    }

    QString m_name;
    QColor m_tint;
};

} // namespace

// True only for names in the table; composed entries count as known.
bool Symbols::isKnown(QStringView name)
{
    return find(name) != nullptr;
}

// Returns the full path of a name's glyph file. Unknown names, and entries with no file (letter
// discs, the character, the diamond), get the placeholder's path. A composed entry with a file
// returns only its first glyph's path.
QString Symbols::file(QStringView name)
{
    const SymbolEntry *entry = find(name);
    return kIconRoot + QString::fromUtf16(entry && entry->file ? entry->file : kPlaceholder);
}

// In table order, which is sorted by name.
QStringList Symbols::names()
{
    QStringList names;
    for (const SymbolEntry &entry : kSymbols)
        names.append(QString::fromUtf16(entry.name));
    return names;
}

// Returns the symbol drawn at `size` logical pixels in the tint's colour. Results are cached by
// name, size, tint and pixel ratio.
QPixmap Symbols::pixmap(QStringView name, int size, const QColor &tint, qreal devicePixelRatio)
{
    // Rendering SVG is cheap but not free; views repaint often, so keep what was drawn.
    static QHash<QString, QPixmap> cache;
    // The tint enters the key as its RGBA value, so two colours that differ only in alpha are
    // cached apart.
    const QString key = u"%1|%2|%3|%4"_s.arg(name).arg(size).arg(tint.rgba()).arg(devicePixelRatio);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;

    // Device pixels, with at least one. For example, size 14 at ratio 1.5 gives qRound(21) = 21
    // pixels.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // find returns null for an unknown name, and drawSymbol then draws the placeholder.
        drawSymbol(painter, find(name), pixels);
        // Symbolic icons are one-colour shapes: keep their coverage, take the tint's colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // With this ratio set, a 21-pixel image at ratio 1.5 lays out as 14 logical pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // The whole cache is dropped once it holds more than 512 entries, rather than evicting the
    // oldest, so it peaks at 513 entries.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon Symbols::icon(QStringView name, const QColor &tint)
{
    // The icon owns the new engine, and each size is drawn only when a view first asks for it.
    return QIcon(new SymbolIconEngine(name.toString(), tint));
}

} // namespace vesko
