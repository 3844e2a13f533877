#pragma once
// The visual studio page: a header (badge, title, the "Visuels" / "Vidéos" switch, the project picker), then either
// the empty state (no project) or the settings column (brief, texts, screenshots, format, error line) beside the
// preview column (preview, template strip, action bar). Its state and rules are a StudioState; its drawing a
// StudioRenderer. The page runs one long operation at a time (write the copy, capture a site, write a full post);
// each result is dropped when the page is gone and, for the copy and the capture, when the page shows another
// project by then. Nothing is saved here: posts are made by the composer the page opens.
#include "ui/studio/StudioRenderer.h"
#include "ui/studio/StudioState.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QScrollArea;
class QStackedLayout;
QT_END_NAMESPACE

namespace vesko {

class AIService;
class EmptyStateView;
class ModelContext;
class ProjectMenuPicker;
class StatusBanner;
class StudioBriefPanel;
class StudioFormatPanel;
class StudioModeSwitch;
class StudioPreviewArea;
class StudioShotsPanel;
class StudioTemplateStrip;
class StudioTextsPanel;
class ThemedButton;

struct StudioServices {
    ModelContext &store;
    AIService &ai;
    // Makes the post composer for a seed (a window-modal sheet the page opens and that deletes itself on close).
    std::function<QDialog *(const StudioComposerSeed &seed, QWidget *parent)> makeComposer;
    // The JPEG captures of a web page, top first. Empty: the off-screen browser.
    std::function<QCoro::Task<QList<QByteArray>>(QUrl url, int captures)> capture;
    // Opens the video studio for the page's project, brief and screenshots. Empty: "Vidéos" is disabled.
    std::function<void(QWidget *parent, const PersistentIdentifier &project, const QString &brief,
                       const QList<QByteArray> &screenshots)>
        openVideoStudio;
    // Tests draw and wait with their own.
    StudioRenderer::Drawer drawer = StudioRenderer::drawCanvas;
    std::function<std::unique_ptr<Debounce>()> makeDebounce;
};

// The captures of the off-screen browser.
QCoro::Task<QList<QByteArray>> captureWebsite(QUrl url, int captures);

class StudioView : public QWidget {
    Q_OBJECT
public:
    explicit StudioView(StudioServices services, QWidget *parent = nullptr);
    ~StudioView() override;

    StudioState &state() const { return *m_state; }
    StudioRenderer &renderer() const { return *m_renderer; }

    // The page's actions, as its buttons start them.
    void writeCopy();
    void writeFullPost();
    void captureScreenshots();
    void importScreenshots(const QStringList &paths);
    void dropScreenshots(const QStringList &paths);
    void createPost();
    // Renders the PNG and writes it to `path`; a failure shows in the error line.
    void exportPNG(const QString &path);
    void openVideoStudio();

    // Children, for tests and pictures.
    ProjectMenuPicker *projectPicker() const { return m_picker; }
    StudioModeSwitch *modeSwitch() const { return m_mode; }
    StudioBriefPanel *briefPanel() const { return m_brief; }
    StudioTextsPanel *textsPanel() const { return m_texts; }
    StudioShotsPanel *shotsPanel() const { return m_shots; }
    StudioFormatPanel *formatPanel() const { return m_format; }
    StudioPreviewArea *previewArea() const { return m_preview; }
    StudioTemplateStrip *templateStrip() const { return m_strip; }
    StatusBanner *errorBanner() const { return m_error; }
    EmptyStateView *emptyState() const { return m_empty; }
    QWidget *captureWarning() const { return m_warning; }
    ThemedButton *exportButton() const { return m_export; }
    ThemedButton *createPostButton() const { return m_createPost; }
    QDialog *composer() const { return m_composer; }

Q_SIGNALS:
    // A composer was opened for the seed.
    void composerOpened(const vesko::StudioComposerSeed &seed);
    // A PNG was written (or failed: the error line says why).
    void exported(bool ok);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildSettingsColumn();
    QWidget *buildPreviewColumn();
    void stateChanged(StudioState::Fields fields);
    void refreshProjects();
    void refreshActions();
    void scheduleRender(bool refreshThumbnails);
    bool defaultProviderUsable() const;
    void openComposer(const StudioComposerSeed &seed);
    void chooseImport();
    void chooseExport();

    QCoro::Task<> runWriteCopy(PersistentIdentifier project, QCoro::Task<VisualContent> copy);
    QCoro::Task<> runFullPost(PersistentIdentifier project, QList<QByteArray> screenshots, int selectedShot);
    QCoro::Task<> runCapture(PersistentIdentifier project, QUrl url);
    QCoro::Task<> runImport(QStringList paths, bool dropped);
    QCoro::Task<> runCreatePost();
    QCoro::Task<> runExport(QString path);

    StudioServices m_services;
    StudioState *m_state;
    StudioRenderer *m_renderer;
    QList<PersistentIdentifier> m_projects;
    bool m_appeared = false;
    bool m_creatingPost = false;
    QPointer<QDialog> m_composer;

    ProjectMenuPicker *m_picker = nullptr;
    QWidget *m_pickerSlot = nullptr;
    StudioModeSwitch *m_mode = nullptr;
    QStackedLayout *m_body = nullptr;
    EmptyStateView *m_empty = nullptr;
    QWidget *m_workspace = nullptr;
    StudioBriefPanel *m_brief = nullptr;
    StudioTextsPanel *m_texts = nullptr;
    StudioShotsPanel *m_shots = nullptr;
    StudioFormatPanel *m_format = nullptr;
    StatusBanner *m_error = nullptr;
    StudioPreviewArea *m_preview = nullptr;
    StudioTemplateStrip *m_strip = nullptr;
    QWidget *m_warning = nullptr;
    ThemedButton *m_export = nullptr;
    ThemedButton *m_createPost = nullptr;
};

} // namespace vesko
