/*
 * Builds and drives the studio page: a header with mode switch and project picker, then either an
 * empty state or the workspace of a settings column, a separator and a preview column. StudioState
 * holds the data: its changed() updates widgets through stateChanged() and its renderRequested()
 * schedules a draw through StudioRenderer. The operations (writing copy, full post, capture,
 * import, export, post creation) run as coroutines that hold a QPointer to the view, check it
 * after each wait, report through begin/finish/fail or report on the state, and drop results made
 * for a project the page no longer shows. JPEG and PNG rendering run on a worker through
 * QtConcurrent.
 */
#include "ui/studio/StudioView.h"

#include "ai/AIService.h"
#include "ai/WebsitePage.h"
#include "ai/website/WebsiteBrandAnalyzer.h"
#include "model/Project.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "render/visual/BrandVisualRendererError.h"
#include "render/visual/VisualOutput.h"
#include "ui/composer/MediaImporter.h"
#include "ui/designsystem/ProjectMenuPicker.h"
#include "ui/studio/StudioPanels.h"
#include "ui/studio/StudioPreview.h"
#include "ui/studio/StudioShotsPanel.h"
#include "ui/theme/EmptyStateView.h"
#include "ui/theme/PageHeader.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QCoroFuture>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Store errors carry their own message; any other exception gives its what() text read as UTF-8.
QString studioErrorText(const std::exception &error)
{
    if (const auto *ours = dynamic_cast<const Error *>(&error))
        return ours->message();
    return QString::fromUtf8(error.what());
}

// A one-pixel separator painted in the theme's line colour at each paint, so a theme change shows
// on the next repaint.
class StudioVerticalLine : public QWidget {
public:
    StudioVerticalLine() { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), themeColor(ColorToken::line));
    }
};

// What a worker hands back: bytes, or the French reason they could not be made.
struct StudioRenderOutcome {
    QByteArray bytes;
    QString error;
};

// A renderer error becomes empty bytes plus its message; callers test the bytes for emptiness.
StudioRenderOutcome studioRenderJPEG(VisualTemplate t, VisualContent content, VisualStyle style, VisualFormat format)
{
    try {
        return {renderVisualJPEG(t, content, style, format), {}};
    } catch (const BrandVisualRendererError &e) {
        return {{}, e.message()};
    }
}

} // namespace

// The default capture used when the services give none: it requests `captures` screenshots and
// returns only the screenshots of the snapshot.
QCoro::Task<QList<QByteArray>> captureWebsite(QUrl url, int captures)
{
    // The analyser lives in this frame until the snapshot ends, whatever happens to the page meanwhile.
    const auto analyzer = std::make_unique<WebsiteBrandAnalyzer>();
    const WebsiteSnapshot snapshot = co_await analyzer->snapshot(std::move(url), captures);
    co_return snapshot.screenshots;
}

