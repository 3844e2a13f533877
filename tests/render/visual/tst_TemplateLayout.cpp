/*
 * Checks where templates place their texts, by rendering a canvas once with content and once empty
 * and taking the box of pixels that changed between the two. One test places a short announcement
 * in the vertical middle of its band in portrait; the other crowds several templates with long
 * texts in square and landscape and requires every text to stay inside the canvas. Fonts are
 * registered first so that text sizes match what the renderer uses.
 */
#include "RenderStyles.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualOutput.h"
#include "support/TestMain.h"

#include "support/TestMain.h"
#include <QTest>

using namespace vesko;
using namespace Qt::StringLiterals;

// Registers VisualContent with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(VisualContent)

namespace {

VisualStyle style()
{
    return test::nordStyle(u"Nord"_s);
}

// The rectangle of pixels that differ by more than `threshold` in a channel: where the texts were drawn.
QRect changedBounds(const QImage &a, const QImage &b, int threshold)
{
    // Both images must have the same size. Alpha is not compared, only the three colour channels.
    QRect bounds;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qRed(pa[x]) - qRed(pb[x])) > threshold || std::abs(qGreen(pa[x]) - qGreen(pb[x])) > threshold
                || std::abs(qBlue(pa[x]) - qBlue(pb[x])) > threshold)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

QRect textBounds(VisualTemplate t, VisualFormat f, const VisualContent &content)
{
    const VisualCanvas canvas(style(), f, t);
    // A difference of more than 40 in a channel ignores slight changes such as antialiasing.
    return changedBounds(renderCanvasImage(canvas, t, content), renderCanvasImage(canvas, t, {}), 40);
}

const QString longWords = u"Une annonce beaucoup trop longue pour tenir sur les lignes prévues, qui doit rétrécir "
                          u"jusqu'à son plancher et rester malgré tout dans le cadre de l'image"_s;

} // namespace

class tst_TemplateLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { registerRenderFonts(); }
    void announcementCentresShortWordsInItsBand();
    void wordsThatFitAtTheFloorStayInside_data();
    void wordsThatFitAtTheFloorStayInside();
};

void tst_TemplateLayout::announcementCentresShortWordsInItsBand()
{
    // Portrait: the band runs from 80 + 58 + 56 = 194 to 0.82 × 1350 − 56 = 1051.
    const QRect text = textBounds(VisualTemplate::announcement, VisualFormat::portrait,
                                  {u"Info"_s, u"Court"_s, {}, {}, u"Voir"_s});
    // Two pixels of tolerance above the band top for antialiased edges.
    QVERIFY(text.top() >= 194 - 2);
    QVERIFY(text.bottom() <= 1051);
    // The midpoint of the band is (194 + 1051) / 2 = 622.5; the text centre must be within 30
    // pixels of it.
    QVERIFY2(std::abs(text.center().y() - (194 + 1051) / 2.0) < 30, qPrintable(QString::number(text.center().y())));
}

void tst_TemplateLayout::wordsThatFitAtTheFloorStayInside_data()
{
    QTest::addColumn<int>("visualTemplate");
    QTest::addColumn<int>("format");
    QTest::addColumn<VisualContent>("content");
    // Templates whose panels do not move with their texts, so that the texts are what differs from an empty render.
    const VisualContent crowded{u"Nouveau"_s, longWords, longWords, {}, u"Essayer maintenant"_s};
    // Five templates by two formats give ten rows, each tagged "template-format".
    for (VisualTemplate t : {VisualTemplate::announcement, VisualTemplate::stat, VisualTemplate::quote,
                             VisualTemplate::dockIcon, VisualTemplate::features}) {
        for (VisualFormat f : {VisualFormat::square, VisualFormat::landscape})
            QTest::newRow(qPrintable(rawValue(t) + u'-' + rawValue(f))) << int(t) << int(f) << crowded;
    }
}

void tst_TemplateLayout::wordsThatFitAtTheFloorStayInside()
{
    QFETCH(int, visualTemplate);
    QFETCH(int, format);
    QFETCH(VisualContent, content);
    const QSize size = pixelSize(VisualFormat(format));
    const QRect text = textBounds(VisualTemplate(visualTemplate), VisualFormat(format), content);
    QVERIFY(!text.isEmpty());
    // The words shrink until they fit: nothing of them is cut by the canvas edges.
    QVERIFY2(text.left() > 0 && text.top() > 0 && text.right() < size.width() - 1 && text.bottom() < size.height() - 1,
             qPrintable(u"%1,%2 %3×%4"_s.arg(text.x()).arg(text.y()).arg(text.width()).arg(text.height())));
}

VESKO_GUI_TEST_MAIN(tst_TemplateLayout)
#include "tst_TemplateLayout.moc"
