#pragma once
// The brand inputs of one render or preview: name, colours as hex texts, font names, logo, pictures and the
// screenshots that screenshot scenes point into. Built by the caller for each render; the renderer reads it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vesko {

struct VideoStyle {
    QString brandName;
    QString primaryHex;
    QString secondaryHex;
    QString accentHex;
    QString backgroundHex;
    // Empty or a system-font word selects the system font.
    QString headlineFontName;
    QString bodyFontName;
    // No logo: a monogram is drawn instead.
    std::optional<QByteArray> logoData;
    QList<QByteArray> imageData;
    QList<QByteArray> screenshots;
};

} // namespace vesko
