#pragma once
// The brand's look for one still visual, as the studio, the automatic visual and the design-system page hand it
// to the renderer: colours as six hexadecimal digits without "#", font family names as the user typed them, and
// the logo and screenshot bytes (empty when there are none).
#include <QByteArray>
#include <QString>

namespace vesko {

struct VisualStyle {
    QString brandName;
    QString primaryHex;
    QString secondaryHex;
    QString accentHex;
    QString backgroundHex;
    QString headlineFontName;
    QString bodyFontName;
    QByteArray logoData;
    QByteArray screenshot;
};

} // namespace vesko
