/*
 * Runs the new-post sheet, a window-modal dialog that collects a project, platforms, texts, media
 * and a date, then creates the post through NewPost::save. The state lives in members
 * (m_platforms, m_selectedVariant, m_images, m_video, m_scheduledAt) and in the shared
 * ComposerTexts. Every change ends in refresh, which re-derives the chip states, the AI panel, the
 * editor tabs, the preflight banners and whether saving is enabled. Media changes go through
 * refreshMedia, which also rebuilds the strip. Imports run as coroutines counted by
 * m_pendingImports, and their refusal messages are held until the last one ends.
 */
#include "ui/composer/PostComposerView.h"

#include "ai/AIService.h"
#include "model/Post.h"
#include "model/Project.h"
#include "model/WholeMinute.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishIssue.h"
#include "ui/common/LocalDateTimeEdit.h"
#include "ui/common/PlatformChip.h"
#include "ui/composer/AIDraftPanel.h"
#include "ui/composer/ComposerStyle.h"
#include "ui/composer/ComposerTexts.h"
#include "ui/composer/MediaStrip.h"
#include "ui/composer/NewPost.h"
#include "ui/composer/PreflightBanners.h"
#include "ui/composer/VariantEditor.h"
#include "ui/designsystem/ProjectMenuPicker.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QDateTimeEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Projects sorted by creation time, oldest first. The picker lists them in this order, and the
// constructor falls back to the first one when no valid project was preselected.
QList<PersistentIdentifier> projectsOldestFirst(const ModelContext &context)
{
    QList<PersistentIdentifier> ids;
    const QList<Project *> projects = context.fetch<Project>(
        {}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
    for (const Project *project : projects)
        ids.append(project->persistentModelID());
    return ids;
}

} // namespace

