#pragma once
// A still of a video for its tile: the first frame decoded from the video's bytes, fitted within a square of
// `maxSide` pixels. FFmpeg is opened the first time a still is asked for (nothing links it, so the application
// starts without it); it reads the bytes in memory, never from a file. Safe from any thread, and slow (opening the
// libraries, decoding): callers run it off the main thread.
#include <QByteArray>
#include <QImage>

namespace vesko {

// Null when the bytes are no video FFmpeg decodes, or when FFmpeg cannot be opened.
QImage videoStill(const QByteArray &bytes, int maxSide);

} // namespace vesko