StudioView::StudioView(StudioServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_state(new StudioState(m_services.store, this))
{
    if (!m_services.capture)
        m_services.capture = captureWebsite;
    // A debounce factory from the services wins over the timer-based one, so callers can supply
    // their own timing.
    m_renderer = new StudioRenderer(m_services.drawer,
                                    m_services.makeDebounce ? m_services.makeDebounce() : makeTimerDebounce(), this);
    // Thumbnails are rendered at twice the tile size on each side.
    m_renderer->setThumbnailSize(QSize(StudioTemplateStrip::tileSize, StudioTemplateStrip::tileSize) * 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    auto *body = new QWidget;
    // The stack holds the empty state and the workspace; stateChanged() picks one from whether a
    // project resolves.
    m_body = new QStackedLayout(body);
    m_empty = new EmptyStateView(u"wand.and.stars"_s, u"Crée un projet pour utiliser le Studio"_s, QString());
    m_body->addWidget(m_empty);
    m_workspace = new QWidget;
    auto *row = new QHBoxLayout(m_workspace);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSettingsColumn());
    row->addWidget(new StudioVerticalLine);
    row->addWidget(buildPreviewColumn(), 1);
    m_body->addWidget(m_workspace);
    layout->addWidget(body, 1);

    connect(m_state, &StudioState::changed, this, &StudioView::stateChanged);
    connect(m_state, &StudioState::renderRequested, this, &StudioView::scheduleRender);
    connect(m_renderer, &StudioRenderer::previewChanged, this, [this] {
        m_preview->refresh();
        refreshActions();
    });
    connect(m_renderer, &StudioRenderer::thumbnailChanged, m_strip, &StudioTemplateStrip::refreshThumbnail);
    connect(&m_services.ai, &AIService::isGeneratingChanged, m_brief, &StudioBriefPanel::refresh);
    // Any store change touching projects or brand kits rebuilds or resyncs the picker.
    connect(&m_services.store, &ModelContext::didChange, this, [this](const ChangeSet &changes) {
        if (changes.touches(u"Project"_s) || changes.touches(u"BrandKit"_s))
            refreshProjects();
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    refreshProjects();
    // Run once now so the body shows the empty state or the workspace before the first show.
    stateChanged(StudioState::Field::project);
}

StudioView::~StudioView() = default;

QWidget *StudioView::buildHeader()
{
    auto *header = new HairlineHeader;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 14, 24, 15);
    row->setSpacing(14);
    row->addWidget(new PageMark(u"wand.and.stars"_s));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(u"Studio"_s);
    title->setFont(Theme::systemFont(20, QFont::Bold));
    titles->addWidget(title);
    auto *subtitle = new QLabel(u"Visuels produit et motion design, générés sur ton ordinateur"_s);
    subtitle->setFont(Theme::systemFont(11));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch(1);
    m_mode = new StudioModeSwitch;
    connect(m_mode, &StudioModeSwitch::videoRequested, this, &StudioView::openVideoStudio);
    row->addWidget(m_mode);
    m_pickerSlot = new QWidget;
    auto *slot = new QHBoxLayout(m_pickerSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pickerSlot);
    // The subtitle's palette is rebuilt on each theme change; the connection uses the label as
    // context so it ends with it.
    const auto restyle = [subtitle] {
        QPalette palette = subtitle->palette();
        palette.setColor(QPalette::PlaceholderText, themeColor(ColorToken::inkMuted));
        subtitle->setPalette(palette);
    };
    connect(&Theme::instance(), &Theme::changed, subtitle, restyle);
    restyle();
    return header;
}

QWidget *StudioView::buildSettingsColumn()
{
    auto *scroll = new QScrollArea;
    scroll->setFixedWidth(380);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both scroll bars are hidden; the column scrolls only by wheel or trackpad within its fixed
    // 380-pixel width.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QWidget;
    column->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(18);
    // The panel gets a callback rather than a value, so the provider check is made when it
    // refreshes.
    m_brief = new StudioBriefPanel(*m_state, [this] { return defaultProviderUsable(); });
    m_texts = new StudioTextsPanel(*m_state);
    m_shots = new StudioShotsPanel(*m_state);
    m_format = new StudioFormatPanel(*m_state);
    m_error = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red);
    m_error->hide();
    layout->addWidget(m_brief);
    layout->addWidget(m_texts);
    layout->addWidget(m_shots);
    layout->addWidget(m_format);
    layout->addWidget(m_error);
    layout->addStretch(1);
    scroll->setWidget(column);

    connect(m_brief, &StudioBriefPanel::writeRequested, this, &StudioView::writeCopy);
    connect(m_brief, &StudioBriefPanel::fullPostRequested, this, &StudioView::writeFullPost);
    connect(m_shots, &StudioShotsPanel::captureRequested, this, &StudioView::captureScreenshots);
    connect(m_shots, &StudioShotsPanel::importRequested, this, &StudioView::chooseImport);
    connect(m_shots, &StudioShotsPanel::filesDropped, this, &StudioView::dropScreenshots);
    return scroll;
}

QWidget *StudioView::buildPreviewColumn()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    m_preview = new StudioPreviewArea(*m_renderer);
    layout->addWidget(m_preview, 1);
    m_strip = new StudioTemplateStrip(*m_renderer);
    connect(m_strip, &StudioTemplateStrip::templateChosen, m_state, &StudioState::setTemplate);
    layout->addWidget(m_strip);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 0, 20, 16);
    bar->setSpacing(8);
    m_warning = new QWidget;
    auto *warning = new QHBoxLayout(m_warning);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(5);
    auto *warningIcon = new QLabel;
    warning->addWidget(warningIcon);
    auto *warningText = new QLabel(u"Ajoute une capture pour ce modèle"_s);
    warningText->setFont(Theme::systemFont(11));
    warning->addWidget(warningText);
    // The warning icon is drawn at the view's pixel ratio at the time of each restyle.
    const auto restyleWarning = [this, warningIcon, warningText] {
        const QColor orange = StatusBanner::statusColor(StatusBanner::Tint::orange, Theme::instance().scheme());
        warningIcon->setPixmap(Symbols::pixmap(u"camera.viewfinder", 12, orange, devicePixelRatioF()));
        QPalette palette = warningText->palette();
        palette.setColor(QPalette::WindowText, orange);
        warningText->setPalette(palette);
    };
    connect(&Theme::instance(), &Theme::changed, m_warning, restyleWarning);
    restyleWarning();
    bar->addWidget(m_warning);
    bar->addStretch(1);
    m_export = new ThemedButton(u"Exporter PNG"_s, ButtonKind::secondary);
    m_createPost = new ThemedButton(u"Créer une publication"_s, ButtonKind::primary);
    m_export->setIconSize(QSize(14, 14));
    m_createPost->setIconSize(QSize(14, 14));
    bar->addWidget(m_export);
    bar->addWidget(m_createPost);
    layout->addLayout(bar);
    connect(m_export, &QAbstractButton::clicked, this, &StudioView::chooseExport);
    connect(m_createPost, &QAbstractButton::clicked, this, &StudioView::createPost);
    return column;
}

