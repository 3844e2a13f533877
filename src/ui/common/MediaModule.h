#pragma once
// Video playback and the microphone. Both come from Qt Multimedia, which with its backend loads some seventy shared
// libraries: it is kept out of the application's start in the module `vesko_media`, opened the first time a video
// plays or dictation starts. The interfaces are plain classes (no signals), so the module needs nothing of the
// application's own code. Calls and callbacks happen on the main thread; the module decodes and converts video
// frames on threads of its own.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace vesko {

// A video played in a loop, its frames handed over as images.
class MediaPlayback {
public:
    struct Callbacks {
        std::function<void(const QImage &)> frameShown;
        std::function<void()> stateChanged; // playing or not
        std::function<void()> positionChanged;
    };

    virtual ~MediaPlayback() = default;
    // Stops and takes `path` (an empty path: nothing).
    virtual void setSource(const QString &path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 position() const = 0; // milliseconds
    virtual qint64 duration() const = 0; // milliseconds, 0 while unknown
    // The box, in device pixels, that frameShown's images are fitted in (aspect kept); empty: the video's own size.
    virtual void setFrameSize(QSize size) = 0;
};

// The desktop's default audio input, as signed 16-bit PCM.
class MediaMicrophone {
public:
    virtual ~MediaMicrophone() = default;
    // Opens the input and hands over what it records as it comes; false when there is none or it cannot be opened
    // (nothing is kept open then).
    virtual bool start(std::function<void(const QByteArray &)> received) = 0;
    virtual void stop() = 0;
};

class MediaModule {
public:
    virtual ~MediaModule() = default;
    virtual std::unique_ptr<MediaPlayback> createPlayback(MediaPlayback::Callbacks callbacks) = 0;
    virtual std::unique_ptr<MediaMicrophone> createMicrophone(int sampleRate, int channelCount) = 0;

    // The module, opened on the first call: $VESKO_MEDIA_MODULE when set, else beside the executable, else in the
    // installed library folder. Null when it cannot be opened (the reason is logged); the module is never unloaded.
    static MediaModule *instance();
};

// The function the module exports under this name gives its MediaModule (owned by the module).
using MediaModuleEntry = MediaModule *();
inline constexpr char mediaModuleEntryName[] = "veskoMediaModule";

} // namespace vesko
