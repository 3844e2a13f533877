/*
 * Builds the AI panel's widgets, wires them to AIService, and runs draft and image requests as
 * QCoro coroutines. refreshState works out the header, button texts, enabled states and tooltips
 * from the service's configuration, the brief, the platforms and the busy flags; it is called
 * after the inputs that change them. generateDraft numbers each request in m_latestDraft, and
 * runDraft applies a reply only if its number is still the latest: it writes the texts into
 * ComposerTexts and rebuilds the hashtag chips through showDraft. runImage is guarded by
 * m_generatingImage instead and hands each image out through imageGenerated. Both coroutines keep
 * a QPointer to the panel, so work resumed after the panel is destroyed stops without touching it.
 */
#include "ui/composer/AIDraftPanel.h"

#include "ai/AIService.h"
#include "model/Project.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/common/FlowLayout.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/composer/ComposerStyle.h"
#include "ui/composer/ComposerTexts.h"
#include "ui/composer/MediaTile.h"
#include "ui/theme/Pill.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Spaces and tabs only: a brief of line ends counts as written.
bool isBlankBrief(const QString &brief)
{
    // An empty brief is blank, since all_of holds over no characters.
    return std::all_of(brief.begin(), brief.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

QString hashtagText(const QString &tag)
{
    // Removes every '#' wherever it is, then puts a single one in front: "##ete" and "#ete" both
    // give "#ete", "a#b" gives "#ab", and an empty tag gives "#".
    return u"#"_s + QString(tag).remove(u'#');
}

class HashtagChip : public QWidget {
public:
    HashtagChip(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
        // The chip's object name is its text, so findChild can locate a chip by its hashtag.
        setObjectName(text);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(Theme::font(FontToken::appKicker));
        // The text's width plus horizontal padding, and the line height plus vertical padding.
        return QSize(metrics.horizontalAdvance(m_text) + 16 + 1, metrics.height() + 8);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(themeColor(ColorToken::brandSoft));
        // A corner radius of half the height turns the ends into semicircles, giving a capsule.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(Theme::font(FontToken::appKicker));
        p.setPen(themeColor(ColorToken::brand));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

AIDraftPanel::AIDraftPanel(AIService &ai, ModelContext &context, PersistentIdentifier project, ComposerTexts &texts,
                           bool showsImage, QWidget *parent)
    : QWidget(parent)
    , m_ai(ai)
    , m_context(context)
    , m_project(std::move(project))
    , m_texts(texts)
    , m_showsImage(showsImage)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    // Header
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    // The icon is set in refreshState, because its colour depends on whether a generation is
    // running.
    m_sparkles = new QLabel(this);
    auto *heading = new QLabel(u"Générer avec l'IA"_s, this);
    heading->setFont(Theme::systemFont(13, QFont::DemiBold));
    m_providerPill = new Pill(QString(), themeColor(ColorToken::brand), this);
    m_connect = new ThemedButton(u"Connecter une IA"_s, ButtonKind::secondary, true, this);
    header->addWidget(m_sparkles);
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(m_providerPill);
    header->addWidget(m_connect);
    layout->addLayout(header);

    // Brief
    auto *briefRow = new QHBoxLayout;
    briefRow->setSpacing(8);
    m_brief = new GrowingTextEdit(1, 3, this);
    m_brief->setObjectName(u"brief"_s);
    m_brief->setSubmitsOnReturn(true);
    m_brief->setPlaceholderText(u"Décris la publication : sujet, angle, appel à l'action…"_s);
    m_brief->setFont(Theme::font(FontToken::appBody));
    m_generate = new ThemedButton(u"Générer"_s, ButtonKind::primary, false, this);
    // briefRow owns the brief field through a FieldFrame, which strips the field's own frame and
    // background.
    briefRow->addWidget(new FieldFrame(m_brief, 12, 9, 9, this), 1);
    briefRow->addWidget(m_generate, 0, Qt::AlignVCenter);
    layout->addLayout(briefRow);

    // Draft block: hashtags and the visual
    m_draftBlock = new QWidget(this);
    auto *draftLayout = new QVBoxLayout(m_draftBlock);
    draftLayout->setContentsMargins(0, 0, 0, 0);
    draftLayout->setSpacing(8);
    m_chips = new QWidget(m_draftBlock);
    m_chipLayout = new FlowLayout(6, m_chips);
    draftLayout->addWidget(m_chips);
    m_visual = new QWidget(m_draftBlock);
    auto *visualLayout = new QVBoxLayout(m_visual);
    visualLayout->setContentsMargins(0, 0, 0, 0);
    visualLayout->setSpacing(8);
    auto *promptRow = new QHBoxLayout;
    promptRow->setSpacing(8);
    // Parented to m_visual, so showDraft can hide the whole visual part when m_showsImage is
    // false.
    m_imagePrompt = new GrowingTextEdit(1, 3, m_visual);
    m_imagePrompt->setObjectName(u"imagePrompt"_s);
    m_imagePrompt->setPlaceholderText(u"Prompt du visuel"_s);
    m_imagePrompt->setFont(Theme::systemFont(12));
    m_imageButton = new ThemedButton(u"Visuel"_s, ButtonKind::secondary, true, m_visual);
    m_imageButton->setIcon(Symbols::icon(u"photo.badge.plus", themeColor(ColorToken::ink)));
    promptRow->addWidget(new FieldFrame(m_imagePrompt, 10, 7, 8, m_visual), 1);
    promptRow->addWidget(m_imageButton, 0, Qt::AlignVCenter);
    visualLayout->addLayout(promptRow);
    m_thumbs = new QWidget(m_visual);
    m_thumbRow = new QHBoxLayout(m_thumbs);
    m_thumbRow->setContentsMargins(0, 0, 0, 0);
    m_thumbRow->setSpacing(8);
    // This stretch stays the last item of the row; setImages puts tiles before it and never
    // removes it.
    m_thumbRow->addStretch(1);
    auto *thumbScroll = new QScrollArea(m_visual);
    thumbScroll->setFrameShape(QFrame::NoFrame);
    thumbScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thumbScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thumbScroll->setWidgetResizable(true);
    // Fixed to the 84-pixel side of the thumbnails that setImages creates.
    thumbScroll->setFixedHeight(84);
    thumbScroll->viewport()->setAutoFillBackground(false);
    thumbScroll->setWidget(m_thumbs);
    m_thumbs->setAutoFillBackground(false); // setWidget turned it on
    thumbScroll->setObjectName(u"thumbnails"_s);
    visualLayout->addWidget(thumbScroll);
    draftLayout->addWidget(m_visual);
    layout->addWidget(m_draftBlock);

    m_error = ComposerStyle::errorLine(this);
    layout->addWidget(m_error);

    connect(m_generate, &QPushButton::clicked, this, &AIDraftPanel::generateDraft);
    // Return in the brief and the button both go through generateDraft, which checks
    // canGenerateDraft again.
    connect(m_brief, &GrowingTextEdit::submitted, this, &AIDraftPanel::generateDraft);
    connect(m_brief, &GrowingTextEdit::textEdited, this, &AIDraftPanel::refreshState);
    connect(m_imagePrompt, &GrowingTextEdit::textEdited, this, &AIDraftPanel::refreshState);
    connect(m_imageButton, &QPushButton::clicked, this, &AIDraftPanel::generateImage);
    connect(m_connect, &QPushButton::clicked, this, &AIDraftPanel::connectAIRequested);
    // The busy flag belongs to the service and may change because of requests made elsewhere, so
    // the button states follow its signal.
    connect(&m_ai, &AIService::isGeneratingChanged, this, &AIDraftPanel::refreshState);
    // Tint and pixmaps are computed from the theme at the time they are set, so both are redone
    // when the theme changes.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        m_providerPill->setTint(themeColor(ColorToken::brand));
        refreshState();
    });
    // The hashtags and the visual only appear once a draft has been applied.
    m_draftBlock->hide();
    // With an empty list this hides the thumbnail strip from the start.
    setImages({});
    refreshState();
}

void AIDraftPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(themeColor(ColorToken::brand), 0.25), 1));
    p.setBrush(withOpacity(themeColor(ColorToken::brandSoft), 0.35));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void AIDraftPanel::setProject(PersistentIdentifier project)
{
    m_project = std::move(project);
}