void StudioView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show seeds the state; later shows keep what the user has edited.
    if (m_appeared)
        return;
    m_appeared = true;
    m_state->appear();
}

void StudioView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), themeColor(ColorToken::canvas));
}

bool StudioView::defaultProviderUsable() const
{
    return m_services.ai.isConfigured(m_services.ai.defaultProvider());
}

// The picker is recreated only when the project list changed or none exists yet; the old one is
// deleted and the new one goes into the header slot.
void StudioView::refreshProjects()
{
    const QList<PersistentIdentifier> projects = m_state->projects();
    if (projects != m_projects || !m_picker) {
        m_projects = projects;
        delete m_picker;
        m_picker = new ProjectMenuPicker(m_services.store, m_projects);
        m_pickerSlot->layout()->addWidget(m_picker);
        connect(m_picker, &ProjectMenuPicker::selectionChanged, this, [this] {
            // An empty selection does not clear the project; only a chosen project is passed on.
            if (const Project *chosen = m_picker->selection())
                m_state->setProject(chosen->persistentModelID());
        });
    }
    // A project deleted under the page gives way to the earliest one left.
    if (m_state->projectID() && !m_state->project())
        m_state->setProject(m_projects.isEmpty() ? std::nullopt : std::optional(m_projects.first()));
    else if (!m_state->projectID() && m_appeared && !m_projects.isEmpty())
        m_state->setProject(m_projects.first());
    // Resynced and announced even when setProject did nothing, so the body and actions always
    // match the list.
    m_picker->setSelection(m_state->projectID());
    stateChanged(StudioState::Field::project);
}

// Only the fields touched are applied to widgets; the action bar is refreshed on every change.
void StudioView::stateChanged(StudioState::Fields fields)
{
    if (fields & StudioState::Field::project) {
        const bool hasProject = m_state->project() != nullptr;
        // The cast gives both branches of the conditional the same widget type.
        m_body->setCurrentWidget(hasProject ? m_workspace : static_cast<QWidget *>(m_empty));
        if (m_picker)
            m_picker->setSelection(m_state->projectID());
    }
    if (fields & StudioState::Field::visualTemplate)
        m_strip->setCurrent(m_state->visualTemplate());
    if (fields & StudioState::Field::error) {
        m_error->setText(m_state->error().value_or(QString()));
        m_error->setVisible(m_state->error().has_value());
    }
    refreshActions();
}

// The export button needs a rendered preview; the post button also waits for a running post
// creation. Icons are set again each time so their colours follow the theme; the video switch
// needs both an opening callback and a project, with the text matching the case.
void StudioView::refreshActions()
{
    m_warning->setVisible(m_state->showsCaptureWarning());
    const bool hasPreview = m_renderer->hasPreview();
    m_export->setEnabled(hasPreview);
    m_createPost->setEnabled(hasPreview && !m_creatingPost);
    m_export->setIcon(Symbols::icon(u"square.and.arrow.down", themeColor(ColorToken::ink)));
    m_createPost->setIcon(Symbols::icon(u"square.and.pencil", Qt::white));
    m_mode->setVideoEnabled(m_services.openVideoStudio && m_state->project(),
                            m_services.openVideoStudio ? u"Choisis d'abord un projet"_s
                                                       : u"Le studio vidéo n'est pas encore disponible"_s);
}

