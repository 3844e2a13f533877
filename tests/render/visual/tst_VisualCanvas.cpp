/*
 * Checks VisualCanvas, which derives sizes, a decoded logo, screenshot and grain from a style,
 * format and template and is then painted by draw or renderCanvasImage. The tests pin the
 * per-format geometry, the logo and lockup fallbacks, when and how large the screenshot is
 * decoded, and that draw restores the painter. They also check that drawing is deterministic, that
 * the PNG and JPEG outputs carry their signatures, that both error kinds are raised, and that
 * renders on worker threads match one made on the test thread.
 */
#include "RenderStyles.h"
#include "render/visual/BrandVisualRendererError.h"
#include "render/visual/ImageEncoding.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualOutput.h"
#include "support/TestMain.h"

#include "support/ImageBytes.h"
#include "support/TestMain.h"
#include <QImageWriter>
#include <QPainter>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

VisualStyle brand()
{
    // Shared base style; tests that need a different name, logo or screenshot change a copy of it.
    return test::warmStyle(u"  Nord "_s);
}

} // namespace

class tst_VisualCanvas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formats_data();
    void formats();
    void lockup_data();
    void lockup();
    void screenshotOnlyForTheTemplatesThatShowIt_data();
    void screenshotOnlyForTheTemplatesThatShowIt();
    void grainIsTheSameInEveryCanvas();
    void drawLeavesThePainterAsItFoundIt();
    void drawingTwiceGivesTheSameImage();
    void outputSignatures_data();
    void outputSignatures();
    void bitmapThatCannotBeMadeFails();
    void encoderThatCannotFinishFails();
    void rendersFromWorkerThreads();
};

void tst_VisualCanvas::formats_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("unit");
    QTest::addColumn<double>("margin");
    // Square, portrait and story share width 1080 and unit 1.0; only story's margin differs.
    QTest::newRow("square") << int(VisualFormat::square) << QSize(1080, 1080) << 1.0 << 80.0;
    QTest::newRow("portrait") << int(VisualFormat::portrait) << QSize(1080, 1350) << 1.0 << 80.0;
    QTest::newRow("story") << int(VisualFormat::story) << QSize(1080, 1920) << 1.0 << 88.0;
    // Landscape is the only format here with a fractional unit, 0.62, and a smaller margin of 54.
    QTest::newRow("landscape") << int(VisualFormat::landscape) << QSize(1200, 630) << 0.62 << 54.0;
}

void tst_VisualCanvas::formats()
{
    QFETCH(int, format);
    QFETCH(QSize, size);
    const VisualCanvas canvas(brand(), VisualFormat(format), VisualTemplate::announcement);
    QCOMPARE(canvas.size, QSizeF(size));
    // QTEST reads the expected value from the current row's column of the same name.
    QTEST(canvas.u, "unit");
    QTEST(canvas.margin, "margin");
    // Empty content still has to give a full-size image in the render format.
    const QImage image = renderCanvasImage(canvas, VisualTemplate::announcement, {});
    QCOMPARE(image.size(), size);
    QVERIFY(hasRenderFormat(image));
}

void tst_VisualCanvas::lockup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("logo");
    QTest::addColumn<bool>("hasLogo");
    QTest::addColumn<QSize>("logoSize");
    QTest::addColumn<bool>("hasLockup");
    // A whitespace-only name trims to empty, so with no logo there is neither a logo image nor a
    // lockup.
    QTest::newRow("blank name, no logo") << u"   "_s << QByteArray() << false << QSize() << false;
    // With no logo bytes, a non-blank name alone still yields a 512 by 512 logo image and a
    // lockup.
    QTest::newRow("name gives a monogram") << u"Nord"_s << QByteArray() << true << QSize(512, 512) << true;
    // Logo bytes that do not decode fall back just like no bytes when a name is present.
    QTest::newRow("logo bytes that are no image")
        << u"Nord"_s << QByteArray("<svg>no</svg>") << true << QSize(512, 512) << true;
    // A 2000 by 1000 logo is capped so its longer side is 512, keeping the 2:1 ratio: 512 by 256,
    // with no name needed.
    QTest::newRow("logo capped at 512") << QString() << test::filledPng(QSize(2000, 1000), Qt::red) << true
                                        << QSize(512, 256) << true;
}

void tst_VisualCanvas::lockup()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, logo);
    QFETCH(bool, hasLogo);
    VisualStyle style = brand();
    style.brandName = name;
    style.logoData = logo;
    const VisualCanvas canvas(style, VisualFormat::square, VisualTemplate::announcement);
    QCOMPARE(!canvas.logo.isNull(), hasLogo);
    if (hasLogo) {
        QTEST(canvas.logo.size(), "logoSize");
        QVERIFY(hasRenderFormat(canvas.logo));
    }
    QTEST(canvas.hasLockup, "hasLockup");
    // brandName on the canvas always equals the trimmed input, even when the result is empty.
    QCOMPARE(canvas.brandName, name.trimmed());
}

void tst_VisualCanvas::screenshotOnlyForTheTemplatesThatShowIt_data()
{
    QTest::addColumn<int>("visualTemplate");
    QTest::addColumn<bool>("decoded");
    for (VisualTemplate t : allVisualTemplates())
        QTest::newRow(qPrintable(rawValue(t))) << int(t) << showsScreenshot(t);
}

