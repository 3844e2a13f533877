#include "model/VideoRender.h"

#include "model/Project.h"
#include "model/VideoFileError.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

} // namespace

const EntityDescriptor &VideoRender::entityDescriptor()
{
    static const EntityDescriptor descriptor{
        u"VideoRender"_s,
        {
            {u"id"_s, FieldType::text, false, [] { return QVariant(newLowercaseUuid()); }},
            {u"createdAt"_s, FieldType::dateTime, false, [] { return QVariant(QDateTime::currentDateTimeUtc()); }},
            {u"title"_s, FieldType::text, false, [] { return QVariant(QString()); }},
            {u"formatRaw"_s, FieldType::text, false, [] { return QVariant(u"vertical"_s); }},
            {u"duration"_s, FieldType::real, false, [] { return QVariant(0.0); }},
            {u"storyboardData"_s, FieldType::bytes, false, [] { return QVariant(QByteArray()); }},
            {u"fileName"_s, FieldType::text, false, [] { return QVariant(QString()); }},
            {u"thumbnailData"_s, FieldType::optionalBytes, true},
        },
        {
            {u"project"_s, u"Project"_s, RelationKind::toOne, u"videoRenders"_s, DeleteRule::nullify, true},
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

Project *VideoRender::project() const { return static_cast<Project *>(toOne(ProjectRelation)); }
void VideoRender::setProject(Project *project) { setToOne(ProjectRelation, project); }

QString VideoRender::videosDirectory()
{
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/VeskoDesk/Videos"_s;
    QDir().mkpath(path);
    return path;
}

QString VideoRender::fileURL() const { return videosDirectory() + u'/' + fileName(); }

QString VideoRender::storeFile(const QString &sourcePath)
{
    const QString name = u"video-"_s + newLowercaseUuid() + u".mp4"_s;
    const QString destination = videosDirectory() + u'/' + name;
    const QFileInfo sourceInfo(sourcePath);
    if (!sourceInfo.isFile())
        throw VideoFileError(VideoFileError::Kind::storeFailed, sourceInfo.fileName(),
                             sourceInfo.exists() ? u"ce n'est pas un fichier ordinaire"_s
                                                 : u"le fichier n'existe pas"_s);
    // A rename where one is possible; across file systems QFile copies, then removes the source, and undoes the
    // copy when either step fails.
    QFile source(sourcePath);
    if (!source.rename(destination)) {
        const QString reason = source.errorString();
        // The name is new, so whatever stands there is a leftover of this attempt.
        if (QFileInfo::exists(sourcePath))
            QFile::remove(destination);
        throw VideoFileError(VideoFileError::Kind::storeFailed, sourceInfo.fileName(), reason);
    }
    return name;
}

void VideoRender::deleteWithFile(VideoRender *record, ModelContext &context)
{
    if (!record || record->isDeleted())
        return;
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
    } catch (const StoreError &) {
        // The deletion stays pending; the automatic save retries it.
    }
}

} // namespace vesko