void StudioView::scheduleRender(bool refreshThumbnails)
{
    const std::optional<VisualStyle> style = m_state->makeStyle();
    // Without a project there is no style, so no render is scheduled.
    if (!style)
        return;
    m_renderer->schedule(m_state->visualTemplate(), m_state->content(), *style, m_state->format(), refreshThumbnails);
}

// ---- Operations ---------------------------------------------------------------------------------------------------

void StudioView::writeCopy()
{
    Project *project = m_state->project();
    // The same checks as the buttons, so a stale click while something runs does nothing.
    if (!project || !m_state->aiActionsEnabled(defaultProviderUsable()))
        return;
    m_state->begin(StudioState::Working::writing);
    // The request is built now, from the project of the click.
    runWriteCopy(project->persistentModelID(),
                 m_services.ai.writeVisualCopy(m_state->brief(), *project, m_state->visualTemplate()));
}

// A failed or thrown request turns into fail() with its text; after the wait, nothing is touched
// if the view is gone.
QCoro::Task<> StudioView::runWriteCopy(PersistentIdentifier project, QCoro::Task<VisualContent> copy)
{
    QPointer<StudioView> self(this);
    std::optional<VisualContent> written;
    QString failure;
    try {
        written = co_await copy;
    } catch (const std::exception &e) {
        failure = studioErrorText(e);
    }
    if (!self)
        co_return;
    if (!written) {
        m_state->fail(failure);
        co_return;
    }
    // Texts written for one brand never land in a page showing another.
    if (m_state->projectID() == project)
        m_state->setContent(*written);
    // The operation ends whether or not the texts were applied.
    m_state->finish();
}

void StudioView::writeFullPost()
{
    const Project *project = m_state->project();
    if (!project || !m_state->aiActionsEnabled(defaultProviderUsable()))
        return;
    m_state->begin(StudioState::Working::fullPost);
    runFullPost(project->persistentModelID(), m_state->screenshots(), m_state->selectedShot());
}

// Writes the copy, then a draft for every selectable platform, then renders a JPEG on a worker and
// opens the composer. clicked() resolves the project of the click again after each wait, so a
// deletion meanwhile ends the operation without error.
QCoro::Task<> StudioView::runFullPost(PersistentIdentifier projectID, QList<QByteArray> screenshots, int selectedShot)
{
    QPointer<StudioView> self(this);
    AIService &ai = m_services.ai;
    ModelContext &store = m_services.store;
    const auto clicked = [&store, &projectID]() -> Project * {
        Project *p = store.model<Project>(projectID);
        return p && !p->isDeleted() ? p : nullptr;
    };

    std::optional<VisualContent> copy;
    QString failure;
    try {
        // Built before the first wait, from the project of the click (still there: the click just happened).
        QCoro::Task<VisualContent> writing = ai.writeVisualCopy(m_state->brief(), *clicked(),
                                                                m_state->visualTemplate());
        copy = co_await writing;
    } catch (const std::exception &e) {
        failure = studioErrorText(e);
    }
    if (!self)
        co_return;
    if (!copy) {
        m_state->fail(failure);
        co_return;
    }
    // The copy is applied only when the page still shows the project of the click; it is still
    // used for the post either way.
    const bool samePage = m_state->projectID() == projectID;
    if (samePage)
        m_state->setContent(*copy);
    const Project *project = clicked();
    // A project deleted while the copy was written stops here, before the draft is asked for.
    if (!project) {
        m_state->finish();
        co_return;
    }

    std::optional<PostDraft> draft;
    try {
        QCoro::Task<PostDraft> drafting = ai.generateDraft(m_state->brief(), *project, SocialPlatforms::selectable());
        draft = co_await drafting;
    } catch (const std::exception &e) {
        failure = studioErrorText(e);
    }
    if (!self)
        co_return;
    if (!draft) {
        m_state->fail(failure);
        co_return;
    }
    const bool stillSamePage = m_state->projectID() == projectID;
    // The copy is applied again after the draft, over any text edit made during the wait.
    if (stillSamePage)
        m_state->setContent(*copy);
    project = clicked();
    if (!project) {
        m_state->finish();
        co_return;
    }
    // The visual takes the brand of the click; its screenshots are the page's when it still shows that project.
    const std::optional<VisualStyle> style = stillSamePage ? StudioState::makeStyle(project, m_state->screenshots(),
                                                                                    m_state->selectedShot())
                                                           : StudioState::makeStyle(project, screenshots, selectedShot);
    const VisualTemplate visualTemplate = m_state->visualTemplate();
    const VisualFormat format = m_state->format();
    const VisualContent content = *copy;
    // The project resolved just above, so makeStyle returned a style.
    const VisualStyle drawn = *style;
    // The values are copied into locals and passed by value, so the worker reads none of the
    // state.
    QFuture<StudioRenderOutcome> rendering = QtConcurrent::run(studioRenderJPEG, visualTemplate, content, drawn,
                                                               format);
    const StudioRenderOutcome jpeg = co_await rendering;
    if (!self)
        co_return;
    // The operation ends before the outcome is checked; an empty JPEG or a deleted project ends
    // here without a composer.
    m_state->finish();
    if (jpeg.bytes.isEmpty() || !clicked())
        co_return;
    // The draft's title and per-platform texts are used here rather than the visual's headline
    // alone as postSeed() would.
    StudioComposerSeed seed;
    seed.id = QUuid::createUuid();
    seed.project = projectID;
    seed.title = draft->title;
    seed.texts = StudioState::fullPostTexts(*draft, *copy);
    seed.images.append(AIGeneratedImage{jpeg.bytes, u"image/jpeg"_s});
    openComposer(seed);
}