void tst_VisualCanvas::screenshotOnlyForTheTemplatesThatShowIt()
{
    QFETCH(int, visualTemplate);
    VisualStyle style = brand();
    style.screenshot = test::filledPng(QSize(3000, 1500), Qt::blue);
    const VisualCanvas canvas(style, VisualFormat::portrait, VisualTemplate(visualTemplate));
    QTEST(!canvas.screenshot.isNull(), "decoded");
    if (!canvas.screenshot.isNull())
        QCOMPARE(canvas.screenshot.size(), QSize(2600, 1300));
    style.screenshot = "not an image";
    // Bytes that are no image leave the screenshot null for every template, including those that
    // show it.
    QVERIFY(VisualCanvas(style, VisualFormat::portrait, VisualTemplate(visualTemplate)).screenshot.isNull());
}

void tst_VisualCanvas::grainIsTheSameInEveryCanvas()
{
    const VisualCanvas a(brand(), VisualFormat::square, VisualTemplate::stat);
    const VisualCanvas b(brand(), VisualFormat::story, VisualTemplate::quote);
    QCOMPARE(a.grain.size(), QSize(192, 192));
    // Canvases of different formats and templates get an identical 192 by 192 grain.
    QCOMPARE(a.grain, b.grain);
}

void tst_VisualCanvas::drawLeavesThePainterAsItFoundIt()
{
    const VisualCanvas canvas(brand(), VisualFormat::landscape, VisualTemplate::announcement);
    QImage image = makeRenderBitmap(QSize(1200, 630));
    QPainter painter(&image);
    // Non-default opacity, brush and transform are set beforehand so that any of them left changed
    // by draw shows up.
    painter.setOpacity(0.5);
    painter.setBrush(Qt::green);
    painter.translate(3, 4);
    canvas.draw(VisualTemplate::announcement, {}, painter);
    QCOMPARE(painter.opacity(), 0.5);
    QCOMPARE(painter.brush().color(), QColor(Qt::green));
    QCOMPARE(painter.transform(), QTransform::fromTranslate(3, 4));
    // Antialiasing was off before draw and has to be off again afterwards.
    QVERIFY(!painter.testRenderHint(QPainter::Antialiasing));
}

void tst_VisualCanvas::drawingTwiceGivesTheSameImage()
{
    const VisualCanvas canvas(brand(), VisualFormat::square, VisualTemplate::announcement);
    const VisualContent content{u"Nouveau"_s, u"Titre"_s, u"Texte"_s, u"+25%"_s, u"Essayer"_s};
    // Two renders of one canvas and one content must be pixel-identical.
    QCOMPARE(renderCanvasImage(canvas, VisualTemplate::announcement, content),
             renderCanvasImage(canvas, VisualTemplate::announcement, content));
}

void tst_VisualCanvas::outputSignatures_data()
{
    QTest::addColumn<bool>("png");
    QTest::addColumn<QByteArray>("signature");
    // Each row compares the leading bytes of the encoded output with that format's file signature.
    QTest::newRow("PNG") << true << QByteArray("\x89PNG\r\n\x1a\n", 8);
    QTest::newRow("JPEG") << false << QByteArray("\xff\xd8\xff", 3);
}

void tst_VisualCanvas::outputSignatures()
{
    QFETCH(bool, png);
    QFETCH(QByteArray, signature);
    const QByteArray bytes = png ? renderVisualPNG(VisualTemplate::quote, {}, brand(), VisualFormat::landscape)
                                 : renderVisualJPEG(VisualTemplate::quote, {}, brand(), VisualFormat::landscape);
    QVERIFY(bytes.startsWith(signature));
    // Decoding the bytes back must give the landscape size of 1200 by 630.
    QCOMPARE(QImage::fromData(bytes).size(), QSize(1200, 630));
}

void tst_VisualCanvas::bitmapThatCannotBeMadeFails()
{
    VisualCanvas canvas(brand(), VisualFormat::square, VisualTemplate::announcement);
    // A 30000 by 30000 size is meant to make the bitmap impossible to create; both the error kind
    // and its French message are checked.
    canvas.size = QSizeF(30000, 30000);
    try {
        renderCanvasImage(canvas, VisualTemplate::announcement, {});
        QFAIL("no error thrown");
    } catch (const BrandVisualRendererError &error) {
        QCOMPARE(error.kind(), BrandVisualRendererError::Kind::contextCreationFailed);
        QCOMPARE(error.message(), u"Impossible de créer le contexte graphique."_s);
    }
}

void tst_VisualCanvas::encoderThatCannotFinishFails()
{
    try {
        // A null image cannot be encoded, so encodeImage has to throw encodingFailed.
        encodeImage(QImage(), ImageFileType::png, 0, true);
        QFAIL("no error thrown");
    } catch (const BrandVisualRendererError &error) {
        QCOMPARE(error.kind(), BrandVisualRendererError::Kind::encodingFailed);
        QCOMPARE(error.message(), u"Impossible d'encoder l'image."_s);
    }
}

void tst_VisualCanvas::rendersFromWorkerThreads()
{
    const VisualContent content{u"Nouveau"_s, u"Un titre"_s, u"Un texte"_s, u"4,8/5"_s, u"Voir"_s};
    // The reference is drawn on the test thread; four renders on the global pool must match it
    // pixel for pixel.
    const QImage reference = renderCanvasImage(VisualCanvas(brand(), VisualFormat::square, VisualTemplate::quote),
                                               VisualTemplate::quote, content);
    QList<QFuture<QImage>> renders;
    for (int i = 0; i < 4; ++i) {
        // The lambda captures content by value and builds its own canvas, so the threads share no
        // canvas or content.
        renders.append(QtConcurrent::run([content] {
            return renderCanvasImage(VisualCanvas(brand(), VisualFormat::square, VisualTemplate::quote),
                                     VisualTemplate::quote, content);
        }));
    }
    for (QFuture<QImage> &render : renders)
        QCOMPARE(render.result(), reference);
}

VESKO_GUI_TEST_MAIN(tst_VisualCanvas)
#include "tst_VisualCanvas.moc"
