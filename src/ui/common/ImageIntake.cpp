/*
 * Sniff names the container from its leading bytes. take then checks, in order, for video, the
 * byte cap, whether the header is readable and gives a size, the pixel cap, and a full decode. It
 * returns either the bytes unchanged or a Refusal with its French message. takeFile adds the open
 * and on-disk size checks before handing over to take, dropSources turns a drop into Sources, and
 * takeAll runs take or takeFile for each source on a worker thread.
 */
#include "ui/common/ImageIntake.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QByteArray imageIntakeFourCC(const QByteArray &bytes, qsizetype at)
{
    // Near the end of the data, mid returns fewer than four bytes or none, and that matches no
    // brand.
    return bytes.mid(at, 4);
}

bool imageIntakeIsHeifBrand(const QByteArray &brand)
{
    // These brands count as HEIF whether they are the major brand or, later, only a compatible
    // one.
    static const QList<QByteArray> brands{"heic", "heix", "heim", "heis", "hevc", "hevx", "heif", "mif1", "msf1"};
    return brands.contains(brand);
}

// An ISO base media file: the brands of its leading "ftyp" box decide what it holds.
ImageIntake::Format imageIntakeSniffFtyp(const QByteArray &head)
{
    using Format = ImageIntake::Format;
    const QByteArray major = imageIntakeFourCC(head, 8);
    // The box size is the big-endian 32-bit value in bytes 0 to 3; sniff has already checked that
    // at least 12 bytes exist.
    quint32 boxSize = 0;
    for (int i = 0; i < 4; ++i)
        boxSize = (boxSize << 8) | quint8(head.at(i));
    // Compatible brands follow the major brand and the minor version, from offset 16 to the box
    // end, capped by the data at hand. A box size of 32 gives brands at 16, 20, 24 and 28; a size
    // of 0 gives none.
    const qsizetype end = std::min<qsizetype>(head.size(), std::max<quint32>(boxSize, 16));
    QList<QByteArray> compatible;
    for (qsizetype at = 16; at + 4 <= end; at += 4)
        compatible.append(imageIntakeFourCC(head, at));

    // AVIF wins even as a compatible brand, so a "mif1" file that lists "avif" is avif, not heic.
    if (major == "avif" || major == "avis" || compatible.contains("avif"))
        return Format::avif;
    if (imageIntakeIsHeifBrand(major))
        return Format::heic;
    if (major == "qt  ")
        return Format::quicktime;
    static const QList<QByteArray> audioOnly{"M4A ", "M4B ", "M4P ", "F4A ", "F4B "};
    // Audio-only major brands return unknown before the compatible brands are consulted.
    if (audioOnly.contains(major))
        return Format::unknown;
    static const QList<QByteArray> videoBrands{"isom", "iso2", "iso3", "iso4", "iso5", "iso6", "mp41",
                                               "mp42", "avc1", "M4V ", "M4VH", "M4VP", "dash", "mmp4",
                                               "f4v ", "3gp4", "3gp5", "3gp6", "3g2a", "MSNV", "NDAS"};
    if (videoBrands.contains(major))
        return Format::mp4;
    // Reached only when the major brand matched nothing above, so an "isom" file listing a HEIF
    // brand stays mp4.
    for (const QByteArray &brand : compatible)
        if (imageIntakeIsHeifBrand(brand))
            return Format::heic;
    if (compatible.contains("qt  "))
        return Format::quicktime;
    return Format::unknown;
}

QString imageIntakeMegabytes(qint64 bytes)
{
    // Rounded to whole mebibytes: 30 × 1024 × 1024 bytes shows as "30".
    return QString::number(qRound(double(bytes) / (1024.0 * 1024.0)));
}

ImageIntake::Result imageIntakeRefused(ImageIntake::Refusal why, QString message, QString name = {})
{
    // Leaving bytes empty makes ok() false.
    return ImageIntake::Result{std::nullopt, std::move(message), std::move(name), why};
}

} // namespace

ImageIntake::Format ImageIntake::sniff(const QByteArray &head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return Format::png;
    if (head.startsWith("\xFF\xD8\xFF"))
        return Format::jpeg;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return Format::gif;
    // Each check needs enough bytes to exist; on a shorter head, startsWith is false and the next
    // format is tried.
    if (head.size() >= 12 && head.startsWith("RIFF") && imageIntakeFourCC(head, 8) == "WEBP")
        return Format::webp;
    // The explicit length of 4 keeps the embedded NUL, which would otherwise end the literal.
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return Format::tiff;
    if (head.size() >= 14 && head.startsWith("BM"))
        return Format::bmp;
    // With 12 bytes the ftyp parser can read the box size and the major brand.
    if (head.size() >= 12 && imageIntakeFourCC(head, 4) == "ftyp")
        return imageIntakeSniffFtyp(head);
    // QuickTime files written before "ftyp" existed start with one of these atoms.
    static const QList<QByteArray> quickTimeAtoms{"moov", "mdat", "wide", "pnot"};
    if (head.size() >= 8 && quickTimeAtoms.contains(imageIntakeFourCC(head, 4)))
        return Format::quicktime;
    return Format::unknown;
}

