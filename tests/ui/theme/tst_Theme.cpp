// The theme's tokens and looks, checked as values: the colours views paint with, the button and card looks per
// state, the springs, and the geometry of the small controls.
#include "model/SocialPlatform.h"
#include "support/TestMain.h"
#include "ui/theme/AppMark.h"
#include "ui/theme/AppearanceMode.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/DotGridBackground.h"
#include "ui/theme/ProgressRing.h"
#include "ui/theme/ReadableTint.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace vesko;

// Declaring these enums as metatypes lets QTest::addColumn and QFETCH carry them as test data.
Q_DECLARE_METATYPE(vesko::ColorToken)
Q_DECLARE_METATYPE(vesko::ButtonKind)
Q_DECLARE_METATYPE(vesko::ColorScheme)

namespace {

// Relative luminance in the sRGB sense: each channel is linearised, then weighted by the eye's
// sensitivity. White gives 1 and black gives 0.
double luminance(const QColor &c)
{
    // Small values scale linearly, and larger ones follow the 2.4 power curve; for example, 0.5
    // becomes ((0.5 + 0.055) / 1.055)^2.4, which is about 0.214.
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// `top` painted with its opacity over the opaque `bottom`.
QColor over(const QColor &top, const QColor &bottom)
{
    // This is ordinary source-over blending into an opaque result. For example, a brand colour at
    // 0.12 over white gives channel × 0.12 + 1 × 0.88 for each channel.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// The contrast ratio runs from 1 for identical colours to 21 for black on white, since (1 + 0.05)
// / (0 + 0.05) = 21. Text needs 4.5 and graphics need 3.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour always goes on top, so the argument order doesn't matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class tst_Theme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls cleanup after every test function, so a test that switches to dark can't leak
    // that scheme into the next one.
    void cleanup() { Theme::instance().setScheme(ColorScheme::light); }

    void tokens_data()
    {
        QTest::addColumn<ColorToken>("token");
        QTest::addColumn<QString>("light");
        QTest::addColumn<QString>("dark");
        QTest::newRow("canvas") << ColorToken::canvas << u"#f6f6f9"_s << u"#111115"_s;
        QTest::newRow("surface") << ColorToken::surface << u"#ffffff"_s << u"#18181e"_s;
        QTest::newRow("surfaceRaised") << ColorToken::surfaceRaised << u"#ffffff"_s << u"#22222a"_s;
        QTest::newRow("ink") << ColorToken::ink << u"#16161d"_s << u"#f2f2f6"_s;
        QTest::newRow("inkMuted") << ColorToken::inkMuted << u"#63636f"_s << u"#a0a0ae"_s;
        QTest::newRow("line") << ColorToken::line << u"#e3e3ea"_s << u"#2f2f3a"_s;
        QTest::newRow("brand") << ColorToken::brand << u"#5253e6"_s << u"#8a8bff"_s;
        QTest::newRow("brandSoft") << ColorToken::brandSoft << u"#ececfe"_s << u"#2a2a52"_s;
        QTest::newRow("success") << ColorToken::success << u"#1a7f45"_s << u"#3dcb7f"_s;
    }
    // colorIn is checked with an explicit scheme, while themeColor is checked to follow whatever
    // scheme is currently set.
    void tokens()
    {
        QFETCH(ColorToken, token);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        QCOMPARE(Theme::colorIn(token, ColorScheme::light).name(), light);
        QCOMPARE(Theme::colorIn(token, ColorScheme::dark).name(), dark);
        // Switching to dark before calling themeColor shows that the implicit lookup follows the
        // current scheme rather than a fixed one.
        Theme::instance().setScheme(ColorScheme::dark);
        QCOMPARE(themeColor(token).name(), dark);
    }

    // This covers 2 schemes × 2 text tokens × 3 backgrounds, so 12 pairs must each reach 4.5:1.
    void textTokensAreReadableOnEveryBackground()
    {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            for (ColorToken text : {ColorToken::ink, ColorToken::inkMuted}) {
                for (ColorToken background : {ColorToken::canvas, ColorToken::surface, ColorToken::surfaceRaised}) {
                    const double ratio = contrast(Theme::colorIn(text, scheme), Theme::colorIn(background, scheme));
                    QVERIFY2(ratio >= 4.5,
                             qPrintable(u"%1 on %2: %3"_s.arg(int(text)).arg(int(background)).arg(ratio)));
                }
            }
        }
    }

    // Every text or symbol colour the views draw on a coloured fill, in both schemes. Fills drawn with some
    // opacity are composed over the surface they sit on.
    void textOnFillsIsReadable_data()
    {
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("fill");
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // buttonLook takes no scheme argument, so the scheme is set before it is called so
            // that each row's look belongs to that row's scheme. The scheme is put back to light
            // after the loop.
            Theme::instance().setScheme(scheme);
            const auto c = [scheme](ColorToken token) { return Theme::colorIn(token, scheme); };
            const char *name = scheme == ColorScheme::light ? "light" : "dark";
            for (bool hovering : {false, true}) {
                // The three flags are enabled, hovered and pressed, as buttonLooks below shows.
                // This yields a resting and a hovered enabled primary button.
                const ButtonLook primary = buttonLook(ButtonKind::primary, false, {true, hovering, false});
                QTest::addRow("%s: %s", name, hovering ? "hovered primary button" : "primary button")
                    << int(scheme) << primary.text << over(primary.fill, c(ColorToken::surface));
            }
            // This row uses onBrandIn as the text colour over the brand fill.
            QTest::addRow("%s: today's date", name) << int(scheme) << Theme::onBrandIn(scheme) << c(ColorToken::brand);
            QTest::addRow("%s: selected sidebar row", name)
                << int(scheme) << c(ColorToken::ink) << c(ColorToken::brandSoft);
            QTest::addRow("%s: kicker on brandSoft", name)
                << int(scheme) << c(ColorToken::brand) << c(ColorToken::brandSoft);
            QTest::addRow("%s: brand pill", name)
                << int(scheme) << c(ColorToken::brand)
                << over(withOpacity(c(ColorToken::brand), 0.12), c(ColorToken::surface));
            QTest::addRow("%s: selected platform chip", name)
                << int(scheme) << c(ColorToken::canvas) << c(ColorToken::ink);
            // Brand and success are also used as plain text colours, so they must stay readable on
            // all three backgrounds.
            for (ColorToken background : {ColorToken::canvas, ColorToken::surface, ColorToken::surfaceRaised}) {
                QTest::addRow("%s: brand text on background %d", name, int(background))
                    << int(scheme) << c(ColorToken::brand) << c(background);
                QTest::addRow("%s: success text on background %d", name, int(background))
                    << int(scheme) << c(ColorToken::success) << c(background);
            }
        }
        Theme::instance().setScheme(ColorScheme::light);
    }
    void textOnFillsIsReadable()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, fill);
        const double ratio = contrast(text, fill);
        QVERIFY2(ratio >= 4.5, qPrintable(u"%1 on %2: %3"_s.arg(text.name(), fill.name()).arg(ratio)));
    }

    // applyTo installs the theme's palette and style on the application, so the checks below read
    // them back from QApplication.
    void schemeChangeSignalsOnceAndRepaletteTheApplication()
    {
        QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        Theme::instance().applyTo(*app);
        QSignalSpy changed(&Theme::instance(), &Theme::changed);
        Theme::instance().setScheme(ColorScheme::dark);
        // Setting the same scheme again must not emit changed a second time, which is why the
        // count is exactly 1.
        Theme::instance().setScheme(ColorScheme::dark);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 Theme::colorIn(ColorToken::canvas, ColorScheme::dark));
        // The style is a proxy over Fusion, so this cast must succeed and its base style must
        // report the name "fusion".
        auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name().toLower(), u"fusion"_s);
    }

    void fonts()
    {
        QCOMPARE(Theme::font(FontToken::appTitle).pixelSize(), 28);
        QCOMPARE(Theme::font(FontToken::appTitle).weight(), QFont::Bold);
        QCOMPARE(Theme::font(FontToken::appHeadline).weight(), QFont::DemiBold);
        QCOMPARE(Theme::font(FontToken::appKicker).pixelSize(), 11);
        // QFontInfo reports the font that was actually matched, not the one that was requested, so
        // these checks fail if the requested family can't be found.
        QVERIFY(QFontInfo(Theme::font(FontToken::appKicker)).fixedPitch());
        QCOMPARE(Theme::font(FontToken::appLead).pixelSize(), 15);
        QCOMPARE(QFontInfo(Theme::font(FontToken::appBody)).family(), u"Inter"_s);
    }

    void appearanceModes()
    {
        QCOMPARE(AppearanceModes::all(),
                 (QList<AppearanceMode>{AppearanceMode::system, AppearanceMode::light, AppearanceMode::dark}));
        for (AppearanceMode mode : AppearanceModes::all())
            QCOMPARE(AppearanceModes::fromRaw(AppearanceModes::raw(mode)), mode);
        // fromRaw matches exactly: it accepts no other case, no surrounding spaces, and no empty
        // string.
        QCOMPARE(AppearanceModes::fromRaw(u"Dark"), std::nullopt);
        QCOMPARE(AppearanceModes::fromRaw(u" light"), std::nullopt);
        QCOMPARE(AppearanceModes::fromRaw(u""), std::nullopt);
    }

    void springsSettleOnTheirTarget()
    {
        for (Spring spring : {Spring::app, Spring::gentle}) {
            const QEasingCurve curve = springCurve(spring);
            // Each curve starts at 0 and must end within 0.002 of 1.
            QCOMPARE(curve.valueForProgress(0), 0.0);
            QVERIFY(std::abs(curve.valueForProgress(1) - 1) < 0.002);
            // Slightly under-damped: a small overshoot, never a bounce back past the start.
            double peak = 0;
            // 101 evenly spaced samples look for the overshoot peak, which must lie strictly
            // between 1 and 1.1.
            for (int i = 0; i <= 100; ++i)
                peak = std::max(peak, curve.valueForProgress(i / 100.0));
            QVERIFY(peak > 1.0 && peak < 1.1);
        }
        QVERIFY(springDurationMs(Spring::gentle) > springDurationMs(Spring::app));
    }

    void buttonLooks()
    {
        const ButtonLook disabledPrimary = buttonLook(ButtonKind::primary, false, {false, false, false});
        // The flags {false, false, false} mean disabled. The value 0.4f survives the 8-bit alpha
        // exactly, because 0.4 × 255 is 102.
        QCOMPARE(disabledPrimary.fill.alphaF(), 0.4f);
        // Alphas are compared in hundredths because the alpha is stored in 8 bits. For example,
        // 0.15 × 255 = 38.25 is stored as 38, and 38 / 255 ≈ 0.149 rounds back to 15.
        QCOMPARE(qRound(disabledPrimary.shadow.color.alphaF() * 100), 15);

        const ButtonLook hoveredPrimary = buttonLook(ButtonKind::primary, false, {true, true, false});
        QCOMPARE(qRound(hoveredPrimary.fill.alphaF() * 100), 92);
        QCOMPARE(qRound(hoveredPrimary.shadow.color.alphaF() * 100), 35);
        QVERIFY(hoveredPrimary.shadow.radius > buttonLook(ButtonKind::primary, false, {}).shadow.radius);
        // Hovered but disabled: the shadow stays faint.
        QCOMPARE(qRound(buttonLook(ButtonKind::primary, false, {false, true, false}).shadow.color.alphaF() * 100), 15);

        // The second argument selects the compact padding of 12 by 6, against 18 by 10 for the
        // regular primary button.
        QCOMPARE(buttonLook(ButtonKind::primary, true, {}).padding, QMargins(12, 6, 12, 6));
        QCOMPARE(buttonLook(ButtonKind::primary, false, {}).padding, QMargins(18, 10, 18, 10));
        QCOMPARE(buttonLook(ButtonKind::secondary, false, {}).padding, QMargins(16, 10, 16, 10));
        // A pressed button (third flag) shrinks to 97%.
        QCOMPARE(buttonLook(ButtonKind::primary, false, {true, false, true}).scale, 0.97);

        const ButtonLook disabledSecondary = buttonLook(ButtonKind::secondary, false, {false, false, false});
        QCOMPARE(disabledSecondary.text.alphaF(), 0.4f);
        QCOMPARE(disabledSecondary.stroke, themeColor(ColorToken::line));
        QCOMPARE(disabledSecondary.fill, themeColor(ColorToken::surfaceRaised));
        QCOMPARE(buttonLook(ButtonKind::secondary, false, {true, true, false}).fill, themeColor(ColorToken::canvas));

        // A ghost button has a transparent fill at rest and a 60% fill when pressed.
        QCOMPARE(buttonLook(ButtonKind::ghost, false, {}).fill.alpha(), 0);
        QCOMPARE(buttonLook(ButtonKind::ghost, false, {true, false, true}).fill.alphaF(), 0.6f);
    }

    void buttonShadowsFitInsideTheButton()
    {
        // A shadow spreads 0.6 × its radius around the shape, moved by its offset; the margins must hold it all,
        // or the widget's edges cut it flat.
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            Theme::instance().setScheme(scheme);
            for (ButtonKind kind : {ButtonKind::primary, ButtonKind::secondary, ButtonKind::ghost}) {
                // Bits 1, 2 and 4 of state drive the enabled, hovered and pressed flags, so states
                // 0 to 7 cover every combination.
                for (int state = 0; state < 8; ++state) {
                    const ShadowLook shadow =
                        buttonLook(kind, false, {bool(state & 1), bool(state & 2), bool(state & 4)}).shadow;
                    // A shadow that is invisible or has no radius needs no room, so it is skipped.
                    if (shadow.color.alpha() == 0 || shadow.radius <= 0)
                        continue;
                    // As an example, radius 10 with offset (0, 4) spreads 6, so it needs 6 − 4 = 2
                    // pixels on top and 6 + 4 = 10 pixels on the bottom.
                    const qreal spread = shadow.radius * 0.6;
                    QVERIFY(spread + std::abs(shadow.offset.x()) <= buttonShadowMargins.left());
                    QVERIFY(spread + std::abs(shadow.offset.x()) <= buttonShadowMargins.right());
                    QVERIFY(spread - shadow.offset.y() <= buttonShadowMargins.top());
                    QVERIFY(spread + shadow.offset.y() <= buttonShadowMargins.bottom());
                }
            }
        }
        // So must the focus ring, all around.
        for (const int margin : {buttonShadowMargins.left(), buttonShadowMargins.top(), buttonShadowMargins.right(),
                                 buttonShadowMargins.bottom()})
            QVERIFY(buttonFocusGap + buttonFocusWidth <= margin);
        // The label's room is kept whole inside the margins.
        ThemedButton button(u"Planifier"_s, ButtonKind::primary);
        const ButtonLook look = buttonLook(ButtonKind::primary, false, {});
        // The size hint is the font height plus the padding (10 + 10 for a regular primary button)
        // plus the shadow margins, so nothing of the label's room is taken by the margins.
        QCOMPARE(button.sizeHint().height(), QFontMetrics(look.font).height() + look.padding.top()
                                                 + look.padding.bottom() + buttonShadowMargins.top()
                                                 + buttonShadowMargins.bottom());
    }

    // The keyboard focus shows on every kind of button, light and dark. On a surface, the focused button differs
    // from the same button without focus along a ring all around it: pixels that change by 3:1 at least, as many
    // as the shape's outline has, in a colour that stands out from the surfaces around and from the button's fill.
    void focusShowsOnEveryButton_data()
    {
        QTest::addColumn<ButtonKind>("kind");
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<ColorToken>("behind");
        // 3 kinds × 2 schemes × 2 backgrounds give 12 rows.
        const std::pair<const char *, ButtonKind> kinds[] = {
            {"primary", ButtonKind::primary}, {"secondary", ButtonKind::secondary}, {"ghost", ButtonKind::ghost}};
        for (const auto &[name, kind] : kinds) {
            for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
                const char *schemeName = scheme == ColorScheme::light ? "light" : "dark";
                QTest::addRow("%s, %s, on a card", name, schemeName) << kind << scheme << ColorToken::surface;
                QTest::addRow("%s, %s, on the canvas", name, schemeName) << kind << scheme << ColorToken::canvas;
            }
        }
    }
    void focusShowsOnEveryButton()
    {
        QFETCH(ButtonKind, kind);
        QFETCH(ColorScheme, scheme);
        QFETCH(ColorToken, behind);
        Theme::instance().setScheme(scheme);
        // The host fills itself with the background colour under test, so grabbing the button's
        // area also captures what lies around the shape.
        QWidget host;
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, themeColor(behind));
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        // A second, focusable widget lets focus be placed elsewhere first, which gives an
        // unfocused image to compare against.
        auto *button = new ThemedButton(u"Planifier"_s, kind, false, &host);
        auto *elsewhere = new QPushButton(u"Ailleurs"_s, &host);
        button->move(20, 20);
        button->resize(button->sizeHint());
        elsewhere->move(20, 100);
        host.resize(240, 160);
        host.show();
        host.activateWindow();
        // Focus takes effect only in an active window, so the test waits for activation before
        // moving focus.
        QVERIFY(QTest::qWaitForWindowActive(&host));

        // TabFocusReason gives keyboard focus, which is the focus this test is about.
        elsewhere->setFocus(Qt::TabFocusReason);
        QVERIFY(!button->hasFocus());
        // The host is grabbed over the button's geometry, so both images have the same size and
        // include the button's shadow margins.
        const QImage without = host.grab(button->geometry()).toImage();
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        const QImage with = host.grab(button->geometry()).toImage();
        QCOMPARE(with.size(), without.size());

        // Every pixel whose colour changes by a 3:1 contrast or more counts towards the ring.
        int changed = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                changed += contrast(with.pixelColor(x, y), without.pixelColor(x, y)) >= 3.0 ? 1 : 0;
        const QSize shape = button->size().shrunkBy(buttonShadowMargins);
        // The outline is the shape's perimeter after the margins are removed. For example, a 100 ×
        // 36 shape needs at least 272 changed pixels.
        const int outline = 2 * (shape.width() + shape.height());
        QVERIFY2(changed >= outline, qPrintable(u"%1 pixels changed, the outline has %2"_s.arg(changed).arg(outline)));

        const ButtonLook look = buttonLook(kind, false, {});
        for (const ColorToken surface : {ColorToken::canvas, ColorToken::surface, ColorToken::surfaceRaised})
            QVERIFY2(contrast(look.focusRing, themeColor(surface)) >= 3.0, qPrintable(look.focusRing.name()));
        // The fill may be translucent, so it is composed over the background first. Against it the
        // ring needs only 2.5:1, while against each surface it needs 3:1.
        const QColor fill = over(look.fill, themeColor(behind));
        QVERIFY2(contrast(look.focusRing, fill) >= 2.5, qPrintable(look.focusRing.name() + u" on "_s + fill.name()));
    }

    void scrollBarsAreThinAndWithoutArrows()
    {
        QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        // The scroll bar is measured with the application style that applyTo installs.
        Theme::instance().applyTo(*app);
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 300);
        bar.setPageStep(100);
        // A range of 0 to 300 with a page of 100 means 400 units of content, of which 100 are
        // shown.
        bar.setValue(150);
        bar.resize(bar.sizeHint().width(), 200);
        QVERIFY(bar.sizeHint().width() <= 10);
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.value();
        option.sliderValue = bar.value();
        option.pageStep = bar.pageStep();
        option.singleStep = bar.singleStep();
        QStyle *style = QApplication::style();
        // Empty rectangles for the add-line and sub-line controls mean the bar has no arrow
        // buttons, so the whole height is groove.
        QVERIFY(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar).isEmpty());
        QVERIFY(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, &bar).isEmpty());
        const QRect thumb = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        // A quarter of the content is shown: a quarter of the bar, halfway down.
        QCOMPARE(thumb.height(), 50);
        // The thumb is 200 × 100 / 400 = 50 pixels tall. A value of 150 out of 300 puts it halfway
        // through the remaining 150 pixels of travel, so its top is at 75.
        QCOMPARE(thumb.top(), 75);
        // The point y = 100 falls inside the thumb's span of 75 to 125, while y = 190 lies below
        // it, in the add-page area.
        QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 100), &bar),
                 QStyle::SC_ScrollBarSlider);
        QCOMPARE(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 190), &bar),
                 QStyle::SC_ScrollBarAddPage);
    }

    // The hover spring overshoots past both ends; every colour painted on the way stays valid (an invalid one
    // paints black and warns).
    void overshootingHoverPaintsValidColours_data()
    {
        QTest::addColumn<qreal>("amount");
        QTest::newRow("undershoot on leaving") << -0.4;
        QTest::newRow("overshoot on entering") << 1.4;
    }
    void overshootingHoverPaintsValidColours()
    {
        QFETCH(qreal, amount);
        // A static list is used because the handler must convert to a plain function pointer, so
        // the lambda can't capture anything.
        static QStringList warnings;
        warnings.clear();
        // Only non-debug messages are collected, because an invalid colour reports itself as a
        // warning.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type != QtDebugMsg)
                    warnings.append(text);
            });
        ThemedButton button(u"Planifier"_s, ButtonKind::primary);
        button.resize(button.sizeHint());
        button.setHoverAmount(amount);
        CardFrame card(16, true);
        card.resize(200, 100);
        card.setHoverAmount(amount);
        const QImage buttonImage = button.grab().toImage();
        // The card is grabbed only to paint it, so that any warnings it raises are collected.
        card.grab();
        // The previous handler is restored before any check runs, so a failing QVERIFY, which
        // returns early, can't leave the capturing handler installed.
        qInstallMessageHandler(previous);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
        // Beside the label, the fill: the brand colour, not black.
        const QColor fill = buttonImage.pixelColor(buttonShadowMargins.left() + 6, buttonImage.height() / 2);
        const QColor brand = themeColor(ColorToken::brand);
        QVERIFY2(std::abs(fill.red() - brand.red()) + std::abs(fill.green() - brand.green())
                         + std::abs(fill.blue() - brand.blue())
                     < 80,
                 qPrintable(fill.name()));
    }

    void nonInteractiveCardNeverLifts()
    {
        CardFrame still(16, false);
        CardFrame lively(16, true);
        still.resize(200, 100);
        lively.resize(200, 100);
        // The enter event is sent directly, so no real pointer or visible window is needed.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(&still, &enter);
        QCoreApplication::sendEvent(&lively, &enter);
        QVERIFY(!still.isHovering());
        QVERIFY(lively.isHovering());
        // Only an interactive card gets the 1.2% scale-up as its lifted look.
        QCOMPARE(CardFrame::look(true).scale, 1.012);
        QCOMPARE(CardFrame::look(false).shadowRadius, 8.0);
        QCOMPARE(CardFrame::look(true).shadowOffsetY, 8.0);
    }

    void dotGrid_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<int>("dots");
        // The expected counts match ceil(size / spacing) per axis: 100 / 20 gives 5 columns and 50
        // / 20 rounds up to 3 rows, which makes 15.
        QTest::newRow("100x50 every 20") << QSizeF(100, 50) << 20.0 << 15;
        // Here 40 / 20 gives exactly 2 per axis, not 3, so the far edge gets no extra dot.
        QTest::newRow("exact multiple") << QSizeF(40, 40) << 20.0 << 4;
        // Zero, negative and NaN spacing must all yield no dots rather than an endless or
        // undefined grid.
        QTest::newRow("no width") << QSizeF(0, 50) << 20.0 << 0;
        QTest::newRow("zero spacing") << QSizeF(100, 50) << 0.0 << 0;
        QTest::newRow("negative spacing") << QSizeF(100, 50) << -5.0 << 0;
        QTest::newRow("not a number") << QSizeF(100, 50) << qQNaN() << 0;
    }
    void dotGrid()
    {
        QFETCH(QSizeF, size);
        QFETCH(qreal, spacing);
        QFETCH(int, dots);
        QCOMPARE(int(DotGridBackground::dotPositions(size, spacing).size()), dots);
    }

    void progressRingArc()
    {
        QCOMPARE(ProgressRing::arcSpan(0), 0);
        // Qt measures arcs in sixteenths of a degree, with negative values running clockwise, so a
        // quarter is −90 × 16 = −1440. Progress above 1 is clamped to a full circle.
        QCOMPARE(ProgressRing::arcSpan(0.25), -90 * 16);
        QCOMPARE(ProgressRing::arcSpan(1.3), -360 * 16);
        ProgressRing ring(4);
        // setProgress clamps 2 to 1 and turns NaN into 0.
        ring.setProgress(2);
        QCOMPARE(ring.progress(), 1.0);
        ring.setProgress(qQNaN());
        QCOMPARE(ring.progress(), 0.0);
    }

    void appMarkOverhangs()
    {
        const QRectF image = AppMark::imageRect(22);
        // The image is 22 × 1.22 = 26.84 wide and is centred on the 22-pixel box, so it overhangs
        // by 2.42 on each side.
        QVERIFY(std::abs(image.width() - 26.84) < 1e-9);
        QVERIFY(std::abs(image.center().x() - 11) < 1e-9);
    }

    void sectionLabelIsNeverCut()
    {
        SectionLabel plain(u"Publications à venir"_s);
        SectionLabel counted(u"Publications à venir"_s, u"3"_s);
        QVERIFY(counted.minimumSizeHint().width() > plain.minimumSizeHint().width());
        plain.resize(plain.minimumSizeHint());
        // The width is measured on the first word in upper case in the kicker font, so the label's
        // minimum width keeps at least that word whole.
        QVERIFY(plain.width() >= QFontMetrics(Theme::font(FontToken::appKicker)).horizontalAdvance(u"PUBLICATIONS"_s));
    }

    void symbols()
    {
        const QStringList names = Symbols::names();
        // names() must come back sorted.
        QVERIFY(std::is_sorted(names.begin(), names.end()));
        for (const QString &name : names)
            QVERIFY2(QFile::exists(Symbols::file(name)), qPrintable(name));
        QVERIFY(Symbols::isKnown(u"calendar"));
        QVERIFY(!Symbols::isKnown(u"no.such.symbol"));
        // An unknown name still resolves to a file that exists; the placeholder test below draws
        // that file.
        QVERIFY(QFile::exists(Symbols::file(u"no.such.symbol")));

        const QPixmap tinted = Symbols::pixmap(u"trash", 16, QColor(255, 0, 0), 2.0);
        // A 16-pixel symbol at pixel ratio 2 is 32 × 32 device pixels.
        QCOMPARE(tinted.size(), QSize(32, 32));
        const QImage image = tinted.toImage();
        bool sawTint = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only fully opaque pixels must match the tint exactly, because antialiased edge
                // pixels are blended. sawTint ensures that at least one pixel was checked.
                if (pixel.alpha() == 255) {
                    QCOMPARE(pixel.rgb(), qRgb(255, 0, 0));
                    sawTint = true;
                }
            }
        }
        QVERIFY(sawTint);
    }

    // An icon is drawn at the size and pixel ratio it is shown at, not scaled from another size; its disabled
    // look is the style's, made from that drawing.
    void symbolIconsAreDrawnAtTheSizeShown_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("16 at 1") << 16 << 1.0;
        QTest::newRow("18 at 2") << 18 << 2.0;
        QTest::newRow("13 at 3") << 13 << 3.0;
        QTest::newRow("40 at 1") << 40 << 1.0;
    }
    void symbolIconsAreDrawnAtTheSizeShown()
    {
        QFETCH(int, size);
        QFETCH(qreal, ratio);
        const QColor tint(20, 120, 220);
        const QIcon icon = Symbols::icon(u"trash", tint);
        QVERIFY(!icon.isNull());
        // The icon reports exactly the size it is asked for. At ratio 3, for example, a 13-pixel
        // icon is 39 × 39 device pixels.
        QCOMPARE(icon.actualSize(QSize(size, size)), QSize(size, size));
        const QImage drawn = Symbols::pixmap(u"trash", size, tint, ratio).toImage();

        // The icon's own pixmap, and the icon painted through a QPainter on a canvas with the same
        // pixel ratio, must both equal a direct draw at that size.
        const QPixmap shown = icon.pixmap(QSize(size, size), ratio);
        QCOMPARE(shown.deviceIndependentSize(), QSizeF(size, size));
        QCOMPARE(shown.toImage().convertToFormat(drawn.format()), drawn);

        QImage canvas(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        canvas.fill(Qt::transparent);
        {
            QPainter painter(&canvas);
            icon.paint(&painter, QRect(0, 0, size, size));
        }
        QCOMPARE(canvas.convertToFormat(drawn.format()), drawn);

        // The disabled pixmap must equal the style's generated disabled version of the direct
        // drawing, and it must actually differ from that drawing.
        const QImage disabled = icon.pixmap(QSize(size, size), ratio, QIcon::Disabled).toImage();
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        const QImage expected =
            QApplication::style()->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(drawn), &option).toImage();
        QCOMPARE(disabled.size(), drawn.size());
        QCOMPARE(disabled.convertToFormat(expected.format()), expected);
        QVERIFY(disabled.convertToFormat(drawn.format()) != drawn);
    }

    // The platforms' marks are drawn from what their symbols name, so no two look alike and none is the
    // placeholder; the chips, calendar cards and variant tabs draw them at 10 to 14 pixels.
    // A platform's mark keeps its brand colour where it shows (3:1 for graphics) and takes the ink where it would
    // not (X's near-black on the dark canvas).
    void platformMarksShowOnTheCanvas()
    {
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            Theme::instance().setScheme(scheme);
            const QColor canvas = Theme::colorIn(ColorToken::canvas, scheme);
            for (SocialPlatform platform : SocialPlatforms::selectable()) {
                // readableTint reads the current scheme, so the scheme is set before each pass. It
                // returns either the platform's own colour or the scheme's ink.
                const QColor tint = readableTint(color(platform));
                QVERIFY2(contrast(tint, canvas) >= 3.0, qPrintable(displayName(platform)));
                QVERIFY(tint == color(platform) || tint == Theme::colorIn(ColorToken::ink, scheme));
            }
        }
        // This check runs after the loop, while the scheme is still dark.
        QCOMPARE(readableTint(color(SocialPlatform::x)), Theme::colorIn(ColorToken::ink, ColorScheme::dark));
        Theme::instance().setScheme(ColorScheme::light);
        QCOMPARE(readableTint(color(SocialPlatform::x)), color(SocialPlatform::x));
    }

    void platformMarksAreToldApart()
    {
        const auto shape = [](const QString &name, int size) {
            // Converting to Alpha8 keeps only coverage, so only the shapes are compared and the
            // colours play no part.
            QImage image = Symbols::pixmap(name, size, Qt::black, 2.0).toImage().convertToFormat(QImage::Format_Alpha8);
            return image;
        };
        const auto difference = [](const QImage &a, const QImage &b) {
            int differing = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x)
                    differing += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 96;
            // The result is a fraction of the image. At size 10 and ratio 2 the image has 400
            // pixels, so more than 40 must differ to pass the 0.1 threshold.
            return double(differing) / (a.width() * a.height());
        };
        const QList<SocialPlatform> platforms = SocialPlatforms::selectable();
        for (int size : {10, 14}) {
            const QImage placeholder = shape(u"no.such.symbol"_s, size);
            for (qsizetype i = 0; i < platforms.size(); ++i) {
                const QString name = symbolName(platforms[i]);
                QVERIFY2(Symbols::isKnown(name), qPrintable(name));
                const QImage mark = shape(name, size);
                QVERIFY2(difference(mark, placeholder) > 0.1, qPrintable(name));
                // With j < i, each pair of platforms is compared once.
                for (qsizetype j = 0; j < i; ++j) {
                    const QString other = symbolName(platforms[j]);
                    QVERIFY2(difference(mark, shape(other, size)) > 0.1, qPrintable(name + u" / "_s + other));
                }
            }
        }
        // A lettered disc is a disc with its letter cut out: solid at the rim, open inside.
        const QImage f = shape(u"f.circle.fill"_s, 16);
        // Size 16 at ratio 2 gives 32 × 32 pixels, and (16, 3) lies on the disc's rim at the top
        // centre.
        QCOMPARE(qAlpha(f.pixel(16, 3)), 255);
        int open = 0;
        // In the central 16 × 16 block of 256 pixels, more than 20 must be nearly transparent
        // (alpha below 64).
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x)
                open += qAlpha(f.pixel(x, y)) < 64;
        QVERIFY(open > 20);
    }
};

VESKO_GUI_TEST_MAIN(tst_Theme)
#include "tst_Theme.moc"
