/*
 * A modal sheet that edits a storyboard, previews single frames, and renders, records, attaches
 * and exports videos for one project. Each edit goes through storyboardChanged, which drops the
 * shown render, schedules a preview frame and calls refresh, the one place where button
 * visibility, enablement and labels are set from the view's state. Rendering, storyboard writing,
 * attaching and exporting run as coroutines that hold a QPointer to the view and check it after
 * each await, because the sheet may close meanwhile. The VideoRenderColumn tag decides whether a
 * finished render still counts. shutDown makes any running render stale, so its output is removed,
 * and deletes the videos that never reached the history.
 */
#include "ui/videostudio/VideoStudioView.h"

#include "ai/AIService.h"
#include "model/Project.h"
#include "model/VideoRender.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "model/store/ReasonSentence.h"
#include "render/video/RenderLeftovers.h"
#include "render/video/VideoTimeline.h"
#include "ui/common/FieldRow.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/studio/StudioSpinner.h"
#include "ui/theme/CardColumnLayout.h"
#include "ui/theme/FieldWell.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"
#include "ui/videostudio/FlowChips.h"
#include "ui/videostudio/MotionEditor.h"
#include "ui/videostudio/SceneEditorCard.h"
#include "ui/videostudio/VideoHistoryList.h"
#include "ui/videostudio/VideoPreviewJob.h"
#include "ui/videostudio/VideoPreviewStage.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Upper bound on scenes: addScene refuses to go past it and refresh disables the add button once
// it is reached.
constexpr int videoStudioMaxScenes = 8;

VideoStoryboard::Scene videoStudioEmptyScene()
{
    return VideoStoryboard::Scene{};
}

// A one-pixel vertical rule in the line colour.
class VideoStudioRule : public QWidget {
public:
    explicit VideoStudioRule(QWidget *parent)
        : QWidget(parent)
    {
        setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), themeColor(ColorToken::line)); }
};

} // namespace

VideoStudioView::VideoStudioView(VideoStudioServices services, const Project &project, QString initialBrief,
                                 QList<QByteArray> images, QList<QByteArray> screenshots, AttachAction onAttach,
                                 QWidget *parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_project(project.persistentModelID())
    , m_initialBrief(std::move(initialBrief))
    , m_images(std::move(images))
    , m_screenshots(std::move(screenshots))
    , m_onAttach(std::move(onAttach))
    , m_mailbox(std::make_shared<VideoProgressMailbox>())
    , m_preview(std::make_unique<VideoPreviewJob>(m_services.makeDebounce ? m_services.makeDebounce() : nullptr))
    , m_playTimer(new QTimer(this))
    , m_spinnerTimer(new QTimer(this))
{
    setWindowTitle(u"Studio vidéo"_s);
    setWindowModality(Qt::WindowModal);
    setFixedSize(1060, 720);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildEditingColumn());
    row->addWidget(new VideoStudioRule(this));
    row->addWidget(buildPreviewColumn(), 1);

    m_playTimer->setSingleShot(true);
    m_playTimer->setInterval(60);
    // A single-shot 60 ms timer plays a record opened from the history; the record's id waits in
    // m_pendingPlayID until it fires.
    connect(m_playTimer, &QTimer::timeout, this, [this] { playRecord(m_pendingPlayID); });
    m_spinnerTimer->setInterval(40);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        // Each 40 ms tick turns the spinner by 30 degrees, wrapped below 360: 330 becomes 0.
        m_spinnerAngle = std::fmod(m_spinnerAngle + 30, 360);
        m_aiButton->setIcon(QIcon(StudioSpinner::frame(14, m_spinnerAngle, Qt::white, devicePixelRatioF())));
    });
    m_sparklesPulse = new MotionPulse(m_sparkles); // the sparkles dim and come back while the AI writes
    connect(m_preview.get(), &VideoPreviewJob::imageChanged, this, [this] { m_stage->setImage(m_preview->image()); });
    // AI busy changes trigger a full refresh, while store changes only update the history tab's
    // count.
    connect(&m_services.ai, &AIService::isGeneratingChanged, this, &VideoStudioView::refresh);
    connect(&m_services.store, &ModelContext::didChange, this, &VideoStudioView::refreshHistoryTab);
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // The cards are built before the first refresh so that refresh and later edits find them.
    rebuildCards();
    refresh();
}