void AIDraftPanel::setPlatforms(const QList<SocialPlatform> &platforms)
{
    m_platforms = platforms;
    refreshState();
}

void AIDraftPanel::setImages(const QList<AIGeneratedImage> &images)
{
    m_images = images;
    // Takes every item but the trailing stretch. Old tiles are hidden at once and deleted later by
    // the event loop.
    while (m_thumbRow->count() > 1) {
        QLayoutItem *item = m_thumbRow->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < images.size(); ++i) {
        auto *tile = new MediaTile(MediaTile::Kind::image, images.at(i).data, 84, {}, m_thumbs);
        // Each tile reports its own index in images, which is the index removeImageRequested
        // carries.
        connect(tile, &MediaTile::removeRequested, this, [this, i] { Q_EMIT removeImageRequested(i); });
        m_thumbRow->insertWidget(i, tile);
    }
    // After setWidget, m_thumbs sits in the scroll area's viewport, so two parents up is the
    // thumbnail scroll area itself, hidden when there are no images.
    m_thumbs->parentWidget()->parentWidget()->setVisible(!images.isEmpty());
}

// True as soon as any image-capable provider kind is configured. A kind whose configuration check
// throws Error counts as unconfigured, and the loop moves on to the next kind.
bool AIDraftPanel::hasImageProvider(const AIService &ai)
{
    for (AIProviderKind kind : AIProviderKinds::allCases()) {
        if (!supports(kind, AICapability::image))
            continue;
        try {
            if (ai.isConfigured(kind))
                return true;
        } catch (const Error &) {
            // A keyring that cannot be read counts as no key.
        }
    }
    return false;
}

