/*
 * Renders real MP4 files through renderVideoNow and renderVideo, then reads them back with
 * FFmpeg's libavformat and libavcodec to check the container layout, the H.264 stream's format and
 * colour tags, the frame and keyframe counts, and the first picture against a frame drawn straight
 * from the RenderPlan. Other tests cover the RGB to YUV conversion of one frame buffer;
 * cancellation through the cancel callback, through QFuture and through stopVideoRenders; failing
 * writes; and the sweeps that remove files left by earlier runs. Each test works in its own
 * QTemporaryDir, so the files left afterwards show what the render left behind.
 */
#include "VideoFixtures.h"
#include "render/video/RenderLeftovers.h"
#include "render/video/RenderPlan.h"
#include "render/video/VideoFrame.h"
#include "render/video/VideoRenderer.h"
#include "render/video/VideoWriter.h"
#include "support/GoldenImage.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtEndian>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

using namespace vesko;
using namespace vesko::test;
using namespace Qt::StringLiterals;

namespace {

// The keyframe spacing and duration checks below are expressed in terms of this rate.
constexpr int testFps = 10;

// One 1.5 s title scene plus a call to action, in the 1080 × 1080 square format; with the
// timeline's 1.25 s intro, 0.35 s overlap and 2.4 s outro this makes 4.8 s, or 48 frames at 10
// fps.
VideoRenderRequest shortRequest(const QString &path)
{
    VideoRenderRequest request;
    request.storyboard.scenes = {titleScene(u"Un titre court"_s, u"Et son sous-titre"_s, 1.5)};
    request.storyboard.callToAction = u"Essayez"_s;
    request.style = darkVideoStyle();
    request.format = VideoFormat::square;
    request.fps = testFps;
    request.outputPath = path;
    request.processors = 4;
    return request;
}

// Top-level MP4 boxes in file order.
QList<QByteArray> topLevelBoxes(const QByteArray &file)
{
    QList<QByteArray> boxes;
    qint64 at = 0;
    // Each box begins with a 4-byte big-endian size and a 4-byte type; a size of 1 means a 64-bit
    // size follows the type.
    while (at + 8 <= file.size()) {
        quint64 size = qFromBigEndian<quint32>(file.constData() + at);
        const QByteArray type = file.mid(at, 8).mid(4);
        if (size == 1 && at + 16 <= file.size())
            size = qFromBigEndian<quint64>(file.constData() + at + 8);
        boxes.append(type);
        // A size below 8, including 0, which marks a box that runs to the end of the file, stops
        // the walk, because stepping by it would loop or go backwards.
        if (size < 8)
            break;
        at += qint64(size);
    }
    return boxes;
}

// Holds what decode reads back: the stream parameters from the container, the duration, the number
// of decoded frames, the indices of the frames flagged as keyframes, and the first frame as an
// image.
struct DecodedVideo {
    int width = 0;
    int height = 0;
    int profile = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int pixelFormat = -1;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    double duration = 0;
    int frames = 0;
    QList<int> keyframes; // display indices
    QImage firstFrame;
};

QImage frameToImage(const AVFrame *frame)
{
    // Converts a decoded frame into an RGB32 image of the same size; swscale writes BGRA, the byte
    // order Format_RGB32 uses on little-endian machines.
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    SwsContext *sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Reads the source as BT.709 limited range (0) and writes full range (1), with brightness 0
    // and contrast and saturation at 1.0 in 16.16 fixed point, so levels 16 to 235 spread to 0 to
    // 255.
    sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    uint8_t *target[] = {image.bits()};
    const int stride[] = {int(image.bytesPerLine())};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, target, stride);
    sws_freeContext(sws);
    return image;
}