VideoStudioView::~VideoStudioView()
{
    shutDown();
}

VideoStudioView *VideoStudioView::present(VideoStudioServices services, const Project &project, QString initialBrief,
                                          QList<QByteArray> images, QList<QByteArray> screenshots,
                                          AttachAction onAttach, QWidget *parent)
{
    if (parent) {
        // At most one open sheet per parent: an open direct child that has not shut down makes
        // present return nullptr. A sheet already shut down and awaiting deletion does not block.
        for (VideoStudioView *open : parent->findChildren<VideoStudioView *>(Qt::FindDirectChildrenOnly)) {
            if (!open->m_closed)
                return nullptr;
        }
    }
    auto *view = new VideoStudioView(std::move(services), project, std::move(initialBrief), std::move(images),
                                     std::move(screenshots), std::move(onAttach), parent);
    // The sheet deletes itself on close. done has already run shutDown by then, so the
    // destructor's call returns at once.
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->open();
    return view;
}

Project *VideoStudioView::project() const
{
    // The project is looked up by its persistent id on each call, so it can be null after
    // deletion; every caller checks.
    return m_services.store.model<Project>(m_project);
}

QList<QByteArray> VideoStudioView::screenshotImages() const
{
    const Project *p = project();
    // Without the project, only the caller's screenshots are used.
    return p ? videoStudioScreenshots(*p, m_screenshots) : m_screenshots;
}

VideoStyle VideoStudioView::makeStyle() const
{
    const Project *p = project();
    // Without the project, the renderer gets a default style.
    return p ? makeVideoStudioStyle(*p, m_images, m_useImages, m_screenshots) : VideoStyle{};
}

VideoRender *VideoStudioView::record(const QString &id) const
{
    const Project *p = project();
    if (!p || id.isEmpty())
        return nullptr;
    for (VideoRender *r : p->videoRenders()) {
        if (r->id() == id)
            return r;
    }
    return nullptr;
}

VideoChip *VideoStudioView::tabChip(EditorTab tab) const
{
    // QList::value gives nullptr for an index outside the list.
    return m_tabChips.value(int(tab));
}

VideoChip *VideoStudioView::formatChip(VideoFormat format) const
{
    // Chips follow allVideoFormats order; a format not listed gives index -1 and so nullptr.
    return m_formatChips.value(allVideoFormats().indexOf(format));
}

void VideoStudioView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Window-system shows, such as restoring a minimised window, keep the state. A show from the
    // application re-arms the sheet and reloads the initial brief.
    if (event->spontaneous())
        return;
    m_closed = false;
    m_brief = m_initialBrief;
    m_briefField->setTextQuietly(m_brief);
    m_briefField->setFocus();
    // Each opening draws a new random motion, mirrored into the motion editor.
    m_storyboard.motion = VideoMotion::random();
    m_motion->setMotion(m_storyboard.motion);
    schedulePreview();
    refresh();
}

void VideoStudioView::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    settleMotionWithin(this); // nothing moves behind a closed sheet
}

void VideoStudioView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor surface = themeColor(ColorToken::surface);
    painter.fillRect(rect(), surface);
    painter.fillRect(QRect(441, 0, width() - 441, height()), withOpacity(themeColor(ColorToken::canvas), 0.5));
}

void VideoStudioView::setStoryboard(const VideoStoryboard &storyboard)
{
    // An equal storyboard stops here, so setting the same one again neither resets the render nor
    // schedules a preview.
    if (storyboard == m_storyboard)
        return;
    // Only a change in scene count rebuilds the cards; otherwise each existing card is updated in
    // place.
    const bool rebuild = storyboard.scenes.size() != m_storyboard.scenes.size();
    m_storyboard = storyboard;
    if (rebuild) {
        rebuildCards();
        enterCards(0, {0}, Spring::gentle);
    } else {
        for (int i = 0; i < m_cards.size(); ++i)
            m_cards.at(i)->setScene(m_storyboard.scenes.at(i));
    }
    // The text is written only when it differs, so the field is not rewritten with the value it
    // already holds.
    if (m_cta->text() != m_storyboard.callToAction)
        m_cta->setText(m_storyboard.callToAction);
    m_motion->setMotion(m_storyboard.motion);
    // storyboardChanged runs for in-place updates too, so any real change drops the shown video.
    storyboardChanged();
}