bool AIDraftPanel::canGenerateDraft() const
{
    bool configured = false;
    try {
        // A check that throws leaves configured false, which disables the button.
        configured = m_ai.isConfigured(m_ai.defaultProvider());
    } catch (const Error &) {
    }
    // All four are needed: a configured default provider, a brief with something other than spaces
    // and tabs, no generation running in the service, and at least one platform.
    return configured && !isBlankBrief(m_brief->toPlainText()) && !m_ai.isGenerating() && !m_platforms.isEmpty();
}

bool AIDraftPanel::canGenerateImage() const
{
    // Any character, even a space, counts as a prompt here. The image provider is checked across
    // every image-capable kind, not only the default one.
    return !m_generatingImage && !m_imagePrompt->toPlainText().isEmpty() && hasImageProvider(m_ai);
}

void AIDraftPanel::refreshState()
{
    bool configured = false;
    try {
        configured = m_ai.isConfigured(m_ai.defaultProvider());
    } catch (const Error &) {
    }
    // The pill's text is kept current even while the pill is hidden. Exactly one of the pill and
    // the connect button is shown.
    m_providerPill->setText(displayName(m_ai.defaultProvider()));
    m_providerPill->setVisible(configured);
    m_connect->setVisible(!configured);
    m_sparkles->setPixmap(Symbols::pixmap(u"sparkles", 16,
                                          m_ai.isGenerating() ? withOpacity(themeColor(ColorToken::brand), 0.55)
                                                              : themeColor(ColorToken::brand),
                                          devicePixelRatioF()));
    m_generate->setText(m_lastDraft ? u"Regénérer"_s : u"Générer"_s);
    m_generate->setEnabled(canGenerateDraft());
    m_imageButton->setEnabled(canGenerateImage());
    // If providerKind throws, the name stays empty and the tooltip ends right after "avec ".
    if (hasImageProvider(m_ai)) {
        QString name;
        try {
            name = displayName(m_ai.providerKind(AICapability::image));
        } catch (const Error &) {
        }
        m_imageButton->setToolTip(u"Générer une image avec "_s + name);
    } else {
        m_imageButton->setToolTip(u"Aucune IA configurée ne génère des images (OpenAI ou Gemini)."_s);
    }
}

void AIDraftPanel::setError(const QString &message)
{
    // Kept apart from the label, so error() returns the message without the warning prefix.
    m_errorText = message;
    ComposerStyle::setErrorText(m_error, message);
}