// Returns a default DecodedVideo, with zero size and no frames, when the file cannot be opened;
// otherwise it treats the first stream as the video.
DecodedVideo decode(const QString &path)
{
    DecodedVideo result;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return result;
    avformat_find_stream_info(format, nullptr);
    const AVStream *stream = format->streams[0];
    const AVCodecParameters *par = stream->codecpar;
    result.width = par->width;
    result.height = par->height;
    result.profile = par->profile;
    result.codec = par->codec_id;
    result.pixelFormat = par->format;
    result.primaries = par->color_primaries;
    result.transfer = par->color_trc;
    result.matrix = par->color_space;
    result.range = par->color_range;
    // The container's duration is given in AV_TIME_BASE units, which are microseconds.
    result.duration = double(format->duration) / AV_TIME_BASE;
    const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
    AVCodecContext *codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, par);
    avcodec_open2(codec, decoder, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // Drains every frame the decoder has ready, recording keyframes by their position in output
    // order.
    const auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            if (frame->key_frame)
                result.keyframes.append(result.frames);
            if (result.frames == 0)
                result.firstFrame = frameToImage(frame);
            ++result.frames;
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
        receive();
    }
    // A null packet flushes the decoder, so the frames it still holds are counted too.
    avcodec_send_packet(codec, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return result;
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so a dot-prefixed temporary render file left behind shows up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Lowers the soft file-size limit for the lifetime of the guard, with SIGXFSZ ignored so a write past it fails
// with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    // Saves the current limit and the SIGXFSZ handler before lowering only the soft limit, so the
    // destructor can restore both.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

} // namespace

class tst_VideoRenderer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rendersAnMp4ThatDecodesBack();
    void sameFileWhateverTheWorkerCount();
    void colourConversion_data();
    void colourConversion();
    void cancellationFromProgressLeavesNoFile();
    void cancellationBeforeTheFirstBatchWritesNothing();
    void futureRunsOffTheCallingThreadAndCancels();
    void folderThatCannotBeCreated();
    void fullDiskKeepsTheEarlierVideo();
    void stoppingAtExitCancelsAndWaits();
    void abandonedRenderFiles_data();
    void abandonedRenderFiles();
};

void tst_VideoRenderer::rendersAnMp4ThatDecodesBack()
{
    QTemporaryDir dir;
    // Neither folder on this path exists yet, so the render has to create both.
    const QString path = dir.filePath(u"missing/folder/video.mp4"_s);
    const VideoRenderRequest request = shortRequest(path);
    QList<double> progress;
    QCOMPARE(renderVideoNow(
                 request, [&](double p) { progress.append(p); }, [] { return false; }),
             path);

    const RenderPlan plan = RenderPlan::init(request.storyboard, request.style, request.format);
    // 48 frames for this request give ceil(48 / 3) = 16 batch reports, which (48 + 2) / 3
    // computes, plus the final 1.0: 17 reports in all.
    const qint64 frames = videoFrameCount(plan.timeline.total, testFps);
    // Progress: once per batch of three frames (four processors), non-decreasing, 1 only at the very end.
    QCOMPARE(progress.size(), (frames + 2) / 3 + 1);
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    QCOMPARE(progress.last(), 1.0);
    QVERIFY(progress[progress.size() - 2] < 1.0);
    // Only the finished video is left in its folder, with no temporary file beside it.
    QCOMPARE(filesIn(dir.filePath(u"missing/folder"_s)), QStringList{u"video.mp4"_s});

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> boxes = topLevelBoxes(file.readAll());
    // With moov before mdat the index sits at the front of the file, so a player can start without
    // reading to the end.
    QVERIFY2(boxes.indexOf("moov") >= 0 && boxes.indexOf("moov") < boxes.indexOf("mdat"), boxes.join(' ').constData());

    const DecodedVideo video = decode(path);
    QCOMPARE(video.codec, AV_CODEC_ID_H264);
    QCOMPARE(video.profile, FF_PROFILE_H264_HIGH);
    QCOMPARE(video.pixelFormat, int(AV_PIX_FMT_YUV420P));
    QCOMPARE(video.primaries, AVCOL_PRI_BT709);
    QCOMPARE(video.transfer, AVCOL_TRC_BT709);
    QCOMPARE(video.matrix, AVCOL_SPC_BT709);
    // The MPEG range is the limited 16–235 range that colourConversion checks.
    QCOMPARE(video.range, AVCOL_RANGE_MPEG);
    QCOMPARE(QSize(video.width, video.height), QSize(1080, 1080));
    QCOMPARE(video.frames, int(frames));
    QVERIFY2(std::abs(video.duration - double(frames) / testFps) <= 1.0 / testFps,
             qPrintable(QString::number(video.duration)));
    QVERIFY(!video.keyframes.isEmpty());
    QCOMPARE(video.keyframes.first(), 0);
    // Adding the frame count as a last mark also bounds the gap from the final keyframe to the
    // end: at most 20 frames, two seconds at 10 fps.
    QList<int> marks = video.keyframes;
    marks.append(video.frames);
    for (qsizetype i = 1; i < marks.size(); ++i)
        QVERIFY2(marks[i] - marks[i - 1] <= 2 * testFps, qPrintable(u"keyframes at %1"_s.arg(marks[i - 1])));

    // The first frame is the drawing at t = 0, give or take the lossy coding.
    const QImage drawn = goldenThumbnail(renderVideoFrame(plan, 0), 6).convertToFormat(QImage::Format_RGB32);
    const QImage decoded = goldenThumbnail(video.firstFrame, 6).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(decoded.size(), drawn.size());
    // Keeps the largest difference on any channel of any pixel of the two thumbnails.
    int worst = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = decoded.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    QVERIFY2(worst <= 14, qPrintable(u"largest difference %1"_s.arg(worst)));
}

