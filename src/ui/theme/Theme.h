#pragma once
// The look every view is built from: the nine colour tokens in light and dark, the five fonts, and the scheme in
// force. One instance per process (`Theme::instance()`), main thread only. Views read tokens when they paint and
// listen to `changed()` to repaint when the scheme switches; no view hard-codes a colour or a font.
#include <QColor>
#include <QFont>
#include <QObject>

QT_BEGIN_NAMESPACE
class QApplication;
QT_END_NAMESPACE

namespace vesko {

enum class ColorToken { canvas, surface, surfaceRaised, ink, inkMuted, line, brand, brandSoft, success };
enum class FontToken { appTitle, appHeadline, appKicker, appBody, appLead };
enum class ColorScheme { light, dark };

class Theme : public QObject {
    Q_OBJECT
public:
    static Theme &instance();

    ColorScheme scheme() const { return m_scheme; }
    // Switches the tokens and, when an application was given to `applyTo`, its palette; emits changed() once.
    void setScheme(ColorScheme scheme);

    QColor color(ColorToken token) const { return colorIn(token, m_scheme); }
    static QColor colorIn(ColorToken token, ColorScheme scheme);
    // Text and symbols drawn on a brand fill (primary buttons, today's date): white on the light brand, the dark
    // canvas on the lighter dark brand, each at least 4.5:1.
    static QColor onBrandIn(ColorScheme scheme);
    QColor onBrand() const { return onBrandIn(m_scheme); }
    // Sizes are device-independent pixels.
    static QFont font(FontToken token);
    // The system face at a size and weight a view's own description gives.
    static QFont systemFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont monospacedFont(qreal pixelSize, QFont::Weight weight = QFont::Normal);

    // Fusion style with the theme's scroll bars (ThemeStyle), the application font and a palette made of the
    // tokens, kept in step with the scheme.
    void applyTo(QApplication &application);

Q_SIGNALS:
    void changed();

private:
    Theme() = default;
    void applyPalette();

    ColorScheme m_scheme = ColorScheme::light;
    QApplication *m_application = nullptr;
};

// Shorthands for painting code.
inline QColor themeColor(ColorToken token)
{
    return Theme::instance().color(token);
}
inline QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace vesko
