/*
 * Holds each colour token's light and dark values, builds the fonts, and keeps the single
 * process-wide Theme whose scheme drives the application's palette. applyTo records the
 * application, installs ThemeStyle and the body font, then builds the palette. setScheme rebuilds
 * the palette and emits changed() only when the scheme really differs. Until applyTo has run,
 * applyPalette does nothing, so a scheme change only switches the tokens.
 */
#include "ui/theme/Theme.h"

#include "ui/theme/ThemeStyle.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

#include <array>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// One token's colour in each scheme, as a plain 0xRRGGBB value with no alpha byte.
struct TokenValues {
    QRgb light;
    QRgb dark;
};

// Text tokens keep at least 4.5:1 against canvas and surfaces in both schemes, and so does brand, which is also a
// text colour (kickers, links) on canvas, surfaces and brandSoft.
constexpr std::array<TokenValues, 9> kTokens{{
    {0xF6F6F9, 0x111115}, // canvas
    {0xFFFFFF, 0x18181E}, // surface
    {0xFFFFFF, 0x22222A}, // surfaceRaised
    {0x16161D, 0xF2F2F6}, // ink
    {0x63636F, 0xA0A0AE}, // inkMuted
    {0xE3E3EA, 0x2F2F3A}, // line
    {0x5253E6, 0x8A8BFF}, // brand
    {0xECECFE, 0x2A2A52}, // brandSoft
    {0x1A7F45, 0x3DCB7F}, // success
}};

const QString kSystemFamily = u"Inter"_s;
const QString kMonospacedFamily = u"DejaVu Sans Mono"_s;

} // namespace

Theme &Theme::instance()
{
    // A function-local static, built on the first call and shared by every later caller.
    static Theme theme;
    return theme;
}

void Theme::setScheme(ColorScheme scheme)
{
    // Setting the scheme already in force repaints nothing and emits no signal.
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    applyPalette();
    Q_EMIT changed();
}

QColor Theme::colorIn(ColorToken token, ColorScheme scheme)
{
    // The array is indexed by the enum's underlying value, so kTokens must list its rows in
    // ColorToken's declaration order. For example, brand is 6 and gives the seventh row.
    // fromRgb(QRgb) ignores the alpha byte, so every token is opaque.
    const TokenValues &values = kTokens[size_t(token)];
    return QColor::fromRgb(scheme == ColorScheme::light ? values.light : values.dark);
}

QColor Theme::onBrandIn(ColorScheme scheme)
{
    // White on the dark brand would read at about 3:1: it stays light so that it reads as text on the dark canvas.
    return scheme == ColorScheme::light ? QColor(Qt::white) : colorIn(ColorToken::canvas, ColorScheme::dark);
}

QFont Theme::systemFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font(kSystemFamily);
    // The pixel size is whole, so a fractional size is rounded: 12.5 becomes 13.
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont Theme::monospacedFont(qreal pixelSize, QFont::Weight weight)
{
    QFont font(kMonospacedFamily);
    // The hint lets font matching fall back to some monospaced face when the named family is not
    // installed.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    return font;
}

QFont Theme::font(FontToken token)
{
    switch (token) {
    case FontToken::appTitle:
        return systemFont(28, QFont::Bold);
    case FontToken::appHeadline:
        return systemFont(20, QFont::DemiBold);
    case FontToken::appKicker:
        return monospacedFont(11, QFont::DemiBold);
    case FontToken::appBody:
        return systemFont(13);
    case FontToken::appLead:
        return systemFont(15);
    }
    // Reached only for a value outside the enumerators; it falls back to the body font.
    return systemFont(13);
}

void Theme::applyTo(QApplication &application)
{
    m_application = &application;
    // The application takes ownership of the style object.
    application.setStyle(new ThemeStyle);
    application.setFont(font(FontToken::appBody));
    applyPalette();
}

void Theme::applyPalette()
{
    if (!m_application)
        return;
    // Every role the theme uses is set for all colour groups first.
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor &color) {
        palette.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, color(ColorToken::canvas));
    set(QPalette::WindowText, color(ColorToken::ink));
    set(QPalette::Base, color(ColorToken::surface));
    set(QPalette::AlternateBase, color(ColorToken::canvas));
    set(QPalette::Text, color(ColorToken::ink));
    set(QPalette::PlaceholderText, color(ColorToken::inkMuted));
    set(QPalette::Button, color(ColorToken::surfaceRaised));
    set(QPalette::ButtonText, color(ColorToken::ink));
    set(QPalette::ToolTipBase, color(ColorToken::surfaceRaised));
    set(QPalette::ToolTipText, color(ColorToken::ink));
    set(QPalette::Highlight, color(ColorToken::brand));
    set(QPalette::HighlightedText, onBrand());
    set(QPalette::Link, color(ColorToken::brand));
    set(QPalette::Mid, color(ColorToken::line));
    set(QPalette::Midlight, color(ColorToken::line));
    set(QPalette::Light, color(ColorToken::surfaceRaised));
    set(QPalette::Dark, color(ColorToken::line));
    set(QPalette::Shadow, QColor(0, 0, 0, 60));
    // These run after the All-group settings so that disabled text overrides them; in the other
    // order they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color(ColorToken::inkMuted));
    palette.setColor(QPalette::Disabled, QPalette::Text, color(ColorToken::inkMuted));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, color(ColorToken::inkMuted));
    m_application->setPalette(palette);
}

} // namespace vesko
