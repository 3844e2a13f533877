/*
 * Renders every visual template in every format under five stress cases and checks each image for
 * size, pixel format and opaque corners. The cases are light and dark backgrounds, empty and
 * overlong texts, and logo and screenshot bytes that cannot be decoded. Each test row fixes one
 * template and builds its format-by-case list of Render entries. It maps check over that list on a
 * three-thread pool, then fails on the first non-empty result. check turns any std::exception into
 * its message, so a throwing render fails its row like any other bad image.
 */
#include "RenderStyles.h"
#include "render/visual/RenderBitmap.h"
#include "render/visual/RenderFonts.h"
#include "render/visual/VisualCanvas.h"
#include "render/visual/VisualOutput.h"
#include "support/TestMain.h"

#include "support/TestMain.h"
#include <QTest>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

using namespace vesko;
using namespace Qt::StringLiterals;

namespace {

// Failure messages print the case as int(kind), so light reports as 0 and notAnImageLogo as 4;
// reordering the enumerators changes those reports.
enum class Case { light, dark, emptyTexts, longTexts, notAnImageLogo };

// One unit of work for the pool, holding everything check needs to rebuild the canvas and content
// on its own thread.
struct Render {
    VisualTemplate visualTemplate;
    VisualFormat format;
    Case kind;
};

VisualStyle styleFor(Case kind)
{
    VisualStyle style = test::nordStyle(u"Atelier Nord"_s);
    // Only light overrides the background; dark, emptyTexts and longTexts keep the base style's
    // colours.
    if (kind == Case::light)
        style.backgroundHex = u"FAF7F2"_s;
    // Both image fields get bytes that are no image, so the canvas must cope with failed decoding.
    if (kind == Case::notAnImageLogo) {
        style.logoData = "<svg xmlns='http://www.w3.org/2000/svg'><broken";
        style.screenshot = QByteArray(5000, '\x7f');
    }
    return style;
}

VisualContent contentFor(Case kind)
{
    // Empty braces value-initialise every text, so every element the template draws gets a blank
    // string.
    if (kind == Case::emptyTexts)
        return {};
    if (kind == Case::longTexts) {
        const QString word = u"Anticonstitutionnellement "_s;
        // A long word repeated with spaces forces wrapping, e.g. 16 copies of the 26-character
        // word give 416 characters in the second field.
        return {word.repeated(4), word.repeated(16), (word + u"· "_s).repeated(12), u"1 234 567 890 123 456 789 €"_s,
                word.repeated(6)};
    }
    return {u"Nouveau"_s, u"Planifiez toute la semaine"_s, u"Rapide · Sûr · Privé"_s, u"+25%"_s, u"Essayer"_s};
}

// An empty string when the render is right, else what went wrong.
QString check(const Render &r)
{
    try {
        const VisualCanvas canvas(styleFor(r.kind), r.format, r.visualTemplate);
        const QImage image = renderCanvasImage(canvas, r.visualTemplate, contentFor(r.kind));
        if (image.size() != pixelSize(r.format) || !hasRenderFormat(image))
            return u"wrong size or format"_s;
        // Something was painted: the canvas is opaque in its corners.
        if (qAlpha(image.pixel(0, 0)) != 255 || qAlpha(image.pixel(image.width() - 1, image.height() - 1)) != 255)
            return u"transparent corner"_s;
        // An empty QString is the success value tested with isEmpty below.
        return {};
    } catch (const std::exception &error) {
        // Turning the exception into text lets the caller report it with the same template, format
        // and case as a bad image.
        return QString::fromUtf8(error.what());
    }
}

} // namespace

class tst_TemplateSmoke : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fonts are registered once, before any row, so every render measures text with the same
    // typefaces.
    void initTestCase() { registerRenderFonts(); }
    void everyFormatAndCaseRenders_data();
    void everyFormatAndCaseRenders();
};

void tst_TemplateSmoke::everyFormatAndCaseRenders_data()
{
    QTest::addColumn<int>("visualTemplate");
    for (VisualTemplate t : allVisualTemplates())
        QTest::newRow(qPrintable(rawValue(t))) << int(t);
}

// One template per row keeps each test function well within the test runner's time limit under the sanitizers.
void tst_TemplateSmoke::everyFormatAndCaseRenders()
{
    QFETCH(int, visualTemplate);
    QList<Render> renders;
    for (VisualFormat f : allVisualFormats())
        for (Case c : {Case::light, Case::dark, Case::emptyTexts, Case::longTexts, Case::notAnImageLogo})
            renders.append({VisualTemplate(visualTemplate), f, c});
    QThreadPool pool;
    // Three threads bound the parallel work; each render builds its own canvas, so the tasks share
    // no canvas.
    pool.setMaxThreadCount(3);
    // blockingMapped keeps input order, so results[i] belongs to renders[i].
    const QList<QString> results = QtConcurrent::blockingMapped<QList<QString>>(&pool, renders, check);
    for (qsizetype i = 0; i < renders.size(); ++i) {
        QVERIFY2(results[i].isEmpty(),
                 qPrintable(u"%1 %2 case %3: %4"_s.arg(rawValue(renders[i].visualTemplate), rawValue(renders[i].format))
                                .arg(int(renders[i].kind))
                                .arg(results[i])));
    }
}

VESKO_GUI_TEST_MAIN(tst_TemplateSmoke)
#include "tst_TemplateSmoke.moc"