void StudioView::captureScreenshots()
{
    const Project *project = m_state->project();
    if (!project || !m_state->canCapture())
        return;
    // Normalised again to get the URL; canCapture() has already checked that it normalises.
    const std::optional<QUrl> url = WebsitePage::normalizedURL(m_state->siteURL());
    if (!url)
        return;
    m_state->begin(StudioState::Working::capturing);
    runCapture(project->persistentModelID(), *url);
}

QCoro::Task<> StudioView::runCapture(PersistentIdentifier project, QUrl url)
{
    QPointer<StudioView> self(this);
    std::optional<QList<QByteArray>> images;
    QString failure;
    try {
        // Three captures are requested.
        QCoro::Task<QList<QByteArray>> capturing = m_services.capture(std::move(url), 3);
        images = co_await capturing;
    } catch (const std::exception &e) {
        failure = studioErrorText(e);
    }
    if (!self)
        co_return;
    if (!images) {
        m_state->fail(failure);
        co_return;
    }
    // Captures of one brand's site stay out of another's list.
    if (m_state->projectID() == project)
        m_state->appendCaptured(*images);
    m_state->finish();
}

void StudioView::chooseImport()
{
    // Deleted on close and opened without blocking; the selection arrives through filesSelected.
    auto *dialog = new QFileDialog(this, u"Importer des captures"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(u"Images (*.png *.jpg *.jpeg *.heic *.heif *.tif *.tiff *.webp *.gif *.bmp)"_s);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::filesSelected, this, &StudioView::importScreenshots);
    dialog->open();
}

void StudioView::importScreenshots(const QStringList &paths)
{
    runImport(paths, false);
}

void StudioView::dropScreenshots(const QStringList &paths)
{
    runImport(paths, true);
}

QCoro::Task<> StudioView::runImport(QStringList paths, bool dropped)
{
    QPointer<StudioView> self(this);
    // The project is noted before the wait; if it changes during the import, every result,
    // refusals included, is dropped.
    const std::optional<PersistentIdentifier> project = m_state->projectID();
    QCoro::Task<QList<MediaImportResult>> importing = MediaImporter::importFiles(
        std::move(paths), MediaImporter::Accept::images, MediaImporter::Limits{});
    const QList<MediaImportResult> results = co_await importing;
    if (!self || m_state->projectID() != project)
        co_return;
    QList<QByteArray> images;
    QStringList refused;
    for (const MediaImportResult &result : results) {
        if (result.ok())
            images.append(result.media->data);
        else
            refused.append(result.error);
    }
    if (dropped)
        m_state->appendDropped(images);
    else
        m_state->appendImported(images);
    // Accepted images are added first, then the refused files' reasons go out together, one per
    // line.
    if (!refused.isEmpty())
        m_state->report(refused.join(u'\n'));
}

