#pragma once
// The one table from the symbol names views use ("calendar", "sparkles", "trash"…) to icons of the Adwaita
// symbolic set shipped with the application's packages, tinted with a theme colour. The user's icon theme is never
// consulted. An unknown name gives a neutral placeholder symbol, never an empty icon.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringView>

namespace vesko {

struct Symbols {
    // The SVG file drawn for `name`; the placeholder's file when the name is not in the table.
    static QString file(QStringView name);
    static bool isKnown(QStringView name);
    // A square pixmap of `size` device-independent pixels at `devicePixelRatio`, every opaque pixel in `tint`.
    static QPixmap pixmap(QStringView name, int size, const QColor &tint, qreal devicePixelRatio = 1.0);
    static QIcon icon(QStringView name, const QColor &tint);
    // Every name of the table, for checks.
    static QStringList names();
};

} // namespace vesko
