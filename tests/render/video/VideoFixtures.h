/*
 * Builds the shared inputs for the video render tests. It provides two complete styles, one dark
 * and one light, and scene constructors that start from videoScene and then set the field their
 * kind needs. It also makes a gradient PNG with translucent bars, used for screenshots and photos.
 * A per-channel comparison serves cases where two renderings may differ by a few levels instead of
 * matching exactly.
 */
#pragma once
// Storyboards, styles, image bytes and an image comparison the video tests share.
#include "model/video/VideoStoryboard.h"
#include "model/video/VideoStyle.h"

#include "support/ImageBytes.h"
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace vesko::test {

// The largest difference between the two images in any channel of any pixel; 255 when their sizes differ.
inline int largestChannelDifference(const QImage &a, const QImage &b)
{
    // A size mismatch reports the maximum of 255, so any tolerance check fails instead of reading
    // past the smaller image's rows.
    if (a.size() != b.size())
        return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Reading a scan line as QRgb holds only for 32-bit formats, and the stored values are
        // compared as they are, so premultiplied images are compared premultiplied.
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            largest = std::max({largest, std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                                std::abs(qGreen(rowA[x]) - qGreen(rowB[x])), std::abs(qBlue(rowA[x]) - qBlue(rowB[x])),
                                std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]))});
    }
    return largest;
}

// A PNG of `size` with a diagonal gradient between two colours, so scaling and panning show.
inline QByteArray videoPictureBytes(QSize size, QColor from, QColor to)
{
    // The image starts uninitialised; the gradient fill covers every pixel, which is enough when
    // both colours are opaque, as every caller's are.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The ramp runs from the top-left to the bottom-right corner, so both a horizontal and a
    // vertical shift change the colours.
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 160));
    // Six bars, each 5% of the height and 80% of the width: the first starts at 10% of the height
    // and the last at 80%, ending at 85%; alpha 160 lets the gradient show through.
    for (int i = 0; i < 6; ++i)
        painter.drawRect(
            QRectF(size.width() * 0.1, size.height() * (0.1 + 0.14 * i), size.width() * 0.8, size.height() * 0.05));
    painter.end();
    return pngOf(image);
}

inline VideoStyle darkVideoStyle()
{
    VideoStyle style;
    // Unlike the light style's name, this one carries surrounding spaces and a newline, so the two
    // styles cover both forms of the name.
    style.brandName = QStringLiteral("  Atelier Nord \n");
    style.primaryHex = QStringLiteral("FF7A59");
    style.secondaryHex = QStringLiteral("FFD166");
    style.accentHex = QStringLiteral("5B5CF6");
    style.backgroundHex = QStringLiteral("141210");
    return style;
}

inline VideoStyle lightVideoStyle()
{
    VideoStyle style;
    style.brandName = QStringLiteral("Atelier Nord");
    style.primaryHex = QStringLiteral("3A5BFF");
    style.secondaryHex = QStringLiteral("7BD3EA");
    style.accentHex = QStringLiteral("FF5D8F");
    style.backgroundHex = QStringLiteral("F6F4EF");
    return style;
}

// Every scene built here lasts 3.0 unless told otherwise; statScene and screenshotScene always
// take that default.
inline VideoStoryboard::Scene videoScene(VideoStoryboard::SceneKind kind, const QString &headline,
                                         const QString &subtext, double duration = 3.0)
{
    VideoStoryboard::Scene scene;
    scene.kind = kind;
    scene.headline = headline;
    scene.subtext = subtext;
    scene.duration = duration;
    return scene;
}

inline VideoStoryboard::Scene titleScene(const QString &headline, const QString &subtext = {}, double duration = 3.0)
{
    return videoScene(VideoStoryboard::SceneKind::title, headline, subtext, duration);
}

inline VideoStoryboard::Scene statScene(const QString &stat, const QString &headline, const QString &subtext = {})
{
    VideoStoryboard::Scene scene = videoScene(VideoStoryboard::SceneKind::stat, headline, subtext);
    scene.stat = stat;
    return scene;
}

// The index selects among the style's screenshots; the tests give the style one screenshot and use
// index 0.
inline VideoStoryboard::Scene screenshotScene(qint64 index, const QString &headline, const QString &subtext = {})
{
    VideoStoryboard::Scene scene = videoScene(VideoStoryboard::SceneKind::screenshot, headline, subtext);
    scene.screenshotIndex = index;
    return scene;
}

} // namespace vesko::test
