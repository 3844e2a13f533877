/*
 * Produces the video studio's screenshots. It seeds a sample project with its brand kit and, for
 * the history shot, three video records. It then opens a real VideoStudioView on a sample
 * storyboard and waits on the view's signals before saving a grab under "shots/". For the
 * rendering and error shots, the render service is one that returns a promise this function
 * settles itself, so the overlay can be held at a chosen progress or fail with a chosen error. The
 * other shots render for real at a low frame rate, and the videos folder is emptied at the end.
 */
#include "app/VideoStudioShots.h"

#include "app/AppContainer.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/VideoRender.h"
#include "model/store/ModelContext.h"
#include "render/video/BrandVideoRendererError.h"
#include "ui/theme/Theme.h"
#include "ui/videostudio/VideoPlayerView.h"
#include "ui/videostudio/VideoPreviewJob.h"
#include "ui/videostudio/VideoPreviewStage.h"
#include "ui/videostudio/VideoStudioView.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QPainter>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A 256-pixel disc with a centred letter on a transparent background, returned as PNG bytes for
// the kit's logo.
QByteArray videoShotLogo()
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1F, 0x9D, 0x6B));
    painter.drawEllipse(QRectF(0, 0, 256, 256));
    painter.setPen(Qt::white);
    painter.setFont(Theme::systemFont(140, QFont::Bold));
    painter.drawText(QRectF(0, 0, 256, 256), Qt::AlignCenter, u"V"_s);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Project *videoShotProject(ModelContext &store)
{
    auto *project = store.insert(
        std::make_unique<Project>(u"Vélo Urbain"_s, u"Vélos cargo électriques à Lyon"_s, u"🚲"_s, u"1F9D6B"_s));
    BrandKit *kit = store.insert(BrandKit::makeDefault(u"1F9D6B"_s));
    project->setBrandKit(kit);
    kit->setPrimaryColorHex(u"1F9D6B"_s);
    kit->setSecondaryColorHex(u"0E2A22"_s);
    kit->setAccentColorHex(u"FFC93C"_s);
    kit->setBackgroundColorHex(u"0B1A15"_s);
    kit->setHeadlineFont(u"Inter"_s);
    kit->setBodyFont(u"Inter"_s);
    kit->setLogoData(videoShotLogo());
    return project;
}

// Three scenes lasting 3.0 + 2.5 + 3.5 = 9 s, the middle one a stat scene showing its figure, with
// a fixed motion seed for the backdrop.
VideoStoryboard videoShotStoryboard()
{
    VideoStoryboard storyboard;
    storyboard.scenes = {VideoStoryboard::Scene{u"Le vélo cargo qui remplace la voiture"_s,
                                                u"Jusqu'à 120 kg, 80 km d'autonomie"_s,
                                                3.0,
                                                VideoStoryboard::SceneKind::title,
                                                {},
                                                -1},
                         VideoStoryboard::Scene{u"Des trajets plus courts"_s, u"en ville, aux heures de pointe"_s, 2.5,
                                                VideoStoryboard::SceneKind::stat, u"-37 %"_s, -1},
                         VideoStoryboard::Scene{u"Essai gratuit ce week-end"_s,
                                                u"Atelier de la Croix-Rousse"_s,
                                                3.5,
                                                VideoStoryboard::SceneKind::title,
                                                {},
                                                -1}};
    storyboard.callToAction = u"Réserver un essai sur velo-urbain.fr"_s;
    storyboard.motion.backdrop = VideoMotion::Backdrop::aurora;
    storyboard.motion.seed = 7;
    return storyboard;
}

// Waits for the string-named signal or the timeout, whichever comes first. A signal emitted before
// the connection is missed, which is why callers check the state first.
void videoShotWait(QObject *sender, const char *signal, int timeoutMs)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, SLOT(quit()));
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop for `ms` so that timers, animations and queued events advance.
void videoShotSettle(int ms)
{
    QEventLoop settle;
    QTimer::singleShot(ms, &settle, &QEventLoop::quit);
    settle.exec();
}

} // namespace

QStringList videoStudioShotNames()
{
    QStringList names;
    // Six bases, each also with "-dark", giving twelve names.
    for (const QString &base : {u"video-studio"_s, u"video-studio-motion"_s, u"video-studio-history"_s,
                                u"video-studio-rendering"_s, u"video-studio-showing"_s, u"video-studio-error"_s})
        names << base << base + u"-dark"_s;
    return names;
}