PostComposerView::PostComposerView(ComposerServices services, std::optional<PersistentIdentifier> preselectedProject,
                                   std::optional<QDateTime> preselectedDate, QString initialTitle,
                                   QMap<SocialPlatform, QString> initialTexts, QList<AIGeneratedImage> initialImages,
                                   QWidget *parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_texts(new ComposerTexts(this))
    , m_platforms{SocialPlatform::facebook, SocialPlatform::instagram}
{
    setWindowTitle(u"Nouvelle publication"_s);
    setWindowModality(Qt::WindowModal);
    // Resizable, never so small that the text box shows less than a few lines.
    setMinimumSize(640, 560);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, themeColor(ColorToken::surface));
    setPalette(palette);

    const QDateTime now = m_services.clock();
    // The default date is one hour from now, passed through nextWholeMinute.
    m_scheduledAt = nextWholeMinute(now.addSecs(3600));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(18);

    // Header
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(new SectionLabel(u"Nouvelle publication"_s, std::nullopt, this));
    auto *headline = new QLabel(u"Écris une fois, publie partout"_s, this);
    headline->setFont(Theme::systemFont(22, QFont::Bold));
    titles->addWidget(headline);
    header->addLayout(titles, 1);
    header->addSpacing(12);
    m_picker = new ProjectMenuPicker(m_services.context, projectsOldestFirst(m_services.context), this);
    header->addWidget(m_picker, 0, Qt::AlignTop);
    root->addLayout(header);

    // Body
    ComposerStyle::ScrollingCard body(this);
    CardFrame *card = body.card();
    QVBoxLayout *sections = card->contentLayout();
    sections->setSpacing(12);

    auto *platformSection = new QVBoxLayout;
    platformSection->setSpacing(6);
    platformSection->addWidget(ComposerStyle::kicker(u"Plateformes"_s, card));
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (SocialPlatform platform : SocialPlatforms::selectable()) {
        // Chips start from the constructor's default pair; the final refresh resets each one to
        // the platforms chosen further down.
        auto *chip = new PlatformChip(platform, m_platforms.contains(platform), card);
        connect(chip, &QAbstractButton::clicked, this, [this, platform] { togglePlatform(platform); });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    chipRow->addStretch(1);
    platformSection->addLayout(chipRow);
    sections->addLayout(platformSection);

    m_panel = new AIDraftPanel(m_services.ai, m_services.context, {}, *m_texts, true, card);
    sections->addWidget(m_panel);
    m_panelSlot = m_panel;

    m_strip = new MediaStrip(card);
    sections->addWidget(m_strip);

    m_title = new QLineEdit(card);
    m_title->setObjectName(u"title"_s);
    m_title->setPlaceholderText(u"Lancement de la nouvelle fonctionnalité"_s);
    sections->addWidget(ComposerStyle::fieldRow(u"Titre interne"_s, m_title, card));

    auto *textSection = new QVBoxLayout;
    textSection->setSpacing(6);
    textSection->addWidget(ComposerStyle::kicker(u"Texte par plateforme"_s, card));
    m_editor = new VariantEditor(4, 10, card);
    // The editor reads texts on demand, so it always shows the current value in ComposerTexts
    // rather than a copy.
    m_editor->setTextSource([this](SocialPlatform platform) { return m_texts->platformText(platform); });
    textSection->addWidget(m_editor);
    sections->addLayout(textSection);

    m_date = new LocalDateTimeEdit(card);
    m_date->setObjectName(u"date"_s);
    m_date->setDateTime(m_scheduledAt.toLocalTime());
    sections->addWidget(ComposerStyle::fieldRow(u"Date de publication"_s, m_date, card));

    m_banners = new PreflightBanners(m_services.settings, card);
    sections->addWidget(m_banners);
    body.placeIn(root);

    // Footer
    m_error = ComposerStyle::errorLine(this);
    root->addWidget(m_error);
    auto *footer = new QHBoxLayout;
    auto *cancel = new ThemedButton(u"Annuler"_s, ButtonKind::ghost, false, this);
    cancel->setAutoDefault(false);
    m_draftButton = new ThemedButton(u"Brouillon"_s, ButtonKind::secondary, false, this);
    m_draftButton->setAutoDefault(false);
    m_scheduleButton = new ThemedButton(u"Planifier"_s, ButtonKind::primary, false, this);
    m_scheduleButton->setDefault(true);
    footer->addWidget(cancel);
    footer->addStretch(1);
    footer->addWidget(m_draftButton);
    footer->addSpacing(8);
    footer->addWidget(m_scheduleButton);
    root->addLayout(footer);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both save buttons share savePost and differ only in the status they pass.
    connect(m_draftButton, &QPushButton::clicked, this, [this] { savePost(PostStatus::draft); });
    connect(m_scheduleButton, &QPushButton::clicked, this, [this] { savePost(PostStatus::scheduled); });
    connect(m_picker, &ProjectMenuPicker::selectionChanged, this, [this] {
        const Project *chosen = m_picker->selection();
        // A picker with no selection clears the project, which hides the AI panel and disables
        // saving in refresh.
        m_project = chosen ? std::optional(chosen->persistentModelID()) : std::nullopt;
        refresh();
    });
    connect(m_texts, &ComposerTexts::changed, this, [this] {
        // The title is only pushed when it differs. Typing reaches m_texts through textEdited, and
        // a setText answering it would move the cursor.
        if (m_title->text() != m_texts->title())
            m_title->setText(m_texts->title());
        refresh();
    });
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) { m_texts->setTitle(text); });
    connect(m_editor, &VariantEditor::tabClicked, this, &PostComposerView::selectVariant);
    connect(m_editor, &VariantEditor::textEdited, this, [this](SocialPlatform platform, const QString &text) {
        m_texts->editPlatformText(platform, text, selectedPlatforms());
    });
    // Only m_scheduledAt changes here, with no refresh, because nothing that refresh derives takes
    // the date.
    connect(m_date, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &when) { m_scheduledAt = when; });
    connect(m_strip, &MediaStrip::addImageRequested, this, &PostComposerView::openImporter);
    connect(m_strip, &MediaStrip::createVideoRequested, this, &PostComposerView::createVideoRequested);
    connect(m_strip, &MediaStrip::removeImageRequested, this, &PostComposerView::removeImage);
    connect(m_strip, &MediaStrip::removeVideoRequested, this, &PostComposerView::removeVideo);
    connect(m_panel, &AIDraftPanel::connectAIRequested, this, &PostComposerView::openSettingsRequested);
    connect(m_panel, &AIDraftPanel::removeImageRequested, this, &PostComposerView::removeImage);
    connect(m_panel, &AIDraftPanel::imageGenerated, this,
            [this](const AIGeneratedImage &image) { addImages({image}, u"Le visuel généré"_s); });
    // Any store change re-runs refresh, so project() is looked up again and a project that no
    // longer resolves disables saving.
    connect(&m_services.context, &ModelContext::didChange, this, &PostComposerView::refresh);

    // The initial values, once: showing the sheet again keeps the user's edits.
    std::optional<PersistentIdentifier> initialProject = preselectedProject;
    // A preselected id whose project no longer resolves counts as none, so the sheet falls back to
    // the oldest project.
    if (!initialProject || !m_services.context.model<Project>(*initialProject)) {
        const QList<PersistentIdentifier> all = projectsOldestFirst(m_services.context);
        initialProject = all.isEmpty() ? std::nullopt : std::optional(all.first());
    }
    // The project's linked networks when it has any.
    m_platforms = NewPost::initialPlatforms(initialProject ? m_services.context.model<Project>(*initialProject)
                                                           : nullptr);
    // The editor opens on the first chosen platform in chip order.
    const QList<SocialPlatform> selected = selectedPlatforms();
    m_selectedVariant = selected.isEmpty() ? std::nullopt : std::optional(selected.first());
    if (preselectedDate)
        setScheduledAt(*preselectedDate);
    if (!initialTexts.isEmpty()) {
        m_texts->setVariantTexts(initialTexts);
        // The common text comes from the tab's platform when it has one, else from the first
        // selectable platform that has a text, else from the map's first entry.
        const SocialPlatform tab = m_selectedVariant.value_or(SocialPlatform::instagram);
        QString common = initialTexts.value(tab);
        if (!initialTexts.contains(tab)) {
            for (SocialPlatform platform : SocialPlatforms::selectable()) {
                if (initialTexts.contains(platform)) {
                    common = initialTexts.value(platform);
                    break;
                }
            }
            // value() on a missing key gives a null string, so null here means no selectable
            // platform had a text; an empty text that is present is kept.
            if (common.isNull())
                common = initialTexts.first();
        }
        m_texts->setText(common);
    }
    if (!initialTitle.isEmpty())
        m_texts->setTitle(initialTitle);
    // m_project is also assigned directly, so it holds the choice whether or not setSelection
    // emits selectionChanged.
    m_picker->setSelection(initialProject);
    m_project = initialProject;
    if (!initialImages.isEmpty()) {
        QList<QByteArray> data;
        for (const AIGeneratedImage &image : initialImages)
            data.append(image.data);
        // Studio images are imported like files, so they pass the same checks; a refused one adds
        // a line under the strip.
        runImport({}, data, u"Une image reçue du Studio"_s, MediaImporter::Accept::images, false);
    }
    refreshMedia();
    refresh();

    // The opening size is the layout's hint, capped to the screen with a 24 px margin on each side
    // but never below the minimum. On a 1280x720 available area, a 700x900 hint becomes 700x672.
    QSize opening = sizeHint();
    if (const QScreen *screen = parent ? parent->screen() : this->screen()) {
        const QSize room = screen->availableGeometry().size() - QSize(48, 48);
        opening = opening.boundedTo(room).expandedTo(minimumSize());
    }
    resize(opening);
}

