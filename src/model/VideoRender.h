#pragma once
// The history entry of one rendered video of a project: the storyboard it came from, its format and length, the
// name of its MP4 file in the videos folder and a preview image. Deleting a project deletes its records but leaves
// their files; deleteWithFile removes both.
#include "model/store/ModelObject.h"
#include "model/video/VideoFormat.h"
#include "model/video/VideoStoryboard.h"

#include <optional>

namespace vesko {

class ModelContext;
class Project;

class VideoRender : public ModelObject {
    Q_GADGET
public:
    // A new record with a new id and the current time; the title is the first headline that is not blank. The
    // caller inserts it, sets its project and saves.
    VideoRender(const VideoStoryboard &storyboard, VideoFormat format, double duration, const QString &fileName,
                const std::optional<QByteArray> &thumbnailData);
    static const EntityDescriptor &entityDescriptor();

    // A lower-case UUID text, the record's identity in lists.
    QString id() const { return textValue(Id); }
    QDateTime createdAt() const { return dateTimeValue(CreatedAt); }
    QString title() const { return textValue(Title); }
    QString formatRaw() const { return textValue(FormatRaw); }
    void setFormatRaw(const QString &v) { setValue(FormatRaw, v); }
    // Vertical for any text that is no format, letter case included.
    VideoFormat format() const { return videoFormatFromRaw(formatRaw()).value_or(VideoFormat::vertical); }
    double duration() const { return realValue(Duration); }
    QByteArray storyboardData() const { return bytesValue(StoryboardData); }
    void setStoryboardData(const QByteArray &v) { setValue(StoryboardData, v); }
    // Nothing when the stored bytes do not decode (empty bytes included).
    std::optional<VideoStoryboard> storyboard() const { return VideoStoryboard::fromJson(storyboardData()); }
    QString fileName() const { return textValue(FileName); }
    // Loaded when read.
    std::optional<QByteArray> thumbnailData() const { return optionalBytes(ThumbnailData); }

    Project *project() const;
    void setProject(Project *project);

    // The folder "VeskoDesk/Videos" in the user's data folder, created (with its parents) at each call; a failure to
    // create it shows later, when a file is moved in or read.
    static QString videosDirectory();
    // The videos folder joined with fileName; the file may be gone, readers check. Empty when the stored name cannot
    // be a file of the folder (empty, "." or "..", a path, a NUL), so no stored name leads a reader elsewhere.
    QString fileURL() const;

    // Moves a finished video (from any file system) into the videos folder under a new name "video-<uuid>.mp4" and
    // returns that name. Throws VideoFileError; the source then stays where it was and nothing is left in the
    // folder.
    static QString storeFile(const QString &sourcePath);
    // The same under a name given by the caller, who made it with newFileName() (so it can note the name before the
    // file arrives).
    static QString storeFile(const QString &sourcePath, const QString &name);
    // A new "video-<uuid>.mp4" name.
    static QString newFileName();
    // Removes the record's file, then deletes the record and saves (a failed save is left to the automatic save).
    // Only a regular file directly inside the videos folder is removed; a file already gone, or a name that cannot
    // be a file of the folder, counts as removed. When the file exists but cannot be removed (or is no regular
    // file), throws VideoFileError and keeps the record. A record of another context is a programming error
    // (std::logic_error) and touches nothing.
    static void deleteWithFile(VideoRender *record, ModelContext &context);

    // Positions of the values and relationships in entityDescriptor(), in its order.
    enum Field { Id, CreatedAt, Title, FormatRaw, Duration, StoryboardData, FileName, ThumbnailData };
    Q_ENUM(Field)
    enum Relation { ProjectRelation };
    Q_ENUM(Relation)

private:
    struct Blank {};
    explicit VideoRender(Blank);
};

} // namespace vesko