void VideoStudioView::setFormat(VideoFormat format)
{
    // Picking the current format still refreshes, which re-selects the chip that was clicked.
    if (format == m_format) {
        refresh();
        return;
    }
    m_format = format;
    m_stage->setFormat(format);
    // A new format makes the shown video stale and needs a new preview frame.
    resetRender();
    schedulePreview();
    refresh();
}

void VideoStudioView::setUseImages(bool on)
{
    if (on == m_useImages)
        return;
    m_useImages = on;
    // The flag is kept, but with no images nothing is reset or re-rendered.
    if (m_images.isEmpty())
        return; // without images the switch has no effect
    resetRender();
    schedulePreview();
    refresh();
}

void VideoStudioView::setPreviewTime(double seconds)
{
    if (seconds == m_previewTime)
        return;
    m_previewTime = seconds;
    schedulePreview();
    refresh();
}

void VideoStudioView::setTab(EditorTab tab)
{
    const bool changes = tab != m_tab;
    // The outgoing page is taken before the index changes so it can be animated out.
    QWidget *leaving = m_tabs->currentWidget();
    // The storyboard comes from and leaves towards the leading edge, the two other pages the trailing one.
    const auto edgeOf = [](EditorTab page) {
        return MotionStart::fromEdge(page == EditorTab::storyboard ? Qt::LeftEdge : Qt::RightEdge);
    };
    // The page leaves toward its own edge and the new one comes in from its edge: storyboard on
    // the left, the others on the right.
    if (changes && leaving)
        leaveWithSpring(leaving, edgeOf(m_tab), Spring::app, m_tabs);
    m_tab = tab;
    m_tabs->setCurrentIndex(int(tab));
    if (changes && leaving)
        settleMotionWithin(leaving); // hidden now
    if (changes)
        enterAsOne(m_tabs->currentWidget(), edgeOf(tab), Spring::app);
    refresh();
}

void VideoStudioView::storyboardChanged()
{
    resetRender();
    schedulePreview();
    refresh();
}

void VideoStudioView::schedulePreview()
{
    const double total = Timeline::init(m_storyboard).total;
    m_preview->schedule(m_storyboard, makeStyle(), m_format, clampedPreviewTime(m_previewTime, total));
}

void VideoStudioView::rebuildCards()
{
    // Old cards are taken out of the layout and hidden at once, but deleted only later.
    for (SceneEditorCard *card : std::as_const(m_cards)) {
        m_cardColumn->removeWidget(card);
        card->hide();
        settleMotionWithin(card);
        card->deleteLater(); // the delete button of a card may be the caller
    }
    m_cards.clear();
    const int shots = int(screenshotImages().size());
    // Delete buttons are offered only with two or more scenes, the same rule removeScene enforces.
    const bool canDelete = m_storyboard.scenes.size() >= 2;
    for (int i = 0; i < m_storyboard.scenes.size(); ++i) {
        auto *card = new SceneEditorCard(i, m_storyboard.scenes.at(i), shots, canDelete, m_cardColumn->parentWidget());
        connect(card, &SceneEditorCard::sceneEdited, this, [this](int index, const VideoStoryboard::Scene &scene) {
            // The index is checked again because a card's signal can arrive after the scene list
            // has shrunk.
            if (index < 0 || index >= m_storyboard.scenes.size())
                return;
            m_storyboard.scenes[index] = scene;
            storyboardChanged();
        });
        connect(card, &SceneEditorCard::deleteRequested, this, &VideoStudioView::removeScene);
        m_cardColumn->addWidget(card);
        card->show(); // at once, not when the layout gets to it: a card may leave or come in right away
        m_cards.append(card);
    }
}

