#pragma once
// The video studio sheet: for one project, a storyboard of scenes (typed or written by the AI from a brief), the
// motion settings, a format and a live frame of the future video at any time; an MP4 render with progress and
// cancellation, kept in the project's history with a thumbnail; the looping result, exported through a file dialog
// or handed to the opener as bytes; and the project's history of renders to play, reuse or delete.
//
// A window-modal dialog of 1060 × 720; present() opens it unless one is already open on the same parent. Closing it
// cancels the render and the preview and pauses the video; a render that ends after the sheet closed leaves no
// record and no file. The AI storyboard and the render's end check that the sheet still exists before they touch
// it. Errors show in the preview column's error line.
#include "model/store/PersistentIdentifier.h"
#include "model/video/VideoFormat.h"
#include "model/video/VideoStoryboard.h"
#include "model/video/VideoStyle.h"
#include "render/video/VideoRenderer.h"
#include "ui/common/Debounce.h"
#include "ui/theme/Motion.h"
#include "ui/videostudio/VideoStudioLogic.h"

#include <QCoroTask>
#include <QDialog>
#include <QFuture>

#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class CardColumnLayout;
class GrowingTextEdit;
class ModelContext;
class MotionEditor;
class MotionPulse;
class Project;
class SceneEditorCard;
class ThemedButton;
class VideoChip;
class VideoHistoryList;
class VideoPreviewJob;
class VideoPreviewStage;
class VideoRender;

// What the studio needs of the application; the references must outlive it.
struct VideoStudioServices {
    using Renderer = std::function<QFuture<QString>(VideoRenderRequest, std::function<void(double)>)>;
    ModelContext &store;
    AIService &ai;
    // Tests render and wait with their own.
    Renderer render = [](VideoRenderRequest request, std::function<void(double)> progress) {
        return renderVideo(std::move(request), std::move(progress));
    };
    std::function<std::unique_ptr<Debounce>()> makeDebounce;
};

class VideoStudioView : public QDialog {
    Q_OBJECT
public:
    enum class EditorTab { storyboard, motion, history };
    static constexpr int scrubStepsPerSecond = 100; // the time slider's steps
    using AttachAction = std::function<void(const QByteArray &)>;

    VideoStudioView(VideoStudioServices services, const Project &project, QString initialBrief,
                    QList<QByteArray> images, QList<QByteArray> screenshots, AttachAction onAttach,
                    QWidget *parent = nullptr);
    ~VideoStudioView() override;

    // Opens a studio as a window-modal sheet of `parent` that deletes itself when closed; nothing when a studio is
    // already open there (a second click while it opens).
    static VideoStudioView *present(VideoStudioServices services, const Project &project, QString initialBrief,
                                    QList<QByteArray> images, QList<QByteArray> screenshots, AttachAction onAttach,
                                    QWidget *parent);

    // State.
    const VideoStoryboard &storyboard() const { return m_storyboard; }
    void setStoryboard(const VideoStoryboard &storyboard);
    VideoFormat format() const { return m_format; }
    void setFormat(VideoFormat format);
    bool useImages() const { return m_useImages; }
    void setUseImages(bool on);
    QString brief() const { return m_brief; }
    double previewTime() const { return m_previewTime; }
    void setPreviewTime(double seconds);
    EditorTab tab() const { return m_tab; }
    void setTab(EditorTab tab);
    const VideoRenderColumn &column() const { return m_column; }
    QString error() const { return m_column.error(); }
    QString currentRenderID() const { return m_currentRenderID; }
    VideoStyle makeStyle() const;
    QList<QByteArray> screenshotImages() const;
    Project *project() const;

    // Actions.
    void startRender();
    void cancelRender();
    void resetRender();
    void attachRender();
    void exportTo(const QString &target);
    void openExportDialog();
    void shuffleMotion();
    void addScene();
    void removeScene(int index);
    void openRecord(const QString &id);
    void reuseRecord(const QString &id);
    void deleteRecord(const QString &id);
    void generateStoryboard();