PostComposerView::~PostComposerView() = default;

Project *PostComposerView::project() const
{
    // Resolved from the id on each call, so a project that no longer resolves gives nullptr.
    return m_project ? m_services.context.model<Project>(*m_project) : nullptr;
}

void PostComposerView::setProject(const std::optional<PersistentIdentifier> &project)
{
    m_picker->setSelection(project);
}

QList<SocialPlatform> PostComposerView::selectedPlatforms() const
{
    // m_platforms is a set; walking selectable() gives the chips' order, which body(), the editor
    // and followSelection depend on.
    QList<SocialPlatform> out;
    for (SocialPlatform platform : SocialPlatforms::selectable())
        if (m_platforms.contains(platform))
            out.append(platform);
    return out;
}

PlatformChip *PostComposerView::chip(SocialPlatform platform) const
{
    for (PlatformChip *chip : m_chips)
        if (chip->platform() == platform)
            return chip;
    return nullptr;
}

void PostComposerView::setScheduledAt(const QDateTime &when)
{
    m_scheduledAt = when;
    // Sets both the member and the editor, which shows local time.
    m_date->setDateTime(when.toLocalTime());
}

bool PostComposerView::canSave() const
{
    // Saving needs a resolvable project, at least one chosen platform and text for at least one
    // chosen platform; text on an unchosen platform does not count.
    if (!project() || m_platforms.isEmpty())
        return false;
    const QList<SocialPlatform> selected = selectedPlatforms();
    return std::any_of(selected.begin(), selected.end(),
                       [this](SocialPlatform platform) { return m_texts->hasText(platform); });
}