void VideoStudioView::addScene()
{
    if (m_storyboard.scenes.size() >= videoStudioMaxScenes)
        return;
    m_storyboard.scenes.append(videoStudioEmptyScene());
    rebuildCards();
    // Only the new last card animates in, from the left edge.
    enterCards(int(m_cards.size()) - 1, MotionStart::fromEdge(Qt::LeftEdge), Spring::app);
    storyboardChanged();
}

void VideoStudioView::removeScene(int index)
{
    if (m_storyboard.scenes.size() < 2 || index < 0 || index >= m_storyboard.scenes.size())
        return;
    m_storyboard.scenes.removeAt(index);
    // The removed card's picture leaves towards the leading edge; the cards that move up into its place fade in.
    if (index < m_cards.size())
        leaveWithSpring(m_cards.at(index), MotionStart::fromEdge(Qt::LeftEdge), Spring::app);
    rebuildCards();
    // Cards from the removed index onward animate in; those above it stay still.
    enterCards(index, {0}, Spring::app);
    storyboardChanged();
}

void VideoStudioView::enterCards(int first, MotionStart start, Spring spring)
{
    // No entry motion while the card column is hidden, for example before the first show.
    if (!m_cardColumn->parentWidget()->isVisible())
        return;
    for (int i = std::max(first, 0); i < m_cards.size(); ++i)
        enterAsOne(m_cards.at(i), start, spring);
}

void VideoStudioView::shuffleMotion()
{
    m_storyboard.motion = VideoMotion::random();
    m_motion->setMotion(m_storyboard.motion);
    storyboardChanged();
}

void VideoStudioView::setError(const QString &message)
{
    m_column.setError(message);
    refreshError();
}

void VideoStudioView::refreshError()
{
    m_errorText->setText(m_column.error());
    m_errorText->setAccessibleName(m_column.error());
    // The error row is hidden whenever the message is empty.
    m_errorRow->setVisible(!m_column.error().isEmpty());
}

void VideoStudioView::refreshHistoryTab()
{
    const Project *p = project();
    const qsizetype count = p ? p->videoRenders().size() : 0;
    if (VideoChip *chip = tabChip(EditorTab::history)) {
        // For example "Historique (3)"; the count is 0 when the project is gone.
        chip->setText(u"Historique (%1)"_s.arg(count));
        chip->setAccessibleName(chip->text());
        chip->updateGeometry();
    }
}

void VideoStudioView::refresh()
{
    for (int i = 0; i < m_tabChips.size(); ++i)
        m_tabChips.at(i)->setSelected(i == int(m_tab));
    for (int i = 0; i < m_formatChips.size(); ++i)
        m_formatChips.at(i)->setSelected(allVideoFormats().at(i) == m_format);
    refreshHistoryTab();

    const bool generating = m_services.ai.isGenerating();
    const bool configured = m_services.ai.isConfigured(m_services.ai.defaultProvider());
    // The AI button follows canWriteStoryboard; the tooltip appears only when no provider is
    // configured.
    m_aiButton->setEnabled(canWriteStoryboard(m_brief, configured, generating));
    m_aiButton->setToolTip(configured ? QString() : u"Connecte une IA dans les réglages"_s);
    // The spinner timer runs only while the AI generates; stopping it also clears the button's
    // icon.
    if (generating && !m_spinnerTimer->isActive()) {
        m_spinnerTimer->start();
    } else if (!generating && m_spinnerTimer->isActive()) {
        m_spinnerTimer->stop();
        m_aiButton->setIcon(QIcon());
    }
    m_sparklesPulse->setActive(generating);
    m_addScene->setEnabled(m_storyboard.scenes.size() < videoStudioMaxScenes);

    // Showing is derived from a non-empty shown file and rendering from progress having a value,
    // both read from m_column.
    const bool showing = !m_column.shownFile().isEmpty();
    const bool rendering = m_column.progress().has_value();
    m_stage->setProgress(m_column.progress());
    m_stage->setVideo(m_column.shownFile());
    m_scrubberRow->setVisible(!showing);
    const double total = Timeline::init(m_storyboard).total;
    {
        // Signals are blocked so that setting the range and value does not feed back into
        // setPreviewTime.
        const QSignalBlocker block(m_scrubber);
        // The range ends 0.05 s before the total, with a floor of 0.1 s, counted in
        // scrubStepsPerSecond steps.
        m_scrubber->setRange(0, int(std::lround(std::max(total - 0.05, 0.1) * scrubStepsPerSecond)));
        m_scrubber->setValue(int(std::lround(m_previewTime * scrubStepsPerSecond)));
    }
    m_scrubberLabel->setText(QString::asprintf("%.1f s / %.1f s", m_previewTime, total));
    refreshError();

    m_export->setVisible(showing);
    m_attach->setVisible(showing);
    m_attach->setEnabled(!m_attaching);
    m_export->setEnabled(!m_exporting);
    // While a video is shown, export and attach appear. During a render only cancel appears, and
    // otherwise only the render button.
    m_cancel->setVisible(!showing && rendering);
    m_render->setVisible(!showing && !rendering);
    m_render->setEnabled(canRenderStoryboard(m_storyboard));
    // Return presses the action that leads on.
    m_attach->setDefault(showing);
    m_render->setDefault(!showing && !rendering);
}