void tst_VideoRenderer::sameFileWhateverTheWorkerCount()
{
    // x264 is deterministic for a given input, so one worker drawing in turn and eight drawing ahead through the
    // ring of buffers must hand it the same frames in the same order: a frame dropped, repeated, swapped or taken
    // before it is fully drawn changes the file.
    QTemporaryDir dir;
    QByteArray files[2];
    // One processor against nine: one render draws its frames in turn while the other draws them
    // in parallel.
    const int processors[] = {1, 9};
    for (int i = 0; i < 2; ++i) {
        VideoRenderRequest request = shortRequest(dir.filePath(u"video-%1.mp4"_s.arg(i)));
        request.processors = processors[i];
        renderVideoNow(request, {}, [] { return false; });
        QFile file(request.outputPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        files[i] = file.readAll();
    }
    // The size floor stops two equally empty files from passing the comparison.
    QVERIFY(files[0].size() > 10'000);
    QVERIFY(files[0] == files[1]);
}

void tst_VideoRenderer::colourConversion_data()
{
    QTest::addColumn<QImage>("image");
    const auto filled = [](QSize size, QColor color) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return image;
    };
    // Flat colours test the end points: 16 and 235 for Y, and 128 for both chroma planes on black
    // and white.
    QTest::newRow("black") << filled(QSize(4, 2), Qt::black);
    QTest::newRow("white") << filled(QSize(4, 2), Qt::white);
    QTest::newRow("brand orange") << filled(QSize(2, 4), QColor(0xFF, 0x7A, 0x59));
    // Each chroma sample stands for a 2 × 2 block of different colours; the odd sizes leave blocks of one column
    // and one row.
    for (const QSize size : {QSize(2, 2), QSize(5, 3)}) {
        QImage mixed(size, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                mixed.setPixel(x, y, qRgb(255 * ((x + y) % 2), 60 * x, 255 - 80 * y));
        QTest::newRow(qPrintable(u"mixed %1x%2"_s.arg(size.width()).arg(size.height()))) << mixed;
    }
}

void tst_VideoRenderer::colourConversion()
{
    // BT.709, limited range, each chroma sample the mean of the pixels it covers; within one step of rounding.
    QFETCH(QImage, image);
    VideoFrameBuffer buffer(image.size());
    QVERIFY(buffer.isValid());
    // The test image replaces the buffer's own image before the conversion.
    buffer.image() = image;
    QVERIFY(convertToYuv(buffer));
    const AVFrame *frame = buffer.yuv();
    const auto luma = [](QRgb p) { return 0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p); };
    const auto near = [](int actual, double expected) { return std::abs(actual - expected) <= 1.0; };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int actual = frame->data[0][y * frame->linesize[0] + x];
            // The expected luma is 16 plus the luma scaled by 219/255, so white gives 16 + 219 =
            // 235.
            QVERIFY2(near(actual, 16 + 219.0 / 255 * luma(image.pixel(x, y))),
                     qPrintable(u"Y at %1,%2"_s.arg(x).arg(y)));
        }
    // The chroma planes are half size rounded up, so a 5 × 3 image has 3 × 2 samples, and the last
    // column and row average only the pixels that exist.
    for (int cy = 0; cy < (image.height() + 1) / 2; ++cy)
        for (int cx = 0; cx < (image.width() + 1) / 2; ++cx) {
            double cb = 0;
            double cr = 0;
            int count = 0;
            for (int y = 2 * cy; y < std::min(2 * cy + 2, image.height()); ++y)
                for (int x = 2 * cx; x < std::min(2 * cx + 2, image.width()); ++x) {
                    const QRgb p = image.pixel(x, y);
                    // BT.709 colour differences, (B − Y) / 1.8556 and (R − Y) / 1.5748, are
                    // averaged over count pixels, then scaled by 224/255 around 128.
                    cb += (qBlue(p) - luma(p)) / 1.8556;
                    cr += (qRed(p) - luma(p)) / 1.5748;
                    ++count;
                }
            const int u = frame->data[1][cy * frame->linesize[1] + cx];
            const int v = frame->data[2][cy * frame->linesize[2] + cx];
            QVERIFY2(near(u, 128 + 224.0 / 255 * cb / count), qPrintable(u"U at %1,%2: %3"_s.arg(cx).arg(cy).arg(u)));
            QVERIFY2(near(v, 128 + 224.0 / 255 * cr / count), qPrintable(u"V at %1,%2: %3"_s.arg(cx).arg(cy).arg(v)));
        }
}