QString PostComposerView::saveError() const
{
    return m_error->accessibleName();
}

void PostComposerView::selectVariant(SocialPlatform platform)
{
    m_selectedVariant = platform;
    refresh();
}

void PostComposerView::togglePlatform(SocialPlatform platform)
{
    if (m_platforms.contains(platform))
        m_platforms.remove(platform);
    else
        m_platforms.insert(platform);
    // The selected tab must follow the new selection before refresh hands it to the editor.
    reselectVariant();
    refresh();
}

void PostComposerView::reselectVariant()
{
    m_selectedVariant = NewPost::followSelection(m_selectedVariant, selectedPlatforms());
}

void PostComposerView::refresh()
{
    const QList<SocialPlatform> selected = selectedPlatforms();
    for (PlatformChip *chip : std::as_const(m_chips))
        chip->setOn(m_platforms.contains(chip->platform()));
    const Project *current = project();
    // The AI panel only shows when there is a project, and it is given that project's id each
    // time.
    m_panel->setVisible(current != nullptr);
    if (current)
        m_panel->setProject(current->persistentModelID());
    m_panel->setPlatforms(selected);
    m_editor->setState(selected, m_selectedVariant, m_selectedVariant);
    m_editor->refresh();

    const auto textFor = [this](SocialPlatform platform) { return m_texts->platformText(platform); };
    // Example: two images and a video give 3.
    const int mediaCount = int(m_images.size()) + (m_video ? 1 : 0);
    m_banners->setIssues(PublishIssue::check(selected, textFor, mediaCount, m_video.has_value(), current));

    // After a successful save both buttons stay disabled, so a second click cannot create a second
    // post.
    const bool saveable = canSave() && !m_saved;
    m_draftButton->setEnabled(saveable);
    m_scheduleButton->setEnabled(saveable);
}

void PostComposerView::refreshMedia()
{
    m_strip->setMedia(m_images, m_video);
    // The add tile stays disabled while any import is pending, the same rule that openImporter
    // enforces.
    m_strip->setAddImageEnabled(m_pendingImports == 0);
    m_panel->setImages(m_images);
    refresh();
}

void PostComposerView::openImporter()
{
    // Only one file import runs at a time. This guard also catches a click that arrives before the
    // strip has disabled its tile.
    if (m_pendingImports > 0)
        return;
    auto *dialog = new QFileDialog(this, u"Ajouter des images"_s);
    // open() returns at once; the dialog deletes itself when closed, and filesSelected starts the
    // import.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters(
        {u"Images (*.png *.jpg *.jpeg *.heic *.heif *.webp *.gif *.tif *.tiff *.bmp)"_s, u"Tous les fichiers (*)"_s});
    connect(dialog, &QFileDialog::filesSelected, this, &PostComposerView::importFiles);
    dialog->open();
}

void PostComposerView::importFiles(const QStringList &paths)
{
    if (!paths.isEmpty())
        runImport(paths, {}, {}, MediaImporter::Accept::images, false);
}

