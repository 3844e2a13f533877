#pragma once
// Turns a chosen file, a generated image or a hand-over from the studio into a medium a post can carry, or refuses
// it with a French sentence. The type comes from the bytes, never from the file name: PNG and JPEG are kept as
// they are; HEIC is decoded with libheif and other formats Qt reads (WebP, GIF, TIFF, BMP) are decoded and stored
// as JPEG, or PNG when they have transparency. A video is accepted only when its bytes are an MP4 or QuickTime
// container. Files above the size caps and images above the pixel cap are refused before they are decoded, so a
// huge file or a decompression bomb costs nothing. The functions are pure; the Task versions run them on a worker
// thread and resume on the caller's (main) thread. Used by the composer and by the post detail sheet.
#include "model/MediaKind.h"
#include "ui/common/ImageIntake.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace vesko {

struct ImportedMedia {
    QByteArray data;
    QString mimeType;
    MediaKind kind = MediaKind::image;
};

// One source's outcome: the medium, or the French reason it was refused.
struct MediaImportResult {
    std::optional<ImportedMedia> media;
    QString error;
    bool ok() const { return media.has_value(); }
};

class MediaImporter {
public:
    // What the bytes are, read from their first bytes only.
    using Format = ImageIntake::Format;
    enum class Accept { images, imagesAndVideos };

    struct Limits {
        qint64 maxImageBytes = ImageIntake::maxImageBytes;
        qint64 maxVideoBytes = 250LL * 1024 * 1024;
        qint64 maxPixels = ImageIntake::maxPixels;
    };

    static Format sniff(const QByteArray &head) { return ImageIntake::sniff(head); }
    static bool isVideo(Format format) { return ImageIntake::isVideo(format); }

    // `subject` names the source in messages: "« photo.heic »" for a file, "Le visuel généré" otherwise.
    static MediaImportResult importBytes(const QByteArray &bytes, const QString &subject, Accept accept,
                                         const Limits &limits);
    // Reads the file (its size is checked before it is read) and imports its bytes.
    static MediaImportResult importFile(const QString &path, Accept accept, const Limits &limits);

    // Off the main thread, in the given order; one result per source.
    static QCoro::Task<QList<MediaImportResult>> importFiles(QStringList paths, Accept accept, Limits limits);
    static QCoro::Task<QList<MediaImportResult>> importData(QList<QByteArray> sources, QString subject, Accept accept,
                                                            Limits limits);

    // Why `subject` is refused as unreadable: the formats read are listed, HEIC only when libheif can be opened.
    static QString unreadableText(const QString &subject, Accept accept, bool heicReadable);

    // The subject of a file in messages: its name in French quotation marks.
    static QString fileSubject(const QString &path) { return ImageIntake::fileSubject(path); }
};

} // namespace vesko