void tst_VideoRenderer::cancellationFromProgressLeavesNoFile()
{
    QTemporaryDir dir;
    const VideoRenderRequest request = shortRequest(dir.filePath(u"video.mp4"_s));
    bool stop = false;
    int reports = 0;
    bool cancelledOutcome = false;
    try {
        // The first progress report asks to stop; the next call to the cancel callback then ends
        // the render by throwing VideoRenderCancelled.
        renderVideoNow(
            request,
            [&](double) {
                ++reports;
                stop = true;
            },
            [&] { return stop; });
    } catch (const VideoRenderCancelled &) {
        cancelledOutcome = true;
    }
    QVERIFY(cancelledOutcome);
    // Exactly one report, so no further batch got to report before the render stopped.
    QCOMPARE(reports, 1);
    // The folder is empty, so the temporary file being written was removed too.
    QCOMPARE(filesIn(dir.path()), QStringList());
}

// Quitting in the first moments of a render: the render notices as soon as its plan is built, before it makes its
// folder, its file or its encoder; the exit that missed its bounded wait then waits for it to end.
void tst_VideoRenderer::cancellationBeforeTheFirstBatchWritesNothing()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"videos"_s);
    const VideoRenderRequest request = shortRequest(folder + u"/video.mp4"_s);
    int asked = 0;
    bool folderAtFirstQuestion = false;
    try {
        renderVideoNow(request, {}, [&] {
            // Records whether the output folder existed when the render first asked whether to
            // cancel.
            if (asked++ == 0)
                folderAtFirstQuestion = QFileInfo::exists(folder);
            return true;
        });
        QFAIL("the render was not cancelled");
    } catch (const VideoRenderCancelled &) {
    }
    // Asked once and cancelled there, the render never created the folder.
    QCOMPARE(asked, 1);
    QVERIFY(!folderAtFirstQuestion);
    QCOMPARE(filesIn(dir.path()), QStringList());

    VideoRenderRequest planning = request;
    // Forty 5 s scenes make the render long.
    for (int i = 0; i < 40; ++i)
        planning.storyboard.scenes.append(titleScene(u"Scène %1"_s.arg(i), u"Un sous-titre"_s, 5.0));
    QFuture<QString> render = renderVideo(planning, [](double) {});
    stopVideoRenders(std::chrono::milliseconds(0));
    waitForVideoRenders();
    QVERIFY(render.isFinished());
    QVERIFY(render.isCanceled());
    // A render cancelled this early never creates its output folder.
    QVERIFY(!QFileInfo::exists(folder));
}

