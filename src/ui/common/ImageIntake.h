#pragma once
// The checks every image taken in from the user goes through before it is kept: the type read from the first
// bytes (never from a file name), a size cap checked before the file is read and a pixel cap checked from the
// header before any pixel is decoded, so a huge file or a decompression bomb costs nothing. `take` keeps accepted
// bytes exactly as they came; the composer's importer re-encodes on top of the same checks. The functions are pure
// and safe on any thread; `takeAll` runs them on a worker and resumes on the caller's thread.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

QT_BEGIN_NAMESPACE
class QMimeData;
QT_END_NAMESPACE

namespace vesko {

class ImageIntake {
public:
    // What the bytes are, read from their first bytes only.
    enum class Format { unknown, png, jpeg, gif, webp, tiff, bmp, heic, avif, mp4, quicktime };

    static constexpr qint64 maxImageBytes = 25LL * 1024 * 1024;
    // Decoded width × height; kept below what one decoded image may allocate.
    static constexpr qint64 maxPixels = 32'000'000;

    static Format sniff(const QByteArray &head);
    static bool isVideo(Format format) { return format == Format::mp4 || format == Format::quicktime; }
    static bool exceeds(QSize size, qint64 pixelCap) { return qint64(size.width()) * size.height() > pixelCap; }

    // The French refusals, `subject` naming the source ("« logo.png »", "L'image déposée").
    static QString tooHeavy(const QString &subject, qint64 size, qint64 limit);
    static QString tooBig(const QString &subject, QSize size, qint64 limit);
    static QString unreadable(const QString &subject, const QString &reason);
    static QString notAnImage(const QString &subject);
    // A file's name in French quotation marks.
    static QString fileSubject(const QString &path);

    // One source: a local file, or bytes already in hand (a drop).
    struct Source {
        QString path;
        QByteArray bytes;
    };
    // Why a source was refused, for callers that word the refusal themselves.
    enum class Refusal { none, unreadable, tooHeavy, tooBig, notAnImage };
    // The bytes as they came, or the French reason they were refused; `name` is a file's name without its extension.
    struct Result {
        std::optional<QByteArray> bytes;
        QString error;
        QString name;
        Refusal refusal = Refusal::none;
        bool ok() const { return bytes.has_value(); }
    };

    // Accepts bytes the image readers decode, within the caps, unchanged.
    static Result take(const QByteArray &bytes, const QString &subject);
    // Reads the file (its size checked before it is read) and takes its bytes.
    static Result takeFile(const QString &path);
    // What a drop offers, in order: local files whose first bytes may be an image, and image data carried by the
    // drop itself. Remote addresses and anything else are left out, so an empty list means the drop is refused.
    static QList<Source> dropSources(const QMimeData &mime);
    // Off the calling thread, in the given order; one result per source.
    static QCoro::Task<QList<Result>> takeAll(QList<Source> sources);
};

} // namespace vesko