int drawVideoStudioShot(AppContainer &container, const QString &name)
{
    // Rendered files and records stay out of the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    // The default locale is French so numbers and dates in the picture format the same way on
    // every machine.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    Theme::instance().setScheme(name.endsWith(u"-dark") ? ColorScheme::dark : ColorScheme::light);
    const QString base = QString(name).remove(u"-dark"_s);
    ModelContext &store = container.store();
    Project *project = videoShotProject(store);
    store.processPendingChanges();

    // Shared between the render lambda and this function, which starts, fails or finishes it.
    auto promise = std::make_shared<QPromise<QString>>();
    std::function<void(double)> report;
    VideoStudioServices services{store, container.ai()};
    if (base == u"video-studio-rendering" || base == u"video-studio-error") {
        // startRender reaches this lambda, which keeps the view's progress callback in `report`
        // and returns a future that ends only when this function finishes the promise.
        services.render = [promise, &report](VideoRenderRequest, std::function<void(double)> progress) {
            promise->start();
            report = std::move(progress);
            return promise->future();
        };
    } else {
        services.render = [](VideoRenderRequest request, std::function<void(double)> progress) {
            request.fps = 10; // the picture needs one frame; fewer frames keep the shot quick
            return renderVideo(std::move(request), std::move(progress));
        };
    }
    const QString videos = VideoRender::videosDirectory();
    if (base == u"video-studio-history") {
        // Three records. The first has a thumbnail and a file. The second has an empty headline,
        // no thumbnail and no file (i == 1 skips the write), so its record points at a file that
        // is gone. The third is like the first with another headline.
        const QList<std::pair<QString, bool>> rows{
            {u"Le vélo cargo qui remplace la voiture"_s, true}, {QString(), false}, {u"Atelier ouvert"_s, true}};
        for (int i = 0; i < rows.size(); ++i) {
            VideoStoryboard storyboard = videoShotStoryboard();
            storyboard.scenes[0].headline = rows.at(i).first;
            // Each row takes the next format, so at least three formats must exist.
            const VideoFormat format = allVideoFormats().at(i);
            const QString fileName = u"video-shot-%1.mp4"_s.arg(i);
            if (i != 1) {
                QFile file(QDir(videos).filePath(fileName));
                if (file.open(QIODevice::WriteOnly))
                    file.write("shot");
            }
            std::optional<QByteArray> thumbnail;
            if (rows.at(i).second)
                thumbnail = makeVideoThumbnail(storyboard, makeVideoStudioStyle(*project, {}, true, {}), format);
            auto *record = store.insert(
                std::make_unique<VideoRender>(storyboard, format, 6.4 + i * 1.7, fileName, thumbnail));
            record->setProject(project);
        }
        // Processed before the view is built, so its history tab finds the three records.
        store.processPendingChanges();
    }

    VideoStudioView view(std::move(services), *project, u"Lancement du vélo cargo électrique"_s, {}, {}, {});
    view.show();
    // Lets the view appear before the storyboard is set.
    QApplication::processEvents();
    view.setStoryboard(videoShotStoryboard());
    if (base == u"video-studio-motion")
        view.setTab(VideoStudioView::EditorTab::motion);
    if (base == u"video-studio-history")
        view.setTab(VideoStudioView::EditorTab::history);
    // The idle state is checked first, since videoShotWait would otherwise sit out its whole
    // timeout when the preview is already done.
    if (!view.previewJob().isIdle())
        videoShotWait(&view.previewJob(), SIGNAL(idle()), 60'000);
    if (base == u"video-studio-rendering") {
        view.startRender();
        // `report` is set only if startRender reached the render service; 0.42 gives the 42 %
        // overlay.
        if (report)
            report(0.42);
        // A short settle lets the reported progress reach the overlay.
        videoShotSettle(100);
    } else if (base == u"video-studio-showing") {
        VideoStoryboard shortBoard = videoShotStoryboard();
        // A single 1.5 s scene keeps the real render short before playback starts.
        shortBoard.scenes.resize(1);
        shortBoard.scenes[0].duration = 1.5;
        view.setStoryboard(shortBoard);
        view.startRender();
        videoShotWait(&view, SIGNAL(renderEnded()), 600'000);
        if (VideoPlayerView *player = view.stage()->player(); player && !player->hasFrame())
            videoShotWait(player, SIGNAL(firstFrameShown()), 30'000);
        // Pausing keeps the shown frame fixed until the grab.
        if (VideoPlayerView *player = view.stage()->player())
            player->pause();
    } else if (base == u"video-studio-error") {
        view.startRender();
        // The failure is set after startRender, so the view is already waiting on the future when
        // it fails.
        promise->setException(std::make_exception_ptr(BrandVideoRendererError(
            BrandVideoRendererError::Kind::writerFailed, u"plus de place sur le disque (28)"_s)));
        promise->finish();
        videoShotWait(&view, SIGNAL(renderEnded()), 10'000);
    }
    // Longer than the gentle spring (under 0.8 s) with which the stage, the cards and the tabs come in.
    videoShotSettle(1000);
    QDir().mkpath(u"shots"_s);
    const QString file = u"shots/%1.png"_s.arg(name);
    const bool saved = view.grab().save(file);
    if (base == u"video-studio-rendering") {
        // For the rendering shot, the pending promise is finished and the dialog rejected only
        // after the grab, so the overlay is still in the picture.
        promise->finish();
        view.reject();
    }
    // Removes everything under the videos folder, which test mode keeps apart from the user's own
    // folders.
    QDir(videos).removeRecursively();
    if (!saved)
        return 1;
    std::printf("%s\n", qPrintable(QDir().absoluteFilePath(file)));
    return 0;
}

} // namespace vesko