void VideoStudioView::resetRender()
{
    // Stopping a pending play keeps an earlier record from appearing after the reset.
    m_playTimer->stop();
    m_pendingPlayID.clear();
    m_stage->pauseVideo();
    m_column.reset();
    m_currentRenderID.clear();
    m_history->setCurrent({});
    refresh();
}

void VideoStudioView::showVideo(const QString &path)
{
    m_column.show(path);
    refresh();
}

void VideoStudioView::startRender()
{
    // A start is ignored during a render or while a video is shown, matching the hidden render
    // button.
    if (!canRenderStoryboard(m_storyboard) || m_column.progress() || !m_column.shownFile().isEmpty())
        return;
    resetRender();
    // The tag goes live before runRender, so the first progress report already matches it.
    const int tag = m_column.start(QDateTime::currentMSecsSinceEpoch());
    VideoRenderRequest request;
    request.storyboard = m_storyboard;
    request.style = makeStyle();
    request.format = m_format;
    request.fps = 30;
    // Output is a new file in the temp directory named "vesko-", an uppercase UUID without braces,
    // and ".mp4".
    request.outputPath = QDir(QDir::tempPath())
                             .filePath(u"vesko-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                       + u".mp4"_s);
    refresh();
    runRender(tag, std::move(request));
}

void VideoStudioView::cancelRender()
{
    // Only a press outside the double-click window cancels; cancelling the future then lets
    // runRender remove the output.
    if (!m_column.cancel(QDateTime::currentMSecsSinceEpoch(), QApplication::doubleClickInterval()))
        return;
    m_renderFuture.cancel();
    refresh();
}

void VideoStudioView::onRenderProgress(int tag, double progress)
{
    // A dropped report leaves the stage's progress untouched.
    if (m_column.report(tag, progress))
        m_stage->setProgress(m_column.progress());
}

QCoro::Task<> VideoStudioView::runRender(int tag, VideoRenderRequest request)
{
    // The request's fields are copied before it is moved into the render service, because later
    // steps need them after each await.
    QPointer<VideoStudioView> self(this);
    std::shared_ptr<VideoProgressMailbox> mailbox = m_mailbox;
    const QString output = request.outputPath;
    const VideoStoryboard storyboard = request.storyboard;
    const VideoStyle style = request.style;
    const VideoFormat format = request.format;
    // Called on the render's threads: at most one delivery waits on the main thread, carrying the latest value.
    auto report = [mailbox, self, tag](double progress) {
        // Only the post that sets the pending flag queues a call; later posts just replace the
        // value that call will take.
        if (!mailbox->post(tag, progress))
            return;
        // Queued on qApp rather than on the view so the call still runs after the view is gone;
        // the QPointer then drops it.
        QMetaObject::invokeMethod(
            qApp,
            [mailbox, self] {
                const auto [reportTag, value] = mailbox->take();
                if (self)
                    self->onRenderProgress(reportTag, value);
            },
            Qt::QueuedConnection);
    };
    QFuture<QString> future = m_services.render(std::move(request), std::move(report));
    m_renderFuture = future;
    QFutureWatcher<QString> watcher;
    watcher.setFuture(future);
    // A finished future has already sent its signal, so awaiting that signal would never resume.
    if (!future.isFinished())
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);

    // A failure also marks the future cancelled: waiting rethrows it, a true cancellation returns quietly.
    QString failure;
    try {
        future.waitForFinished();
    } catch (const Error &e) {
        failure = e.message();
    } catch (const std::exception &) {
        failure = u"Le rendu de la vidéo a échoué."_s;
    }
    // Without a failure, a cancelled future or one with no result counts as a cancellation.
    const bool cancelled = failure.isEmpty() && (future.isCanceled() || future.resultCount() == 0);
    // A render is also stale when its tag is no longer live, as after cancel, a newer start or
    // shutDown.
    if (!self || cancelled || !self->m_column.isLive(tag)) {
        // Closed, cancelled or replaced: no record, no file.
        QFile::remove(output);
        if (self)
            Q_EMIT self->renderEnded();
        co_return;
    }
    if (!failure.isEmpty()) {
        QFile::remove(output);
        // The failure returns the column to editing and shows the message in the error line.
        self->m_column.fail(tag, endedSentence(failure));
        self->refresh();
        Q_EMIT self->renderEnded();
        co_return;
    }

    // Moving the file and drawing the thumbnail stay off the main thread; the overlay shows 100 % meanwhile.
    // (g++ 12 destroys a lambda's captures twice when it is built in the co_await expression itself.)
    QFuture<StoredVideo> storing = QtConcurrent::run([output, storyboard, style, format] {
        StoredVideo result;
        try {
            // If storing fails, fileName stays empty and the error is kept, but a thumbnail is
            // still attempted.
            result.fileName = storeUnrecordedVideo(output);
        } catch (const Error &e) {
            result.error = e.message();
        }
        result.thumbnail = makeVideoThumbnail(storyboard, style, format);
        return result;
    });
    const StoredVideo stored = co_await storing;
    // Liveness is checked again after the background step. An already stored file is discarded,
    // otherwise the renderer's output is removed.
    if (!self || !self->m_column.isLive(tag)) {
        if (stored.fileName.isEmpty())
            QFile::remove(output);
        else
            discardUnrecordedVideo(stored.fileName);
        if (self)
            Q_EMIT self->renderEnded();
        co_return;
    }
    self->finishRender(tag, output, stored, storyboard, format);
    Q_EMIT self->renderEnded();
}

