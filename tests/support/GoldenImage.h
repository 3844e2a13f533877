#pragma once
// Compares a rendered image with a reference PNG checked in under tests/data/render/. Each pixel may differ by a
// small amount per channel (antialiasing varies slightly between CPUs); beyond that the comparison fails, writes
// the rendered image as <name>.fail.png and a difference image as <name>.diff.png into the working directory, and
// names them in the message. A missing reference is a failure too. With VESKO_UPDATE_GOLDENS=1 in the
// environment the reference is (re)written instead and the comparison passes.
#include <QImage>
#include <QString>

namespace vesko::test {

struct GoldenResult {
    bool matches = false;
    QString message; // why it failed, with the paths written
};

// `name` without extension, e.g. "device-desktop". `tolerance`: largest per-channel difference (0…255) that
// still counts as the same pixel.
GoldenResult compareWithGolden(const QImage &actual, const QString &name, int tolerance = 6);

// `image` scaled down by `factor` with smoothing: goldens of full-size visuals are kept small this way (the grain
// averages out too).
QImage goldenThumbnail(const QImage &image, int factor);

} // namespace vesko::test

// Fails the current Qt test when the image does not match its golden.
#define VESKO_COMPARE_GOLDEN(image, name)                                                                              \
    do {                                                                                                               \
        const auto goldenResult_ = ::vesko::test::compareWithGolden((image), (name));                                  \
        QVERIFY2(goldenResult_.matches, qPrintable(goldenResult_.message));                                            \
    } while (false)
