#pragma once
// A video that could not be made. Cancellation is not one of these: it ends a render with VideoRenderCancelled.
#include "model/store/Error.h"

#include <QString>

namespace vesko {

class BrandVideoRendererError : public Error {
public:
    enum class Kind {
        writerFailed,           // the file could not be written or finished; the detail says why
        contextCreationFailed,  // a frame could not be drawn
        pixelBufferUnavailable, // a frame buffer could not be allocated
    };

    explicit BrandVideoRendererError(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    const QString &detail() const { return m_detail; }
    QString message() const override;

private:
    Kind m_kind;
    QString m_detail;
};

// The caller cancelled the render; no file is left behind.
class VideoRenderCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "video render cancelled"; }
};

} // namespace vesko