void VideoStudioView::finishRender(int tag, const QString &output, const StoredVideo &stored,
                                   const VideoStoryboard &storyboard, VideoFormat format)
{
    Project *p = project();
    if (stored.fileName.isEmpty() || !p) {
        // The video stays where it is (where the renderer wrote it, or stored without a project to record it): it
        // can still be exported or attached, and goes with the sheet.
        const QString kept = stored.fileName.isEmpty() ? output
                                                       : QDir(VideoRender::videosDirectory()).filePath(stored.fileName);
        // Tracked so that shutDown deletes it with the sheet.
        m_unstoredFiles.append(kept);
        m_column.succeed(tag, kept);
        if (!stored.error.isEmpty())
            m_column.setError(withReason({}, stored.error, u"La vidéo n'est pas gardée dans l'historique."_s));
        refresh();
        return;
    }
    const double total = Timeline::init(storyboard).total;
    VideoRender *record = nullptr;
    QString saveFailure;
    try {
        record = m_services.store.insert(
            std::make_unique<VideoRender>(storyboard, format, total, stored.fileName, stored.thumbnail));
        record->setProject(p);
        m_services.store.save();
        // The file is marked as recorded only after the save succeeds; a throw before this leaves
        // it unmarked.
        markVideoRecorded(stored.fileName);
    } catch (const Error &e) {
        // The record stays in the context: the automatic save tries it again.
        saveFailure = e.message();
    }
    // With no record, the stored file's path in the videos directory is shown instead.
    const QString shown = record ? record->fileURL() : QDir(VideoRender::videosDirectory()).filePath(stored.fileName);
    m_column.succeed(tag, shown);
    if (record) {
        m_currentRenderID = record->id();
        m_history->setCurrent(m_currentRenderID);
    }
    if (!saveFailure.isEmpty())
        m_column.setError(
            withReason(u"La vidéo est prête, mais l'historique n'a pas pu être enregistré : "_s, saveFailure));
    refresh();
}

