/*
 * Imports media bytes or files and decides, from the first 64 sniffed bytes, whether to keep them,
 * decode them or refuse them with a French message. Videos pass through unchanged once the kind
 * and byte cap allow them. AVIF and unknown formats are refused. HEIC goes through HeifDecoder,
 * and every other image goes through QImageReader, with the pixel cap checked against the header
 * size before decoding. PNG and JPEG keep their original bytes, while anything else that decodes
 * is re-encoded. importFile reads at most one byte over the cap, and the Task versions run the
 * same loops on a QtConcurrent worker.
 */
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

// HEIC appears in the message only while libheif can be opened in this process.
QString notAnImage(const QString &subject, MediaImporter::Accept accept)
{
    return MediaImporter::unreadableText(subject, accept, HeifDecoder::isAvailable());
}

MediaImportResult refused(QString message)
{
    return MediaImportResult{std::nullopt, std::move(message)};
}

MediaImportResult tooHeavy(const QString &subject, qint64 size, qint64 limit)
{
    return refused(ImageIntake::tooHeavy(subject, size, limit));
}

MediaImportResult tooBig(const QString &subject, QSize size, qint64 limit)
{
    return refused(ImageIntake::tooBig(subject, size, limit));
}

bool exceeds(QSize size, qint64 maxPixels)
{
    return ImageIntake::exceeds(size, maxPixels);
}

// Encodes into memory at JPEG quality 90 when the format is jpeg. An empty result means the writer
// failed.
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
    // Opaque images are converted to RGB32 before JPEG encoding, which carries no alpha; images
    // with an alpha channel keep it as PNG.
    const QByteArray data = alpha ? encode(image, "png") : encode(image.convertToFormat(QImage::Format_RGB32), "jpeg");
    // An encoding failure becomes nullopt, which callers turn into the unreadable message.
    if (data.isEmpty())
        return std::nullopt;
    return ImportedMedia{data, alpha ? u"image/png"_s : u"image/jpeg"_s, MediaKind::image};
}

} // namespace

QString MediaImporter::unreadableText(const QString &subject, Accept accept, bool heicReadable)
{
    // The images-and-videos message lists no formats, so heicReadable does not affect it.
    if (accept == Accept::imagesAndVideos)
        return subject + u" n'est ni une image lisible ni une vidéo MP4 ou QuickTime."_s;
    return subject
           + (heicReadable ? u" n'est pas une image lisible (PNG, JPEG, HEIC, WebP, GIF, TIFF ou BMP)."_s
                           : u" n'est pas une image lisible (PNG, JPEG, WebP, GIF, TIFF ou BMP)."_s);
}

MediaImportResult MediaImporter::importBytes(const QByteArray &bytes, const QString &subject, Accept accept,
                                             const Limits &limits)
{
    // Only the first 64 bytes decide the format; the file name plays no part.
    const Format format = sniff(bytes.left(64));
    if (isVideo(format)) {
        // A video is refused on its kind before its size is looked at.
        if (accept == Accept::images)
            return refused(subject + u" est une vidéo : seules les images sont acceptées ici."_s);
        if (bytes.size() > limits.maxVideoBytes)
            return tooHeavy(subject, bytes.size(), limits.maxVideoBytes);
        // Video bytes are kept as they are; any video format other than mp4 is labelled
        // video/quicktime.
        return MediaImportResult{
            ImportedMedia{bytes, format == Format::mp4 ? u"video/mp4"_s : u"video/quicktime"_s, MediaKind::video}, {}};
    }
    if (format == Format::unknown || format == Format::avif)
        return refused(notAnImage(subject, accept));
    // The image byte cap applies before any decoding, HEIC included.
    if (bytes.size() > limits.maxImageBytes)
        return tooHeavy(subject, bytes.size(), limits.maxImageBytes);

    if (format == Format::heic) {
        // An invalid size, which is also what every call gives when libheif cannot be opened, is
        // refused as unreadable.
        const QSize size = HeifDecoder::imageSize(bytes);
        if (!size.isValid())
            return refused(notAnImage(subject, accept));
        if (exceeds(size, limits.maxPixels))
            return tooBig(subject, size, limits.maxPixels);
        // Decoded HEIC is always re-encoded, as PNG when it has alpha and JPEG otherwise; the HEIC
        // bytes are never kept.
        if (auto media = reencoded(HeifDecoder::decode(bytes)))
            return MediaImportResult{std::move(media), {}};
        return refused(notAnImage(subject, accept));
    }

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Auto-transform orients the decoded image. The pixel check uses the header size, and a
    // rotation only swaps its sides, so the product is unchanged.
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
    // PNG and JPEG were decoded only to prove they are readable; their original bytes are kept, so
    // the transform applied by the reader does not reach them.
    if (format == Format::png)
        return MediaImportResult{ImportedMedia{bytes, u"image/png"_s, MediaKind::image}, {}};
    if (format == Format::jpeg)
        return MediaImportResult{ImportedMedia{bytes, u"image/jpeg"_s, MediaKind::image}, {}};
    // Other formats are stored from the decoded, already oriented image.
    if (auto media = reencoded(image))
        return MediaImportResult{std::move(media), {}};
    return refused(notAnImage(subject, accept));
}

MediaImportResult MediaImporter::importFile(const QString &path, Accept accept, const Limits &limits)
{
    const QString subject = fileSubject(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(ImageIntake::unreadable(subject, file.errorString()));
    // peek does not move the read position, so the read below still starts at the first byte.
    const QByteArray head = file.peek(64);
    // The cap follows the sniffed kind. For example, a 300 MiB MP4 file is refused by the 250 MiB
    // video cap without being read.
    const qint64 cap = isVideo(sniff(head)) ? limits.maxVideoBytes : limits.maxImageBytes;
    if (file.size() > cap)
        return tooHeavy(subject, file.size(), cap);
    // Reading at most cap + 1 bytes catches a file that grew past the cap without reading the rest
    // of it.
    const QByteArray bytes = file.read(cap + 1);
    if (file.error() != QFileDevice::NoError)
        return refused(ImageIntake::unreadable(subject, file.errorString()));
    if (bytes.size() > cap) // grew while being read
        return tooHeavy(subject, bytes.size(), cap);
    return importBytes(bytes, subject, accept, limits);
}

QCoro::Task<QList<MediaImportResult>> MediaImporter::importFiles(QStringList paths, Accept accept, Limits limits)
{
    // The lambda captures by value, and the coroutine takes its parameters by value, so the worker
    // uses its own copies while the caller is suspended.
    auto work = [paths, accept, limits] {
        QList<MediaImportResult> results;
        for (const QString &path : paths)
            results.append(importFile(path, accept, limits));
        return results;
    };
    // One result is appended per path, in order, and the coroutine resumes on the awaiting thread
    // with the whole list.
    co_return co_await QtConcurrent::run(work);
}

QCoro::Task<QList<MediaImportResult>> MediaImporter::importData(QList<QByteArray> sources, QString subject,
                                                                Accept accept, Limits limits)
{
    auto work = [sources, subject, accept, limits] {
        QList<MediaImportResult> results;
        // Every source is named by the same subject in its messages.
        for (const QByteArray &bytes : sources)
            results.append(importBytes(bytes, subject, accept, limits));
        return results;
    };
    co_return co_await QtConcurrent::run(work);
}

} // namespace vesko