    // Children, for tests and pictures.
    VideoPreviewJob &previewJob() const { return *m_preview; }
    VideoPreviewStage *stage() const { return m_stage; }
    QList<SceneEditorCard *> sceneCards() const { return m_cards; }
    MotionEditor *motionEditor() const { return m_motion; }
    VideoHistoryList *historyList() const { return m_history; }
    VideoChip *tabChip(EditorTab tab) const;
    VideoChip *formatChip(VideoFormat format) const;
    GrowingTextEdit *briefField() const { return m_briefField; }
    ThemedButton *aiButton() const { return m_aiButton; }
    ThemedButton *addSceneButton() const { return m_addScene; }
    QLineEdit *callToActionField() const { return m_cta; }
    ThemedButton *shuffleButton() const { return m_shuffle; }
    QCheckBox *imagesSwitch() const { return m_imagesSwitch; }
    QSlider *scrubber() const { return m_scrubber; }
    QWidget *scrubberRow() const { return m_scrubberRow; }
    QLabel *scrubberLabel() const { return m_scrubberLabel; }
    QWidget *errorRow() const { return m_errorRow; }
    ThemedButton *closeButton() const { return m_close; }
    ThemedButton *renderButton() const { return m_render; }
    ThemedButton *cancelButton() const { return m_cancel; }
    ThemedButton *exportButton() const { return m_export; }
    ThemedButton *attachButton() const { return m_attach; }
    bool isAttaching() const { return m_attaching; }
    bool isExporting() const { return m_exporting; }

    void done(int result) override;

Q_SIGNALS:
    // After the render ended (success, failure or cancellation reported by the renderer) and after each export and
    // each AI storyboard; tests wait for them.
    void renderEnded();
    void exportEnded();
    void storyboardWritten();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct StoredVideo {
        QString fileName;
        QString error;
        std::optional<QByteArray> thumbnail;
    };

    QWidget *buildEditingColumn();
    QWidget *buildStoryboardTab();
    QWidget *buildPreviewColumn();
    void rebuildCards();
    // Brings in the cards from `first` on, when the storyboard tab is on screen.
    void enterCards(int first, MotionStart start, Spring spring);
    void storyboardChanged();
    void schedulePreview();
    void refresh();
    void refreshError();
    void refreshHistoryTab();
    void setError(const QString &message);
    void showVideo(const QString &path);
    void restoreRecord(const VideoRender &record);
    void playRecord(const QString &recordID);
    void onRenderProgress(int tag, double progress);
    void finishRender(int tag, const QString &output, const StoredVideo &stored, const VideoStoryboard &storyboard,
                      VideoFormat format);
    void shutDown();
    VideoRender *record(const QString &id) const;
    QCoro::Task<> runRender(int tag, VideoRenderRequest request);
    QCoro::Task<> runAttach(QString path);
    QCoro::Task<> runExport(QString source, QString target);
    QCoro::Task<> runStoryboard();

    VideoStudioServices m_services;
    PersistentIdentifier m_project;
    QString m_initialBrief;
    QList<QByteArray> m_images;
    QList<QByteArray> m_screenshots;
    AttachAction m_onAttach;

    EditorTab m_tab = EditorTab::storyboard;
    QString m_brief;
    VideoStoryboard m_storyboard = initialStudioStoryboard();
    VideoFormat m_format = VideoFormat::vertical;
    bool m_useImages = true;
    double m_previewTime = 1.2;
    VideoRenderColumn m_column;
    QString m_currentRenderID;
    QString m_pendingPlayID;
    QFuture<QString> m_renderFuture;
    std::shared_ptr<VideoProgressMailbox> m_mailbox;
    QStringList m_unstoredFiles;
    bool m_attaching = false;
    bool m_exporting = false;
    bool m_closed = false;

    std::unique_ptr<VideoPreviewJob> m_preview;
    QTimer *m_playTimer;
    QTimer *m_spinnerTimer;
    qreal m_spinnerAngle = 0;

    QList<VideoChip *> m_tabChips;
    QStackedWidget *m_tabs = nullptr;
    GrowingTextEdit *m_briefField = nullptr;
    ThemedButton *m_aiButton = nullptr;
    QLabel *m_sparkles = nullptr;
    MotionPulse *m_sparklesPulse = nullptr;
    QScrollArea *m_sceneScroll = nullptr;
    CardColumnLayout *m_cardColumn = nullptr;
    QList<SceneEditorCard *> m_cards;
    ThemedButton *m_addScene = nullptr;
    QLineEdit *m_cta = nullptr;
    MotionEditor *m_motion = nullptr;
    VideoHistoryList *m_history = nullptr;
    QList<VideoChip *> m_formatChips;
    ThemedButton *m_shuffle = nullptr;
    QCheckBox *m_imagesSwitch = nullptr;
    VideoPreviewStage *m_stage = nullptr;
    QWidget *m_scrubberRow = nullptr;
    QSlider *m_scrubber = nullptr;
    QLabel *m_scrubberLabel = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    ThemedButton *m_close = nullptr;
    ThemedButton *m_render = nullptr;
    ThemedButton *m_cancel = nullptr;
    ThemedButton *m_export = nullptr;
    ThemedButton *m_attach = nullptr;
};

} // namespace vesko
