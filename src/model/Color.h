#pragma once
// Conversions between "RRGGBB" texts (the form colours take in models, prompts and replies) and display colours.
#include <QColor>
#include <QString>
#include <QStringView>

namespace vesko {

struct Color {
    // Reads a hexadecimal colour leniently: trims, drops one leading "#", accepts "0x", reads digits as far as they
    // go and keeps the low 24 bits. Never fails: text without digits gives opaque black.
    static QColor fromHex(QStringView text);
    // Writes "RRGGBB" in upper case, each component rounded half away from zero; opacity is dropped.
    // An invalid colour gives "000000".
    static QString hexString(const QColor &color);
};

} // namespace vesko