void VideoStudioView::restoreRecord(const VideoRender &record)
{
    const std::optional<VideoStoryboard> storyboard = record.storyboard();
    if (!storyboard)
        return;
    setError({});
    const VideoFormat format = record.format();
    // When only the format differs, setStoryboard would return early on the equal storyboard, so
    // storyboardChanged is called here to reset the render and preview.
    if (format != m_format) {
        m_format = format;
        m_stage->setFormat(format);
        if (*storyboard == m_storyboard)
            storyboardChanged();
    }
    setStoryboard(*storyboard);
}

void VideoStudioView::openRecord(const QString &id)
{
    const VideoRender *r = record(id);
    if (!r)
        return;
    restoreRecord(*r);
    // A missing file still restores the settings; only playback is replaced by the error line.
    if (QFileInfo(r->fileURL()).isFile()) {
        m_pendingPlayID = id;
        // Playback waits for the timer, after the restore's storyboardChanged has already reset
        // the render.
        m_playTimer->start();
    } else {
        setError(u"Le fichier de cette vidéo a été supprimé. Tu peux la regénérer avec les mêmes réglages."_s);
    }
}

void VideoStudioView::playRecord(const QString &recordID)
{
    // A copy is needed because clearing m_pendingPlayID would empty a reference to it.
    const QString id = recordID; // may be m_pendingPlayID itself
    m_pendingPlayID.clear();
    const VideoRender *r = record(id);
    if (!r || !QFileInfo(r->fileURL()).isFile())
        return;
    m_currentRenderID = id;
    m_history->setCurrent(id);
    showVideo(r->fileURL());
}

void VideoStudioView::reuseRecord(const QString &id)
{
    if (const VideoRender *r = record(id))
        restoreRecord(*r);
}

void VideoStudioView::deleteRecord(const QString &id)
{
    VideoRender *r = record(id);
    if (!r)
        return;
    // When the deleted record is the one on screen, the shown video is dropped before its file is
    // removed.
    if (id == m_currentRenderID)
        resetRender();
    try {
        VideoRender::deleteWithFile(r, m_services.store);
    } catch (const Error &e) {
        setError(e.message());
    } catch (const std::exception &) {
        setError(u"La vidéo n'a pas pu être supprimée."_s);
    }
    refresh();
}

void VideoStudioView::generateStoryboard()
{
    const Project *p = project();
    if (!p
        || !canWriteStoryboard(m_brief, m_services.ai.isConfigured(m_services.ai.defaultProvider()),
                               m_services.ai.isGenerating()))
        return;
    setError({});
    runStoryboard();
}

QCoro::Task<> VideoStudioView::runStoryboard()
{
    QPointer<VideoStudioView> self(this);
    const Project *p = project();
    if (!p)
        co_return;
    QString failure;
    std::optional<VideoStoryboard> written;
    try {
        // Asks for 4 scenes and passes the screenshot count so scenes can refer to them.
        QCoro::Task<VideoStoryboard> task = m_services.ai.generateStoryboard(m_brief, *p, 4,
                                                                             int(screenshotImages().size()));
        written = co_await std::move(task);
    } catch (const Error &e) {
        failure = e.message();
    } catch (const std::exception &) {
        failure = u"Le storyboard n'a pas pu être écrit."_s;
    }
    // The view may have closed during generation; nothing is touched then.
    if (!self)
        co_return;
    if (written) {
        written->motion = VideoMotion::random();
        // The preview time is set before setStoryboard, whose storyboardChanged schedules the
        // preview at 1.2 s.
        self->m_previewTime = 1.2;
        self->setStoryboard(*written);
    } else {
        self->setError(failure);
    }
    self->refresh();
    // Emitted after both success and failure.
    Q_EMIT self->storyboardWritten();
}