QString ImageIntake::tooHeavy(const QString &subject, qint64 size, qint64 limit)
{
    // For example: « logo.png » est trop lourd (30 Mo) : la limite est de 25 Mo.
    return subject
           + u" est trop lourd (%1 Mo) : la limite est de %2 Mo."_s.arg(imageIntakeMegabytes(size),
                                                                        imageIntakeMegabytes(limit));
}

QString ImageIntake::tooBig(const QString &subject, QSize size, qint64 limit)
{
    return subject
           + u" est trop grande (%1 × %2 pixels) : la limite est de %3 mégapixels."_s.arg(
               QString::number(size.width()), QString::number(size.height()),
               QString::number(qRound(double(limit) / 1e6)));
}

QString ImageIntake::unreadable(const QString &subject, const QString &reason)
{
    return subject + u" n'a pas pu être lu : "_s + reason;
}

QString ImageIntake::notAnImage(const QString &subject)
{
    return subject + u" n'est pas une image lisible (PNG, JPEG, WebP, GIF, TIFF ou BMP)."_s;
}

QString ImageIntake::fileSubject(const QString &path)
{
    // Unlike Result::name, this keeps the extension.
    return u"« "_s + QFileInfo(path).fileName() + u" »"_s;
}

ImageIntake::Result ImageIntake::take(const QByteArray &bytes, const QString &subject)
{
    const Format format = sniff(bytes.left(64));
    // Video is refused before the size check, so a large video gets notAnImage rather than
    // tooHeavy.
    if (isVideo(format))
        return imageIntakeRefused(Refusal::notAnImage, notAnImage(subject));
    if (bytes.size() > maxImageBytes)
        return imageIntakeRefused(Refusal::tooHeavy, tooHeavy(subject, bytes.size(), maxImageBytes));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader picks the decoder from the content, matching the sniffer's rule of not trusting
    // names.
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return imageIntakeRefused(Refusal::notAnImage, notAnImage(subject));
    // The header's size is checked before any pixel is decoded: a bomb is refused without being inflated.
    if (exceeds(size, maxPixels))
        return imageIntakeRefused(Refusal::tooBig, tooBig(subject, size, maxPixels));
    // The decoded image is thrown away: only whether decoding succeeds matters.
    if (reader.read().isNull())
        return imageIntakeRefused(Refusal::notAnImage, notAnImage(subject));
    // The bytes returned are the ones given, not a re-encoding of the image.
    return Result{bytes, {}, {}, Refusal::none};
}

ImageIntake::Result ImageIntake::takeFile(const QString &path)
{
    const QString subject = fileSubject(path);
    const QString name = QFileInfo(path).completeBaseName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return imageIntakeRefused(Refusal::unreadable, unreadable(subject, file.errorString()), name);
    // The size on disk is checked before any byte is read.
    if (file.size() > maxImageBytes)
        return imageIntakeRefused(Refusal::tooHeavy, tooHeavy(subject, file.size(), maxImageBytes), name);
    // Reading one byte past the cap shows whether the file grew after size() was taken.
    const QByteArray bytes = file.read(maxImageBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return imageIntakeRefused(Refusal::unreadable, unreadable(subject, file.errorString()), name);
    if (bytes.size() > maxImageBytes) // grew while being read
        return imageIntakeRefused(Refusal::tooHeavy, tooHeavy(subject, bytes.size(), maxImageBytes), name);
    Result result = take(bytes, subject);
    // The name is set on every result from take, refusals included.
    result.name = name;
    return result;
}

QList<ImageIntake::Source> ImageIntake::dropSources(const QMimeData &mime)
{
    QList<Source> sources;
    for (const QUrl &url : mime.urls()) {
        if (!url.isLocalFile())
            continue;
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Files shorter than 64 bytes give a shorter head, which sniff handles.
        const QByteArray head = file.read(64);
        const Format format = sniff(head);
        // A type the sniffer does not know may still be one the image readers do (an icon, a vector image).
        if (isVideo(format) || (format == Format::unknown && QImageReader::imageFormat(url.toLocalFile()).isEmpty()))
            continue;
        sources.append(Source{url.toLocalFile(), {}});
    }
    // The drop's own data is used only when no local file was accepted, and then only the first
    // image/ format, in the drop's order, that carries bytes.
    if (sources.isEmpty()) {
        for (const QString &type : mime.formats()) {
            if (type.startsWith(u"image/"_s)) {
                const QByteArray bytes = mime.data(type);
                if (!bytes.isEmpty()) {
                    sources.append(Source{{}, bytes});
                    break;
                }
            }
        }
    }
    return sources;
}

QCoro::Task<QList<ImageIntake::Result>> ImageIntake::takeAll(QList<Source> sources)
{
    // The lambda holds its own copy of the list for the worker.
    auto work = [sources] {
        QList<Result> results;
        for (const Source &source : sources)
            results.append(source.path.isEmpty() ? take(source.bytes, u"L'image déposée"_s) : takeFile(source.path));
        return results;
    };
    co_return co_await QtConcurrent::run(work);
}

} // namespace vesko