void StudioView::createPost()
{
    // One composer per click burst: clicks are ignored until it opens, and while it is open.
    if (m_creatingPost || m_composer || !m_renderer->hasPreview() || !m_state->project())
        return;
    // The flag disables the post button until the render ends.
    m_creatingPost = true;
    refreshActions();
    runCreatePost();
}

QCoro::Task<> StudioView::runCreatePost()
{
    QPointer<StudioView> self(this);
    const std::optional<VisualStyle> style = m_state->makeStyle();
    const PersistentIdentifier project = *m_state->projectID();
    const VisualContent content = m_state->content();
    const VisualTemplate visualTemplate = m_state->visualTemplate();
    const VisualFormat format = m_state->format();
    // A missing style renders with a default one; the project checks in createPost make that case
    // rare.
    const VisualStyle drawn = style.value_or(VisualStyle{});
    QFuture<StudioRenderOutcome> rendering = QtConcurrent::run(studioRenderJPEG, visualTemplate, content, drawn,
                                                               format);
    const StudioRenderOutcome jpeg = co_await rendering;
    if (!self)
        co_return;
    // The flag is cleared before the outcome is checked, so the button comes back even after a
    // render failure.
    m_creatingPost = false;
    refreshActions();
    if (jpeg.bytes.isEmpty() || !m_services.store.model<Project>(project))
        co_return;
    openComposer(StudioState::postSeed(project, content, jpeg.bytes));
}

void StudioView::openComposer(const StudioComposerSeed &seed)
{
    // While m_composer holds a sheet, no second one opens; without a factory nothing opens.
    if (m_composer || !m_services.makeComposer)
        return;
    QDialog *sheet = m_services.makeComposer(seed, this);
    if (!sheet)
        return;
    // The sheet deletes itself on close and is window modal; open() returns at once.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_composer = sheet;
    sheet->open();
    Q_EMIT composerOpened(seed);
}

void StudioView::chooseExport()
{
    if (!m_renderer->hasPreview())
        return;
    const Project *project = m_state->project();
    auto *dialog = new QFileDialog(this, u"Exporter PNG"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(u"PNG (*.png)"_s);
    dialog->setDefaultSuffix(u"png"_s);
    // The proposed name uses the project's name when it resolves, else "VeskoDesk".
    dialog->selectFile(StudioState::exportFileName(project ? std::optional(project->name()) : std::nullopt,
                                                   m_state->visualTemplate()));
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, &StudioView::exportPNG);
    dialog->open();
}

void StudioView::exportPNG(const QString &path)
{
    runExport(path);
}

QCoro::Task<> StudioView::runExport(QString path)
{
    QPointer<StudioView> self(this);
    const std::optional<VisualStyle> style = m_state->makeStyle();
    // Without a project nothing is written and exported() is not emitted.
    if (!style)
        co_return;
    const VisualTemplate visualTemplate = m_state->visualTemplate();
    const VisualContent content = m_state->content();
    const VisualFormat format = m_state->format();
    const VisualStyle drawn = *style;
    // Drawing, encoding and writing all happen on a worker.
    QFuture<QString> writing = QtConcurrent::run([visualTemplate, content, drawn, format, path]() -> QString {
        QByteArray png;
        try {
            png = renderVisualPNG(visualTemplate, content, drawn, format);
        } catch (const BrandVisualRendererError &e) {
            return e.message();
        }
        QSaveFile file(path);
        // QSaveFile writes beside the target and replaces it only on commit, so a failed write
        // leaves an existing file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            return u"Impossible d'enregistrer le fichier : "_s + file.errorString();
        return {};
    });
    const QString failure = co_await writing;
    if (!self)
        co_return;
    if (!failure.isEmpty())
        m_state->report(failure);
    // Emitted after every attempt that reached the worker, with false when drawing or writing
    // failed.
    Q_EMIT exported(failure.isEmpty());
}

void StudioView::openVideoStudio()
{
    const Project *project = m_state->project();
    if (!project || !m_services.openVideoStudio)
        return;
    // An empty brief gives way to the current headline.
    const QString brief = m_state->brief().isEmpty() ? m_state->content().headline : m_state->brief();
    m_services.openVideoStudio(this, project->persistentModelID(), brief, m_state->screenshots());
}

} // namespace vesko