void tst_VideoRenderer::futureRunsOffTheCallingThreadAndCancels()
{
    QTemporaryDir dir;
    VideoRenderRequest request = shortRequest(dir.filePath(u"video.mp4"_s));
    // With no scenes and 2 fps, the render covers only the 3.65 s of intro and outro.
    request.storyboard.scenes.clear();
    request.fps = 2;
    // Atomic because the progress callback writes it on the render's thread while this thread
    // reads it.
    std::atomic<bool> onOtherThread = true;
    QThread *caller = QThread::currentThread();
    QFuture<QString> done = renderVideo(request, [&](double) {
        if (QThread::currentThread() == caller)
            onOtherThread = false;
    });
    done.waitForFinished();
    QVERIFY(!done.isCanceled());
    QCOMPARE(done.result(), request.outputPath);
    QVERIFY(onOtherThread);
    QVERIFY(QFile::exists(request.outputPath));

    QTemporaryDir other;
    request.outputPath = other.filePath(u"video.mp4"_s);
    QFuture<QString> cancelled = renderVideo(request, [](double) {});
    // Cancelling straight after the start leaves nothing in the folder.
    cancelled.cancel();
    cancelled.waitForFinished();
    QVERIFY(cancelled.isCanceled());
    QCOMPARE(filesIn(other.path()), QStringList());
}

void tst_VideoRenderer::folderThatCannotBeCreated()
{
    QTemporaryDir dir;
    // A plain file where a folder should be makes it impossible to create the output folders.
    QFile blocker(dir.filePath(u"plain-file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const VideoRenderRequest request = shortRequest(dir.filePath(u"plain-file/videos/video.mp4"_s));
    try {
        renderVideoNow(request, {}, [] { return false; });
        QFAIL("the render succeeded");
    } catch (const BrandVideoRendererError &error) {
        QCOMPARE(error.kind(), BrandVideoRendererError::Kind::writerFailed);
        // The message carries a fixed French prefix ahead of the underlying error.
        QVERIFY(error.message().startsWith(u"Échec de l'encodage vidéo : "_s));
    }
    // Only the blocking file is left.
    QCOMPARE(filesIn(dir.path()), QStringList{u"plain-file"_s});
}

void tst_VideoRenderer::fullDiskKeepsTheEarlierVideo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"video.mp4"_s);
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier video");
    }
    const VideoRenderRequest request = shortRequest(path);
    QString failure;
    {
        // The limit is meant to be too small for this video, so a write fails with EFBIG; the
        // guard's scope ends before the checks, so the second render runs with the usual limit.
        const FileSizeLimit limit(48 * 1024);
        try {
            renderVideoNow(request, {}, [] { return false; });
        } catch (const BrandVideoRendererError &error) {
            QCOMPARE(error.kind(), BrandVideoRendererError::Kind::writerFailed);
            failure = error.message();
        }
    }
    // The error message includes the system's text for EFBIG.
    QVERIFY2(failure.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(failure));
    // The failed render left no temporary file, and the earlier video is untouched: it is replaced
    // only once a render succeeds.
    QCOMPARE(filesIn(dir.path()), QStringList{u"video.mp4"_s});
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier video"));
    kept.close();

    // A good render replaces it.
    renderVideoNow(request, {}, [] { return false; });
    QCOMPARE(filesIn(dir.path()), QStringList{u"video.mp4"_s});
    QVERIFY(QFileInfo(path).size() > 1000);
}