void VideoStudioView::attachRender()
{
    const QString path = m_column.shownFile();
    if (m_attaching || path.isEmpty())
        return;
    m_attaching = true;
    refresh();
    runAttach(path);
}

QCoro::Task<> VideoStudioView::runAttach(QString path)
{
    QPointer<VideoStudioView> self(this);
    // The whole file is read off the main thread; open and read errors come back as the pair's
    // message.
    QFuture<std::pair<QByteArray, QString>> reading = QtConcurrent::run([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::pair<QByteArray, QString>{{}, file.errorString()};
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::pair<QByteArray, QString>{{}, file.errorString()};
        return std::pair<QByteArray, QString>{bytes, {}};
    });
    const std::pair<QByteArray, QString> read = co_await reading;
    if (!self)
        co_return;
    // An empty file is reported like a read error, and the attach button is enabled again.
    if (!read.second.isEmpty() || read.first.isEmpty()) {
        self->m_attaching = false;
        self->setError(withReason(u"La vidéo n'a pas pu être lue : "_s,
                                  read.second.isEmpty() ? u"le fichier est vide"_s : read.second));
        self->refresh();
        co_return;
    }
    // The callback may close the view, so self is checked again before accept.
    if (self->m_onAttach)
        self->m_onAttach(read.first);
    if (self)
        self->accept();
}

void VideoStudioView::openExportDialog()
{
    const Project *p = project();
    // Export needs a shown video, no export already running, and the project for the default name.
    if (m_column.shownFile().isEmpty() || m_exporting || !p)
        return;
    auto *dialog = new QFileDialog(this, u"Exporter la vidéo"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({u"Vidéo MPEG-4 (*.mp4)"_s});
    dialog->setDefaultSuffix(u"mp4"_s);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    // The proposed name comes from videoExportFileName; the default suffix adds ".mp4" when the
    // user omits it.
    dialog->selectFile(videoExportFileName(p->name()));
    // fileSelected is emitted only when the dialog is accepted, so a cancelled dialog never
    // reaches exportTo.
    connect(dialog, &QFileDialog::fileSelected, this, &VideoStudioView::exportTo);
    dialog->open();
}

void VideoStudioView::exportTo(const QString &target)
{
    const QString source = m_column.shownFile();
    if (source.isEmpty() || target.isEmpty() || m_exporting)
        return;
    m_exporting = true;
    refresh();
    runExport(source, target);
}

QCoro::Task<> VideoStudioView::runExport(QString source, QString target)
{
    QPointer<VideoStudioView> self(this);
    // The copy runs on a worker thread and leaves the target untouched on failure.
    QFuture<QString> copying = QtConcurrent::run([source, target] { return copyVideoFile(source, target); });
    const QString failure = co_await copying;
    if (!self)
        co_return;
    // The flag is cleared on both outcomes, so the export button works again.
    self->m_exporting = false;
    if (!failure.isEmpty())
        self->setError(withReason(u"L'export de la vidéo a échoué. "_s, failure));
    self->refresh();
    Q_EMIT self->exportEnded();
}

void VideoStudioView::done(int result)
{
    // shutDown runs before the dialog closes. The m_closed flag turns the destructor's call into a
    // no-op.
    shutDown();
    QDialog::done(result);
}

void VideoStudioView::shutDown()
{
    if (m_closed)
        return;
    m_closed = true;
    // A render that ends from now on is no longer the live one: its file is removed and no record is made.
    m_column.cancel(QDateTime::currentMSecsSinceEpoch(), 0);
    m_renderFuture.cancel();
    m_preview->cancel();
    m_playTimer->stop();
    m_stage->pauseVideo();
    // Videos that never reached the history go with the sheet.
    for (const QString &file : std::as_const(m_unstoredFiles))
        QFile::remove(file);
    m_unstoredFiles.clear();
}

} // namespace vesko
