#include "ui/composer/MediaImporter.h"

#include "ui/composer/HeifDecoder.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;

QByteArray fourCC(const QByteArray &bytes, qsizetype at)
{
    return bytes.mid(at, 4);
}

bool isHeifBrand(const QByteArray &brand)
{
    static const QList<QByteArray> brands{"heic", "heix", "heim", "heis", "hevc", "hevx", "heif", "mif1", "msf1"};
    return brands.contains(brand);
}

// An ISO base media file: the brands of its leading "ftyp" box decide what it holds.
MediaImporter::Format sniffFtyp(const QByteArray &head)
{
    const QByteArray major = fourCC(head, 8);
    quint32 boxSize = 0;
    for (int i = 0; i < 4; ++i)
        boxSize = (boxSize << 8) | quint8(head.at(i));
    const qsizetype end = std::min<qsizetype>(head.size(), std::max<quint32>(boxSize, 16));
    QList<QByteArray> compatible;
    for (qsizetype at = 16; at + 4 <= end; at += 4)
        compatible.append(fourCC(head, at));

    if (major == "avif" || major == "avis" || compatible.contains("avif"))
        return MediaImporter::Format::avif;
    if (isHeifBrand(major))
        return MediaImporter::Format::heic;
    if (major == "qt  ")
        return MediaImporter::Format::quicktime;
    static const QList<QByteArray> audioOnly{"M4A ", "M4B ", "M4P ", "F4A ", "F4B "};
    if (audioOnly.contains(major))
        return MediaImporter::Format::unknown;
    static const QList<QByteArray> videoBrands{"isom", "iso2", "iso3", "iso4", "iso5", "iso6", "mp41",
                                               "mp42", "avc1", "M4V ", "M4VH", "M4VP", "dash", "mmp4",
                                               "f4v ", "3gp4", "3gp5", "3gp6", "3g2a", "MSNV", "NDAS"};
    if (videoBrands.contains(major))
        return MediaImporter::Format::mp4;
    for (const QByteArray &brand : compatible)
        if (isHeifBrand(brand))
            return MediaImporter::Format::heic;
    if (compatible.contains("qt  "))
        return MediaImporter::Format::quicktime;
    return MediaImporter::Format::unknown;
}

QString megabytes(qint64 bytes)
{
    return QString::number(qRound(double(bytes) / kMegabyte));
}

QString megapixels(qint64 pixels)
{
    return QString::number(qRound(double(pixels) / 1e6));
}

QString notAnImage(const QString &subject, MediaImporter::Accept accept)
{
    return accept == MediaImporter::Accept::images
               ? subject + u" n'est pas une image lisible (PNG, JPEG, HEIC, WebP, GIF, TIFF ou BMP)."_s
               : subject + u" n'est ni une image lisible ni une vidéo MP4 ou QuickTime."_s;
}

MediaImportResult refused(QString message)
{
    return MediaImportResult{std::nullopt, std::move(message)};
}

MediaImportResult tooHeavy(const QString &subject, qint64 size, qint64 limit)
{
    return refused(subject
                   + u" est trop lourd (%1 Mo) : la limite est de %2 Mo."_s.arg(megabytes(size), megabytes(limit)));
}

MediaImportResult tooBig(const QString &subject, QSize size, qint64 limit)
{
    return refused(subject
                   + u" est trop grande (%1 × %2 pixels) : la limite est de %3 mégapixels."_s.arg(
                       QString::number(size.width()), QString::number(size.height()), megapixels(limit)));
}

bool exceeds(QSize size, qint64 maxPixels)
{
    return qint64(size.width()) * qint64(size.height()) > maxPixels;
}

QByteArray encode(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(90);
    if (!writer.write(image))
        return {};
    return out;
}

// JPEG for opaque images, PNG for those with transparency.
std::optional<ImportedMedia> reencoded(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    const bool alpha = image.hasAlphaChannel();
    const QByteArray data = alpha ? encode(image, "png") : encode(image.convertToFormat(QImage::Format_RGB32), "jpeg");
    if (data.isEmpty())
        return std::nullopt;
    return ImportedMedia{data, alpha ? u"image/png"_s : u"image/jpeg"_s, MediaKind::image};
}

} // namespace