// Quitting mid-render: the exit cancels the render pool and waits for it, so the render's guard deletes its
// temporary file instead of the process ending under it.
void tst_VideoRenderer::stoppingAtExitCancelsAndWaits()
{
    QTemporaryDir dir;
    // Named the way the studio names finished videos: vesko- followed by an upper-case UUID.
    const QString output = u"vesko-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".mp4"_s;
    VideoRenderRequest request = shortRequest(dir.filePath(output));
    // A render of minutes: whatever the machine's load, the stop comes long before its end.
    request.fps = 30;
    for (int i = 0; i < 12; ++i)
        request.storyboard.scenes.append(titleScene(u"Scène %1"_s.arg(i), u"Un sous-titre"_s, 5.0));
    std::atomic<bool> started = false;
    QFuture<QString> render = renderVideo(request, [&](double) { started = true; });
    // Waits up to a minute for the first progress report, sent after the first batch has been
    // written.
    QTRY_VERIFY_WITH_TIMEOUT(started, 60'000);
    // The file being written is one a later start would sweep if this process died now.
    const QStringList writing = filesIn(dir.path());
    QCOMPARE(writing.size(), 1);
    QVERIFY2(isAbandonedRenderFileName(writing.first()), qPrintable(writing.first()));

    // Returns true because the render ended within the 30 s bound.
    QVERIFY(stopVideoRenders(std::chrono::seconds(30)));
    QVERIFY(render.isFinished());
    QVERIFY(render.isCanceled());
    // The cancelled render deleted its temporary file before it finished.
    QCOMPARE(filesIn(dir.path()), QStringList());
    // With nothing running it returns at once.
    QVERIFY(stopVideoRenders(std::chrono::milliseconds(0)));
}

void tst_VideoRenderer::abandonedRenderFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("removed");
    // Temporary names are a dot, vesko-, an upper-case UUID, a dash and a suffix, ending in .mp4;
    // finished names are vesko-, an upper-case UUID and .mp4. A temporary file goes once it is
    // older than 60 s and a finished one once it was written before the run began, 60 s ago; every
    // other name stays.
    const QString uuid = u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s;
    QTest::newRow("left by a crash") << u".vesko-%1-aB3xZ9.mp4"_s.arg(uuid) << 600 << true;
    QTest::newRow("still being written") << u".vesko-%1-aB3xZ9.mp4"_s.arg(uuid) << 5 << false;
    // Finished, then the application quit before the studio stored it: no record can name a temporary file.
    QTest::newRow("a finished video left by a quit") << u"vesko-%1.mp4"_s.arg(uuid) << 600 << true;
    QTest::newRow("a finished video of another copy, since this run started")
        << u"vesko-%1.mp4"_s.arg(uuid) << 5 << false;
    QTest::newRow("a finished video not named as the studio names")
        << u"vesko-%1.mp4"_s.arg(uuid.toLower()) << 600 << false;
    QTest::newRow("another program's finished video") << u"vesko-holiday.mp4"_s << 600 << false;
    QTest::newRow("not a render's uuid") << u".vesko-holiday-aB3xZ9.mp4"_s << 600 << false;
    QTest::newRow("another program's file") << u".clip-aB3xZ9.mp4"_s << 600 << false;
    QTest::newRow("not a video") << u".vesko-%1-aB3xZ9.mp4.part"_s.arg(uuid) << 600 << false;
}

void tst_VideoRenderer::abandonedRenderFiles()
{
    QFETCH(QString, name);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("partial");
    QVERIFY(file.flush()); // written before its time is set, so the close changes nothing
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    file.close();

    // Both sweeps of the temporary folder, as a start that began a minute ago runs them.
    const int swept = removeAbandonedRenderFiles(dir.path(), std::chrono::seconds(60))
                      + removeFinishedRenderFiles(dir.path(), QDateTime::currentDateTimeUtc().addSecs(-60));
    QCOMPARE(swept, removed ? 1 : 0);
    QCOMPARE(QFile::exists(dir.filePath(name)), !removed);
}

VESKO_GUI_TEST_MAIN(tst_VideoRenderer)
#include "tst_VideoRenderer.moc"
