// The theme's tokens and looks, checked as values: the colours views paint with, the button and card looks per
// state, the springs, and the geometry of the small controls.
#include "support/TestMain.h"
#include "ui/theme/AppMark.h"
#include "ui/theme/AppearanceMode.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/DotGridBackground.h"
#include "ui/theme/ProgressRing.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace vesko;

Q_DECLARE_METATYPE(vesko::ColorToken)
Q_DECLARE_METATYPE(vesko::ButtonKind)

namespace {

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class tst_Theme : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QTest::newRow("brand") << ColorToken::brand << u"#5b5cf6"_s << u"#8081ff"_s;
        QTest::newRow("brandSoft") << ColorToken::brandSoft << u"#ececfe"_s << u"#2a2a52"_s;
        QTest::newRow("success") << ColorToken::success << u"#1a7f45"_s << u"#3dcb7f"_s;
    }
    void tokens()
    {
        QFETCH(ColorToken, token);
        QFETCH(QString, light);
        QFETCH(QString, dark);
        QCOMPARE(Theme::colorIn(token, ColorScheme::light).name(), light);
        QCOMPARE(Theme::colorIn(token, ColorScheme::dark).name(), dark);
        Theme::instance().setScheme(ColorScheme::dark);
        QCOMPARE(themeColor(token).name(), dark);
    }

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

    void schemeChangeSignalsOnceAndRepaletteTheApplication()
    {
        QApplication *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        Theme::instance().applyTo(*app);
        QSignalSpy changed(&Theme::instance(), &Theme::changed);
        Theme::instance().setScheme(ColorScheme::dark);
        Theme::instance().setScheme(ColorScheme::dark);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
                 Theme::colorIn(ColorToken::canvas, ColorScheme::dark));
        QCOMPARE(QApplication::style()->name().toLower(), u"fusion"_s);
    }

    void fonts()
    {
        QCOMPARE(Theme::font(FontToken::appTitle).pixelSize(), 28);
        QCOMPARE(Theme::font(FontToken::appTitle).weight(), QFont::Bold);
        QCOMPARE(Theme::font(FontToken::appHeadline).weight(), QFont::DemiBold);
        QCOMPARE(Theme::font(FontToken::appKicker).pixelSize(), 11);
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
        QCOMPARE(AppearanceModes::fromRaw(u"Dark"), std::nullopt);
        QCOMPARE(AppearanceModes::fromRaw(u" light"), std::nullopt);
        QCOMPARE(AppearanceModes::fromRaw(u""), std::nullopt);
    }

    void springsSettleOnTheirTarget()
    {
        for (Spring spring : {Spring::app, Spring::gentle}) {
            const QEasingCurve curve = springCurve(spring);
            QCOMPARE(curve.valueForProgress(0), 0.0);
            QVERIFY(std::abs(curve.valueForProgress(1) - 1) < 0.002);
            // Slightly under-damped: a small overshoot, never a bounce back past the start.
            double peak = 0;
            for (int i = 0; i <= 100; ++i)
                peak = std::max(peak, curve.valueForProgress(i / 100.0));
            QVERIFY(peak > 1.0 && peak < 1.1);
        }
        QVERIFY(springDurationMs(Spring::gentle) > springDurationMs(Spring::app));
    }

    void buttonLooks()
    {
        const ButtonLook disabledPrimary = buttonLook(ButtonKind::primary, false, {false, false, false});
        QCOMPARE(disabledPrimary.fill.alphaF(), 0.4f);
        QCOMPARE(qRound(disabledPrimary.shadow.color.alphaF() * 100), 15);

        const ButtonLook hoveredPrimary = buttonLook(ButtonKind::primary, false, {true, true, false});
        QCOMPARE(qRound(hoveredPrimary.fill.alphaF() * 100), 92);
        QCOMPARE(qRound(hoveredPrimary.shadow.color.alphaF() * 100), 35);
        QCOMPARE(hoveredPrimary.shadow.radius, 12.0);
        // Hovered but disabled: the shadow stays faint.
        QCOMPARE(qRound(buttonLook(ButtonKind::primary, false, {false, true, false}).shadow.color.alphaF() * 100), 15);

        QCOMPARE(buttonLook(ButtonKind::primary, true, {}).padding, QMargins(12, 6, 12, 6));
        QCOMPARE(buttonLook(ButtonKind::primary, false, {}).padding, QMargins(18, 10, 18, 10));
        QCOMPARE(buttonLook(ButtonKind::secondary, false, {}).padding, QMargins(16, 10, 16, 10));
        QCOMPARE(buttonLook(ButtonKind::primary, false, {true, false, true}).scale, 0.97);

        const ButtonLook disabledSecondary = buttonLook(ButtonKind::secondary, false, {false, false, false});
        QCOMPARE(disabledSecondary.text.alphaF(), 0.4f);
        QCOMPARE(disabledSecondary.stroke, themeColor(ColorToken::line));
        QCOMPARE(disabledSecondary.fill, themeColor(ColorToken::surfaceRaised));
        QCOMPARE(buttonLook(ButtonKind::secondary, false, {true, true, false}).fill, themeColor(ColorToken::canvas));

        QCOMPARE(buttonLook(ButtonKind::ghost, false, {}).fill.alpha(), 0);
        QCOMPARE(buttonLook(ButtonKind::ghost, false, {true, false, true}).fill.alphaF(), 0.6f);
    }

    void nonInteractiveCardNeverLifts()
    {
        CardFrame still(16, false);
        CardFrame lively(16, true);
        still.resize(200, 100);
        lively.resize(200, 100);
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(&still, &enter);
        QCoreApplication::sendEvent(&lively, &enter);
        QVERIFY(!still.isHovering());
        QVERIFY(lively.isHovering());
        QCOMPARE(CardFrame::look(true).scale, 1.012);
        QCOMPARE(CardFrame::look(false).shadowRadius, 8.0);
        QCOMPARE(CardFrame::look(true).shadowOffsetY, 8.0);
    }

    void dotGrid_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<int>("dots");
        QTest::newRow("100x50 every 20") << QSizeF(100, 50) << 20.0 << 15;
        QTest::newRow("exact multiple") << QSizeF(40, 40) << 20.0 << 4;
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
        QCOMPARE(ProgressRing::arcSpan(0.25), -90 * 16);
        QCOMPARE(ProgressRing::arcSpan(1.3), -360 * 16);
        ProgressRing ring(4);
        ring.setProgress(2);
        QCOMPARE(ring.progress(), 1.0);
        ring.setProgress(qQNaN());
        QCOMPARE(ring.progress(), 0.0);
    }

    void appMarkOverhangs()
    {
        const QRectF image = AppMark::imageRect(22);
        QVERIFY(std::abs(image.width() - 26.84) < 1e-9);
        QVERIFY(std::abs(image.center().x() - 11) < 1e-9);
    }

    void sectionLabelIsNeverCut()
    {
        SectionLabel plain(u"Publications à venir"_s);
        SectionLabel counted(u"Publications à venir"_s, u"3"_s);
        QVERIFY(counted.minimumSizeHint().width() > plain.minimumSizeHint().width());
        plain.resize(plain.minimumSizeHint());
        QVERIFY(plain.width() >= QFontMetrics(Theme::font(FontToken::appKicker)).horizontalAdvance(u"PUBLICATIONS"_s));
    }

    void symbols()
    {
        const QStringList names = Symbols::names();
        QVERIFY(std::is_sorted(names.begin(), names.end()));
        for (const QString &name : names)
            QVERIFY2(QFile::exists(Symbols::file(name)), qPrintable(name));
        QVERIFY(Symbols::isKnown(u"calendar"));
        QVERIFY(!Symbols::isKnown(u"no.such.symbol"));
        QVERIFY(QFile::exists(Symbols::file(u"no.such.symbol")));

        const QPixmap tinted = Symbols::pixmap(u"trash", 16, QColor(255, 0, 0), 2.0);
        QCOMPARE(tinted.size(), QSize(32, 32));
        const QImage image = tinted.toImage();
        bool sawTint = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    QCOMPARE(pixel.rgb(), qRgb(255, 0, 0));
                    sawTint = true;
                }
            }
        }
        QVERIFY(sawTint);
    }
};

VESKO_GUI_TEST_MAIN(tst_Theme)
#include "tst_Theme.moc"