void PostComposerView::addImages(const QList<AIGeneratedImage> &images, const QString &subject)
{
    QList<QByteArray> data;
    for (const AIGeneratedImage &image : images)
        data.append(image.data);
    if (!data.isEmpty())
        runImport({}, data, subject, MediaImporter::Accept::images, false);
}

void PostComposerView::attachVideo(const QByteArray &bytes)
{
    runImport({}, {bytes}, u"La vidéo du Studio"_s, MediaImporter::Accept::imagesAndVideos, true);
}

QCoro::Task<> PostComposerView::runImport(QStringList paths, QList<QByteArray> data, QString subject,
                                          MediaImporter::Accept accept, bool asVideo)
{
    // The sheet can be closed while the import is awaited. After resuming, self is checked, and
    // every member is reached through it.
    QPointer<PostComposerView> self(this);
    // Counting before the first suspension lets refreshMedia and openImporter see this import as
    // pending.
    ++m_pendingImports;
    m_strip->setAddImageEnabled(false);
    // Old messages are cleared only when no running import has collected any, so overlapping
    // imports show their refusals together.
    if (m_importMessages.isEmpty())
        m_strip->setMessage({});
    QList<MediaImportResult> results;
    if (!paths.isEmpty()) {
        QCoro::Task<QList<MediaImportResult>> task = MediaImporter::importFiles(paths, accept, MediaImporter::Limits{});
        results = co_await std::move(task);
    } else {
        QCoro::Task<QList<MediaImportResult>> task = MediaImporter::importData(data, subject, accept,
                                                                               MediaImporter::Limits{});
        results = co_await std::move(task);
    }
    if (!self)
        co_return;
    for (const MediaImportResult &result : std::as_const(results)) {
        if (!result.ok()) {
            self->m_importMessages.append(result.error);
        } else if (asVideo) {
            // In video mode, a result that is an image is refused with a line naming the subject
            // rather than added as an image. A video replaces any video already attached.
            if (result.media->kind == MediaKind::video) {
                self->m_video = result.media->data;
                self->m_videoMimeType = result.media->mimeType;
            } else
                self->m_importMessages.append(subject + u" n'est pas une vidéo MP4 ou QuickTime."_s);
        } else {
            self->m_images.append(AIGeneratedImage{result.media->data, result.media->mimeType});
        }
    }
    --self->m_pendingImports;
    // Messages are shown only when the last pending import ends, one per line.
    if (self->m_pendingImports == 0) {
        self->m_strip->setMessage(self->m_importMessages.join(u'\n'));
        self->m_importMessages.clear();
    }
    self->refreshMedia();
    // importFinished fires for every import, including one where everything was refused.
    Q_EMIT self->importFinished();
}

void PostComposerView::removeImage(int index)
{
    // Indexes come from both the strip and the AI panel; one outside the current list is ignored.
    if (index < 0 || index >= m_images.size())
        return;
    m_images.removeAt(index);
    refreshMedia();
}

void PostComposerView::removeVideo()
{
    m_video.reset();
    refreshMedia();
}

void PostComposerView::savePost(PostStatus status)
{
    Project *chosen = project();
    // m_saved blocks a second save even when a click reaches this point after the buttons were
    // disabled.
    if (!chosen || m_saved || !canSave())
        return;
    NewPost post(*m_texts, selectedPlatforms(), m_scheduledAt, status);
    post.images = m_images;
    post.video = m_video;
    post.videoMimeType = m_videoMimeType;
    const NewPost::Saved saved = post.save(m_services.context, *chosen);
    // On success the error is empty, which clears the line left by an earlier failure.
    ComposerStyle::setErrorText(m_error, saved.error);
    if (!saved.post)
        return;
    m_saved = true;
    // The usage callback is optional, and an unset one is skipped.
    if (m_services.usageEvents)
        m_services.usageEvents(status == PostStatus::scheduled ? u"post_scheduled"_s : u"draft_created"_s,
                               {{u"source"_s, u"composer"_s}});
    Q_EMIT postCreated(saved.post->persistentModelID());
    // accept() closes the sheet after postCreated, so listeners get the id while the sheet is
    // still open.
    accept();
}

} // namespace vesko
