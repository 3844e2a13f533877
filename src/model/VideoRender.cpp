#include "model/VideoRender.h"

#include "model/ModelLog.h"
#include "model/Project.h"
#include "model/VideoFileError.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QString titleOf(const VideoStoryboard &storyboard)
{
    for (const VideoStoryboard::Scene &scene : storyboard.scenes) {
        if (!trimmedHorizontalSpace(scene.headline).isEmpty())
            return scene.headline;
    }
    return {};
}

// A name that can only designate an entry directly inside the folder.
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

// Copies the file, then removes the source. Every write is checked and the copy reaches the disk before the source
// goes, so a full disk or a failing device can never cost the video. Gives the reason of a failure, after which the
// source is kept and nothing is left at destination; nothing on success.
std::optional<QString> copyThenRemove(const QString &sourcePath, const QString &destination)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return out.errorString();
    std::optional<QString> failure;
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (!failure) {
        const qint64 read = source.read(block.data(), block.size());
        if (read == 0)
            break;
        if (read < 0) {
            failure = source.errorString();
            break;
        }
        // A short write is retried, so that a lasting failure reports its own cause.
        for (qint64 written = 0; written < read;) {
            const qint64 n = out.write(block.constData() + written, read - written);
            if (n <= 0) {
                failure = out.errorString();
                break;
            }
            written += n;
        }
    }
    if (!failure && ::fsync(out.handle()) != 0)
        failure = qt_error_string(errno);
    out.close();
    if (!failure && out.error() != QFileDevice::NoError)
        failure = out.errorString();
    source.close();
    if (!failure && !source.remove())
        failure = source.errorString();
    if (failure)
        out.remove();
    return failure;
}

// A rename within one file system; across file systems a checked copy. QFile::rename is not used: its own copy
// removes the source before its last buffered bytes are written, and reports success when they fail. The
// destination is a new name, so a rename never replaces anything.
std::optional<QString> moveFile(const QString &sourcePath, const QString &destination)
{
    if (std::rename(QFile::encodeName(sourcePath).constData(), QFile::encodeName(destination).constData()) == 0)
        return std::nullopt;
    const int error = errno;
    if (error != EXDEV)
        return qt_error_string(error);
    return copyThenRemove(sourcePath, destination);
}

} // namespace

const EntityDescriptor &VideoRender::entityDescriptor()
{
    static const EntityDescriptor descriptor{
        u"VideoRender"_s,
        {
            {.name = u"id"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(newLowercaseUuid()); }},
            {.name = u"createdAt"_s,
             .type = FieldType::dateTime,
             .storeDefault = [] { return QVariant(QDateTime::currentDateTimeUtc()); }},
            {.name = u"title"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(QString()); }},
            {.name = u"formatRaw"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(u"vertical"_s); }},
            {.name = u"duration"_s, .type = FieldType::real, .storeDefault = [] { return QVariant(0.0); }},
            {.name = u"storyboardData"_s,
             .type = FieldType::bytes,
             .storeDefault = [] { return QVariant(QByteArray()); }},
            {.name = u"fileName"_s, .type = FieldType::text, .storeDefault = [] { return QVariant(QString()); }},
            {.name = u"thumbnailData"_s, .type = FieldType::optionalBytes, .external = true},
        },
        {
            {.name = u"project"_s,
             .targetEntity = u"Project"_s,
             .kind = RelationKind::toOne,
             .inverse = u"videoRenders"_s,
             .holdsColumn = true},
        },
        [] { return std::unique_ptr<ModelObject>(new VideoRender(Blank{})); },
    };
    return descriptor;
}

VideoRender::VideoRender(Blank)
    : ModelObject(entityDescriptor())
{
}

VideoRender::VideoRender(const VideoStoryboard &storyboard, VideoFormat format, double duration,
                         const QString &fileName, const std::optional<QByteArray> &thumbnailData)
    : ModelObject(entityDescriptor())
{
    setValue(Id, newLowercaseUuid());
    setValue(CreatedAt, QDateTime::currentDateTimeUtc());
    setValue(Title, titleOf(storyboard));
    setValue(FormatRaw, rawValue(format));
    setValue(Duration, duration);
    setValue(StoryboardData, storyboard.toJson());
    setValue(FileName, fileName);
    setOptional(ThumbnailData, thumbnailData);
}

Project *VideoRender::project() const
{
    return static_cast<Project *>(toOne(ProjectRelation));
}
void VideoRender::setProject(Project *project)
{
    setToOne(ProjectRelation, project);
}

QString VideoRender::videosDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/VeskoDesk/Videos"_s;
    QDir().mkpath(path);
    return path;
}

QString VideoRender::fileURL() const
{
    const QString name = fileName();
    if (!isPlainFileName(name))
        return {};
    return videosDirectory() + u'/' + name;
}

QString VideoRender::newFileName()
{
    return u"video-"_s + newLowercaseUuid() + u".mp4"_s;
}

QString VideoRender::storeFile(const QString &sourcePath)
{
    return storeFile(sourcePath, newFileName());
}

QString VideoRender::storeFile(const QString &sourcePath, const QString &name)
{
    if (!isPlainFileName(name))
        throw std::invalid_argument("VideoRender::storeFile: the name must be a file of the videos folder");
    const QString folder = videosDirectory();
    const QString destination = folder + u'/' + name;
    const QFileInfo sourceInfo(sourcePath);
    if (!sourceInfo.isFile())
        throw VideoFileError(VideoFileError::Kind::storeFailed, sourceInfo.fileName(),
                             sourceInfo.exists() ? u"ce n'est pas un fichier ordinaire"_s
                                                 : u"le fichier n'existe pas"_s);
    if (!QFileInfo(folder).isDir())
        throw VideoFileError(VideoFileError::Kind::storeFailed, sourceInfo.fileName(),
                             u"le dossier « %1 » n'a pas pu être créé"_s.arg(folder));
    if (const std::optional<QString> failure = moveFile(sourcePath, destination))
        throw VideoFileError(VideoFileError::Kind::storeFailed, sourceInfo.fileName(), *failure);
    return name;
}

void VideoRender::deleteWithFile(VideoRender *record, ModelContext &context)
{
    if (!record || record->isDeleted())
        return;
    // Checked before the file goes, so a file never leaves while its record stays in another store.
    if (record->modelContext() != &context)
        throw std::logic_error("VideoRender::deleteWithFile: the record belongs to another context");
    const QString name = record->fileName();
    if (isPlainFileName(name)) {
        const QString path = videosDirectory() + u'/' + name;
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            if (!info.isFile() || info.isSymLink())
                throw VideoFileError(VideoFileError::Kind::removeFailed, name, u"ce n'est pas un fichier ordinaire"_s);
            QFile file(path);
            if (!file.remove() && QFileInfo::exists(path))
                throw VideoFileError(VideoFileError::Kind::removeFailed, name, file.errorString());
        }
    }
    context.deleteObject(record);
    try {
        context.save();
    } catch (const StoreError &error) {
        // The deletion stays pending; the automatic save retries it.
        qCWarning(lcModel).noquote() << "saving the deletion of a video render failed:" << error.message();
    }
}

} // namespace vesko
