// The logo picker reads and checks files off the main thread: a refused file says why (or nothing, for what is no
// image) and leaves the logo it had, and a file whose check ends after a newer choice, or after the picker is gone,
// changes nothing. A logo taken or removed moves alone inside its tile.
#include "ui/designsystem/ImageChecks.h"
#include "ui/designsystem/LogoPickerView.h"

#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include "support/TestMain.h"
#include <QDataStream>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <sys/stat.h>

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// Writes a 16 × 16 PNG of one colour and returns the bytes as written.
QByteArray logoPickerPng(const QString &path, QColor color)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    QFile file(path);
    if (!image.save(path, "PNG") || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A BMP header announcing width × height and no pixels: the readers learn its size without decoding anything.
QByteArray logoPickerBmpHeader(qint32 width, qint32 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(54) << quint16(0) << quint16(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835)
        << qint32(2835) << quint32(0) << quint32(0);
    return bytes;
}

// The colour of the tile at a point of its own, as drawn now (its children and their motion included).
QColor logoPickerPixel(QWidget *tile, QPoint point)
{
    const QPixmap drawn = tile->grab();
    return drawn.toImage().pixelColor(point * drawn.devicePixelRatio());
}

bool logoPickerWrite(const QString &path, const QByteArray &bytes, qint64 size = -1)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && (size < 0 || file.resize(size));
}

} // namespace

class tst_LogoPickerView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusedFileKeepsTheLogo_data();
    void refusedFileKeepsTheLogo();
    void onlyTheLatestChoiceCounts_data();
    void onlyTheLatestChoiceCounts();
    void logoComesAndGoesWithMotion();
};

void tst_LogoPickerView::refusedFileKeepsTheLogo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("size"); // -1: as written
    QTest::addColumn<QString>("line");
    QTest::newRow("above 25 MB") << QByteArray(64, '\0') << qint64(LogoPickerView::maxFileBytes + 1) // sparse
                                 << u"Ce fichier est trop lourd pour un logo (plus de 25 Mo)."_s;
    QTest::newRow("above 32 megapixels") << logoPickerBmpHeader(8000, 4001) << qint64(-1)
                                         << u"Cette image est trop grande pour un logo (plus de 32 mégapixels)."_s;
    QTest::newRow("no image") << QByteArray("du texte, pas une image") << qint64(-1) << QString();
    QTest::newRow("missing file") << QByteArray() << qint64(-1) << QString();
}

void tst_LogoPickerView::refusedFileKeepsTheLogo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, size);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString taken = dir.filePath(u"logo.png"_s);
    const QByteArray blue = logoPickerPng(taken, Qt::blue);
    const QString refused = dir.filePath(u"refusé.png"_s);
    if (!bytes.isEmpty())
        QVERIFY(logoPickerWrite(refused, bytes, size));

    LogoPickerView picker(u"✨"_s, Qt::blue);
    QVERIFY(chooseLogo(picker, taken));
    QCOMPARE(picker.logo(), std::optional(blue));
    QSignalSpy changed(&picker, &LogoPickerView::logoChanged);
    QVERIFY(!chooseLogo(picker, refused));
    QCOMPARE(picker.refusal(), line);
    QCOMPARE(picker.logo(), std::optional(blue));
    QCOMPARE(picker.swatches(), QStringList{u"0000FF"_s});
    QCOMPARE(changed.count(), 0);
}

void tst_LogoPickerView::onlyTheLatestChoiceCounts_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<QColor>("logo"); // invalid: none
    QTest::newRow("another file chosen") << u"file"_s << QColor(Qt::blue);
    QTest::newRow("logo removed") << u"remove"_s << QColor();
    QTest::newRow("logo set by the owner") << u"set"_s << QColor(Qt::green);
    QTest::newRow("picker gone") << u"delete"_s << QColor();
}