void AIDraftPanel::generateDraft()
{
    if (!canGenerateDraft())
        return;
    setError({});
    // The pre-incremented number becomes both this request's tag and the latest one, so any reply
    // still pending from an earlier request will be dropped.
    runDraft(++m_latestDraft, m_brief->toPlainText(), m_platforms);
}

QCoro::Task<> AIDraftPanel::runDraft(quint64 request, QString brief, QList<SocialPlatform> platforms)
{
    QPointer<AIDraftPanel> self(this);
    // Read before the first co_await, while this is certainly alive; the project is passed by
    // reference into the service call.
    const Project *project = m_context.model<Project>(m_project);
    if (!project) {
        setError(u"Le projet de cette publication n'existe plus."_s);
        co_return;
    }
    try {
        QCoro::Task<PostDraft> task = m_ai.generateDraft(brief, *project, platforms);
        PostDraft draft = co_await std::move(task);
        // A newer request was made meanwhile (the busy flag is shared and may have fallen early): its answer wins.
        if (!self || request != self->m_latestDraft)
            co_return;
        self->m_lastDraft = draft;
        // Uses the platforms current when the reply arrives, unless they have become empty, in
        // which case it uses those of the request.
        self->m_texts.applyDraft(draft, self->m_platforms.isEmpty() ? platforms : self->m_platforms);
        // Fills the image prompt quietly, without the text-edit notification; showDraft then calls
        // refreshState itself.
        self->m_imagePrompt->setTextQuietly(draft.imagePrompt);
        self->showDraft();
    } catch (const Error &e) {
        // A failure of a request that was replaced meanwhile is not shown.
        if (self && request == self->m_latestDraft)
            self->setError(e.message());
    } catch (const std::exception &e) {
        if (self && request == self->m_latestDraft)
            self->setError(QString::fromUtf8(e.what()));
    }
    // Reached after an applied draft or an error, but not after a reply dropped as outdated, which
    // returned above.
    if (self)
        self->refreshState();
}

void AIDraftPanel::showDraft()
{
    // Chips are deleted at once, unlike the thumbnails in setImages. takeAt returns null once the
    // layout is empty, which ends the loop.
    while (QLayoutItem *item = m_chipLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &tag : std::as_const(m_lastDraft->hashtags))
        m_chipLayout->addWidget(new HashtagChip(hashtagText(tag), m_chips));
    m_chips->setVisible(!m_lastDraft->hashtags.isEmpty());
    m_visual->setVisible(m_showsImage);
    m_draftBlock->setVisible(true);
    refreshState();
}

// Built from the last draft with the same rule as the chips, so it matches the chip labels; it is
// empty before any draft.
QStringList AIDraftPanel::hashtagChips() const
{
    QStringList out;
    if (m_lastDraft)
        for (const QString &tag : m_lastDraft->hashtags)
            out.append(hashtagText(tag));
    return out;
}

void AIDraftPanel::generateImage()
{
    if (!canGenerateImage())
        return;
    setError({});
    // Set before the request starts, so canGenerateImage disables the button until runImage clears
    // the flag.
    m_generatingImage = true;
    refreshState();
    runImage(m_imagePrompt->toPlainText());
}

QCoro::Task<> AIDraftPanel::runImage(QString prompt)
{
    QPointer<AIDraftPanel> self(this);
    const Project *project = m_context.model<Project>(m_project);
    if (!project) {
        // The flag is cleared on this early exit too, or the image button would stay disabled.
        m_generatingImage = false;
        setError(u"Le projet de cette publication n'existe plus."_s);
        refreshState();
        co_return;
    }
    try {
        QCoro::Task<AIGeneratedImage> task = m_ai.generateImage(prompt, *project);
        AIGeneratedImage image = co_await std::move(task);
        if (!self)
            co_return;
        // Emitted through self; the panel does not add the image to its thumbnails, which only
        // change through setImages.
        Q_EMIT self->imageGenerated(image);
    } catch (const Error &e) {
        if (self)
            self->setError(e.message());
    } catch (const std::exception &e) {
        if (self)
            self->setError(QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    // Cleared whether the image came back or failed, and only if the panel still exists.
    self->m_generatingImage = false;
    self->refreshState();
}

} // namespace vesko
