/*
 * Checks rendered images against PNG references in the render folder of the test data root, or
 * rewrites the references when VESKO_UPDATE_GOLDENS is 1. Both images are converted to one 32-bit
 * ARGB format, so their pixels can be read as QRgb words. The check fails on a missing reference,
 * a size mismatch or any pixel whose largest channel difference exceeds the tolerance. In each of
 * those cases the rendered image is saved into the working directory, and for pixel differences a
 * colour-coded difference map is saved as well.
 */
#include "support/GoldenImage.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace vesko::test {

namespace {

QString goldenDirectory()
{
    const QByteArray fromEnvironment = qgetenv("VESKO_TEST_DATA");
    // An unset or empty VESKO_TEST_DATA falls back to the path built in as VESKO_SOURCE_TEST_DATA.
    const QString root = fromEnvironment.isEmpty() ? QStringLiteral(VESKO_SOURCE_TEST_DATA)
                                                   : QString::fromLocal8Bit(fromEnvironment);
    return root + u"/render"_s;
}

QImage comparable(const QImage &image)
{
    // One shared format lets the loops below read each scanline as QRgb values. A null image stays
    // null, which is how a missing or unreadable reference is detected.
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

QImage goldenThumbnail(const QImage &image, int factor)
{
    // The factor is clamped to at least 1, and each side to at least one pixel. A 1000×600 image
    // with factor 4 becomes 250×150, and a 3×3 image with factor 8 becomes 1×1.
    const int f = std::max(factor, 1);
    return image.scaled(std::max(1, image.width() / f), std::max(1, image.height() / f), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

GoldenResult compareWithGolden(const QImage &actual, const QString &name, int tolerance)
{
    const QString referencePath = goldenDirectory() + u'/' + name + u".png"_s;
    const QImage rendered = comparable(actual);
    // In update mode nothing is compared: the reference's folder is created, the reference is
    // written, and the check passes unless saving fails.
    if (qEnvironmentVariableIntValue("VESKO_UPDATE_GOLDENS") == 1) {
        QDir().mkpath(QFileInfo(referencePath).absolutePath());
        if (!rendered.save(referencePath, "PNG"))
            return {false, u"could not write the reference %1"_s.arg(referencePath)};
        return {true, {}};
    }
    const QString failPath = QDir::current().absoluteFilePath(name + u".fail.png"_s);
    const QImage reference = comparable(QImage(referencePath));
    if (reference.isNull()) {
        rendered.save(failPath, "PNG");
        return {false, u"missing reference %1 (rendered image written to %2)"_s.arg(referencePath, failPath)};
    }
    if (reference.size() != rendered.size()) {
        rendered.save(failPath, "PNG");
        return {false, u"size %1×%2 differs from the reference's %3×%4 (rendered image: %5)"_s.arg(rendered.width())
                           .arg(rendered.height())
                           .arg(reference.width())
                           .arg(reference.height())
                           .arg(failPath)};
    }
    // Identical pixels stay black, pixels within tolerance but not identical get a faint blue, and
    // failing pixels run from red towards yellow as the difference grows.
    QImage diff(rendered.size(), QImage::Format_ARGB32);
    diff.fill(Qt::black);
    qsizetype bad = 0;
    int worst = 0;
    for (int y = 0; y < rendered.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(rendered.constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
        auto *d = reinterpret_cast<QRgb *>(diff.scanLine(y));
        for (int x = 0; x < rendered.width(); ++x) {
            // A pixel's difference is its largest per-channel absolute difference, alpha included.
            // Rendered (12,29,30,255) against reference (10,20,30,255) gives 9, which fails with
            // the default tolerance of 6.
            const int delta = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                        std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            worst = std::max(worst, delta);
            if (delta > tolerance) {
                ++bad;
                // Green is four times the difference, capped at 255, so any difference of 64 or
                // more shows as pure yellow.
                d[x] = qRgb(255, std::min(255, delta * 4), 0);
            } else if (delta > 0) {
                d[x] = qRgb(0, 0, 60);
            }
        }
    }
    // Only the count of pixels beyond tolerance decides the outcome; worst is reported in the
    // message.
    if (bad == 0)
        return {true, {}};
    const QString diffPath = QDir::current().absoluteFilePath(name + u".diff.png"_s);
    rendered.save(failPath, "PNG");
    diff.save(diffPath, "PNG");
    return {false, u"%1 pixels differ from %2 by more than %3 (worst %4); rendered: %5, difference: %6"_s.arg(bad)
                       .arg(referencePath)
                       .arg(tolerance)
                       .arg(worst)
                       .arg(failPath, diffPath)};
}

} // namespace vesko::test