void tst_LogoPickerView::onlyTheLatestChoiceCounts()
{
    QFETCH(QString, then);
    QFETCH(QColor, logo);
    QTemporaryDir dir;
    // The first file is a pipe: its check waits, off the main thread, until the test writes the image into it.
    const QString slow = dir.filePath(u"lent.png"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(slow).constData(), 0600), 0);
    const QString quick = dir.filePath(u"rapide.png"_s);
    const QByteArray blue = logoPickerPng(quick, Qt::blue);
    const QByteArray green = logoPickerPng(dir.filePath(u"vert.png"_s), Qt::green);

    auto picker = std::make_unique<LogoPickerView>(u"✨"_s, Qt::blue);
    QSignalSpy changed(picker.get(), &LogoPickerView::logoChanged);
    QSignalSpy palettes(picker.get(), &LogoPickerView::paletteFound);
    picker->loadFile(slow);
    if (then == u"file"_s)
        QVERIFY(chooseLogo(*picker, quick));
    else if (then == u"remove"_s)
        picker->removeLogo();
    else if (then == u"set"_s)
        picker->setLogo(green);
    else
        picker.reset();
    const int changes = int(changed.count());
    const int palettesFound = int(palettes.count());

    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(slow, "PNG")); // into the pipe: the first check ends now
    settleImageChecks();
    if (!picker)
        return; // nothing touched the picker after it was gone (the sanitizer would say)
    QCOMPARE(changed.count(), changes);
    QCOMPARE(palettes.count(), palettesFound);
    if (logo.isValid()) {
        QCOMPARE(picker->logo(), std::optional(logo == QColor(Qt::blue) ? blue : green));
        QCOMPARE(picker->swatches(), QStringList{logo.name(QColor::HexRgb).mid(1).toUpper()});
    } else {
        QVERIFY(!picker->logo());
        QVERIFY(picker->swatches().isEmpty());
    }
}

void tst_LogoPickerView::logoComesAndGoesWithMotion()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"logo.png"_s);
    QVERIFY(!logoPickerPng(path, Qt::red).isEmpty());
    LogoPickerView picker(u"✨"_s, Qt::blue);
    QWidget *tile = nullptr;
    for (QWidget *child : picker.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        tile = child->accessibleName() == u"Logo"_s ? child : tile;
    QVERIFY(tile);
    const QPoint centre = tile->rect().center();
    const QPoint outline(4, centre.y()); // on the left edge of the tile's rounded square

    // Off screen: nothing moves.
    QVERIFY(chooseLogo(picker, path));
    QVERIFY(picker.findChildren<MotionEffect *>().isEmpty());
    picker.removeLogo();
    QVERIFY(leavingPictures(&picker).isEmpty());

    picker.resize(420, 140);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QVERIFY(chooseLogo(picker, path));
    const QList<MotionEffect *> effects = picker.findChildren<MotionEffect *>();
    QCOMPARE(effects.size(), 1);
    MotionEffect *entering = effects.first();
    QCOMPARE(entering->scale(), 0.8);
    QCOMPARE(entering->opacity(), 0.0);
    // The image alone moves: the tile stays, its outline drawn in place while the logo is not drawn yet.
    auto *image = qobject_cast<QWidget *>(entering->parent());
    QVERIFY(image);
    QCOMPARE(image->parentWidget(), tile);
    QVERIFY(!tile->graphicsEffect());
    QCOMPARE(logoPickerPixel(tile, outline), themeColor(ColorToken::line));
    QVERIFY(logoPickerPixel(tile, centre) != QColor(Qt::red));

    // Removed mid-way: the image is plain at once and the logo's picture leaves over it, then goes.
    picker.removeLogo();
    QVERIFY(!image->graphicsEffect());
    QCOMPARE(leavingPictures(&picker).size(), 1);
    QWidget *picture = leavingPictures(&picker).first();
    QCOMPARE(picture->parentWidget(), tile);
    QCOMPARE(picture->geometry(), image->geometry());
    auto *leaving = picture->graphicsEffect()->findChild<QVariantAnimation *>();
    QVERIFY(leaving);
    leaving->setCurrentTime(leaving->totalDuration());
    QVERIFY(leavingPictures(&picker).isEmpty());

    // Taken again while its picture still leaves: the picture goes, the new logo comes in and settles in full.
    QVERIFY(chooseLogo(picker, path));
    picker.removeLogo();
    QVERIFY(chooseLogo(picker, path));
    QVERIFY(leavingPictures(&picker).isEmpty());
    auto *enter = image->graphicsEffect()->findChild<QVariantAnimation *>();
    QVERIFY(enter);
    enter->setCurrentTime(enter->totalDuration());
    QCoreApplication::processEvents();
    QVERIFY(!image->graphicsEffect());
    QVERIFY(picker.logo());
    QCOMPARE(logoPickerPixel(tile, centre), QColor(Qt::red));
    QCOMPARE(logoPickerPixel(tile, outline), themeColor(ColorToken::line));
}

VESKO_GUI_TEST_MAIN(tst_LogoPickerView)
#include "tst_LogoPickerView.moc"
