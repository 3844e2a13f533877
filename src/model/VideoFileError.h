#pragma once
// A failure of the videos folder: a finished video could not be moved in, or a record's file could not be removed
// (the record is then kept, so no file is left without its history entry).
#include "model/store/Error.h"

namespace vesko {

class VideoFileError : public Error {
public:
    enum class Kind {
        storeFailed,  // the finished file could not be moved into the folder; nothing was left there
        removeFailed, // the record's file exists but could not be removed, or is no regular file
    };

    VideoFileError(Kind kind, QString fileName, QString reason);

    Kind kind() const { return m_kind; }
    const QString &fileName() const { return m_fileName; }
    // The file system's own description of the failure.
    const QString &reason() const { return m_reason; }
    QString message() const override;

private:
    Kind m_kind;
    QString m_fileName;
    QString m_reason;
};

} // namespace vesko
