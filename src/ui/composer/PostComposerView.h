#pragma once
// The sheet in which the user writes one new post: project, platforms, texts (common and per platform, typed or
// drafted by the AI), internal title, images, date; it ends by creating the post as a draft ("Brouillon") or
// scheduled ("Planifier"). Opened from a calendar slot (a date), the toolbar (a project) or the visual studio
// (project, title, texts and images). It only ever creates posts; existing posts open in the post detail sheet.
//
// Initial values are applied once, when the composer is made. Images enter through MediaImporter (type from the
// bytes, size and pixel caps, off the main thread); refused ones are named in a red line under the media. The post
// is written to the store when saved; a failed save keeps the sheet open with the reason and leaves nothing behind.
// Window-modal; open it with open().
#include "ai/AIRequests.h"
#include "backend/WallClock.h"
#include "model/PostStatus.h"
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"
#include "ui/composer/MediaImporter.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDialog>
#include <QMap>
#include <QSet>
#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

namespace vesko {

class AIDraftPanel;
class AIService;
class ComposerTexts;
class MediaStrip;
class ModelContext;
class PlatformChip;
class PreflightBanners;
class Project;
class ProjectMenuPicker;
class Settings;
class VariantEditor;

// What the composer needs of the application; every reference must outlive the composer.
struct ComposerServices {
    using UsageEventSink = std::function<void(const QString &, const QMap<QString, QString> &)>;
    ModelContext &context;
    const Settings &settings;
    AIService &ai;
    UsageEventSink usageEvents; // may be empty
    WallClock clock = systemWallClock();
};

class PostComposerView : public QDialog {
    Q_OBJECT
public:
    PostComposerView(ComposerServices services, std::optional<PersistentIdentifier> preselectedProject = {},
                     std::optional<QDateTime> preselectedDate = {}, QString initialTitle = {},
                     QMap<SocialPlatform, QString> initialTexts = {}, QList<AIGeneratedImage> initialImages = {},
                     QWidget *parent = nullptr);
    ~PostComposerView() override;

    // Room for the whole form with a text of several lines; the window opens at it as far as the screen allows.
    QSize sizeHint() const override { return {720, 900}; }

    // State, read by tests and by the shell's previews.
    Project *project() const;
    void setProject(const std::optional<PersistentIdentifier> &project);
    QList<SocialPlatform> selectedPlatforms() const;
    std::optional<SocialPlatform> selectedVariant() const { return m_selectedVariant; }
    void selectVariant(SocialPlatform platform);
    ComposerTexts &texts() const { return *m_texts; }
    const QList<AIGeneratedImage> &images() const { return m_images; }
    const std::optional<QByteArray> &videoData() const { return m_video; }
    QDateTime scheduledAt() const { return m_scheduledAt; }
    void setScheduledAt(const QDateTime &when);
    bool canSave() const;
    QString saveError() const;
    bool isImporting() const { return m_pendingImports > 0; }

    void togglePlatform(SocialPlatform platform);
    // Files chosen by the user, checked and converted off the main thread; refused files are named in the message
    // line, the others appended in order.
    void importFiles(const QStringList &paths);
    // Images from elsewhere (generated, handed over): checked the same way.
    void addImages(const QList<AIGeneratedImage> &images, const QString &subject);
    // The studio's rendered video; only an MP4 or QuickTime container is taken, replacing any earlier one.
    void attachVideo(const QByteArray &bytes);
    void removeImage(int index);
    void removeVideo();
    // Creates the post and closes the sheet; on a failed save the sheet stays open and says why.
    void savePost(PostStatus status);

    MediaStrip *mediaStrip() const { return m_strip; }
    AIDraftPanel *draftPanel() const { return m_panel; }
    VariantEditor *variantEditor() const { return m_editor; }
    PreflightBanners *banners() const { return m_banners; }
    PlatformChip *chip(SocialPlatform platform) const;
    QPushButton *draftButton() const { return m_draftButton; }
    QPushButton *scheduleButton() const { return m_scheduleButton; }
    ProjectMenuPicker *projectPicker() const { return m_picker; }

Q_SIGNALS:
    // "Connecter une IA" of the draft panel: the shell opens the AI settings.
    void openSettingsRequested();
    // The video studio's tile.
    void createVideoRequested();
    void postCreated(const vesko::PersistentIdentifier &post);
    // After every import batch (tests wait for it).
    void importFinished();

private:
    QCoro::Task<> runImport(QStringList paths, QList<QByteArray> data, QString subject, MediaImporter::Accept accept,
                            bool asVideo);
    void openImporter();
    void reselectVariant();
    void refresh();
    void refreshMedia();

    ComposerServices m_services;
    ComposerTexts *m_texts;
    std::optional<PersistentIdentifier> m_project;
    std::optional<SocialPlatform> m_selectedVariant;
    QList<AIGeneratedImage> m_images;
    std::optional<QByteArray> m_video;
    QString m_videoMimeType;
    QDateTime m_scheduledAt;
    QSet<SocialPlatform> m_platforms;
    int m_pendingImports = 0;
    bool m_saved = false;
    QStringList m_importMessages;

    ProjectMenuPicker *m_picker;
    QList<PlatformChip *> m_chips;
    QWidget *m_panelSlot;
    AIDraftPanel *m_panel;
    MediaStrip *m_strip;
    QLineEdit *m_title;
    VariantEditor *m_editor;
    QDateTimeEdit *m_date;
    PreflightBanners *m_banners;
    QLabel *m_error;
    QPushButton *m_draftButton;
    QPushButton *m_scheduleButton;
};

} // namespace vesko