MediaImporter::Format MediaImporter::sniff(const QByteArray &head)
{
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return Format::png;
    if (head.startsWith("\xFF\xD8\xFF"))
        return Format::jpeg;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return Format::gif;
    if (head.size() >= 12 && head.startsWith("RIFF") && fourCC(head, 8) == "WEBP")
        return Format::webp;
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return Format::tiff;
    if (head.size() >= 14 && head.startsWith("BM"))
        return Format::bmp;
    if (head.size() >= 12 && fourCC(head, 4) == "ftyp")
        return sniffFtyp(head);
    // QuickTime files written before "ftyp" existed start with one of these atoms.
    static const QList<QByteArray> quickTimeAtoms{"moov", "mdat", "wide", "pnot"};
    if (head.size() >= 8 && quickTimeAtoms.contains(fourCC(head, 4)))
        return Format::quicktime;
    return Format::unknown;
}

QString MediaImporter::fileSubject(const QString &path)
{
    return u"« "_s + QFileInfo(path).fileName() + u" »"_s;
}

MediaImportResult MediaImporter::importBytes(const QByteArray &bytes, const QString &subject, Accept accept,
                                             const Limits &limits)
{
    const Format format = sniff(bytes.left(64));
    if (isVideo(format)) {
        if (accept == Accept::images)
            return refused(subject + u" est une vidéo : seules les images sont acceptées ici."_s);
        if (bytes.size() > limits.maxVideoBytes)
            return tooHeavy(subject, bytes.size(), limits.maxVideoBytes);
        return MediaImportResult{
            ImportedMedia{bytes, format == Format::mp4 ? u"video/mp4"_s : u"video/quicktime"_s, MediaKind::video}, {}};
    }
    if (format == Format::unknown || format == Format::avif)
        return refused(notAnImage(subject, accept));
    if (bytes.size() > limits.maxImageBytes)
        return tooHeavy(subject, bytes.size(), limits.maxImageBytes);

    if (format == Format::heic) {
        const QSize size = HeifDecoder::imageSize(bytes);
        if (!size.isValid())
            return refused(notAnImage(subject, accept));
        if (exceeds(size, limits.maxPixels))
            return tooBig(subject, size, limits.maxPixels);
        if (auto media = reencoded(HeifDecoder::decode(bytes)))
            return MediaImportResult{std::move(media), {}};
        return refused(notAnImage(subject, accept));
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return refused(notAnImage(subject, accept));
    // The header's size is checked before any pixel is decoded: a bomb is refused without being inflated.
    if (exceeds(size, limits.maxPixels))
        return tooBig(subject, size, limits.maxPixels);
    const QImage image = reader.read();
    if (image.isNull())
        return refused(notAnImage(subject, accept));
    if (format == Format::png)
        return MediaImportResult{ImportedMedia{bytes, u"image/png"_s, MediaKind::image}, {}};
    if (format == Format::jpeg)
        return MediaImportResult{ImportedMedia{bytes, u"image/jpeg"_s, MediaKind::image}, {}};
    if (auto media = reencoded(image))
        return MediaImportResult{std::move(media), {}};
    return refused(notAnImage(subject, accept));
}

MediaImportResult MediaImporter::importFile(const QString &path, Accept accept, const Limits &limits)
{
    const QString subject = fileSubject(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(subject + u" n'a pas pu être lu : "_s + file.errorString());
    const QByteArray head = file.peek(64);
    const qint64 cap = isVideo(sniff(head)) ? limits.maxVideoBytes : limits.maxImageBytes;
    if (file.size() > cap)
        return tooHeavy(subject, file.size(), cap);
    const QByteArray bytes = file.read(cap + 1);
    if (file.error() != QFileDevice::NoError)
        return refused(subject + u" n'a pas pu être lu : "_s + file.errorString());
    if (bytes.size() > cap) // grew while being read
        return tooHeavy(subject, bytes.size(), cap);
    return importBytes(bytes, subject, accept, limits);
}

QCoro::Task<QList<MediaImportResult>> MediaImporter::importFiles(QStringList paths, Accept accept, Limits limits)
{
    auto work = [paths, accept, limits] {
        QList<MediaImportResult> results;
        for (const QString &path : paths)
            results.append(importFile(path, accept, limits));
        return results;
    };
    co_return co_await QtConcurrent::run(work);
}

QCoro::Task<QList<MediaImportResult>> MediaImporter::importData(QList<QByteArray> sources, QString subject,
                                                                Accept accept, Limits limits)
{
    auto work = [sources, subject, accept, limits] {
        QList<MediaImportResult> results;
        for (const QByteArray &bytes : sources)
            results.append(importBytes(bytes, subject, accept, limits));
        return results;
    };
    co_return co_await QtConcurrent::run(work);
}

} // namespace vesko
