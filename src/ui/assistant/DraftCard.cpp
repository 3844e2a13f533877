/*
 * Shows one assistant post as a clickable card: project tile and name, a status pill, the planned
 * date, the first decodable image, title, a body capped at four lines, icons of the enabled
 * networks, and buttons to keep, schedule, switch between draft and scheduled, generate a visual
 * or delete. The card stores only the post's identifier and looks the post up in the model context
 * on every refresh() and action, so once the post is gone the card hides. Actions that change the
 * model save through save(), which reports failures to the error callback, and then call refresh()
 * to rebuild the widgets from the model. Decoded visuals go through one cache shared by all cards.
 */
#include "ui/assistant/DraftCard.h"

#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialPlatform.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "publishing/AutoVisual.h"
#include "publishing/PublishScheduler.h"
#include "ui/assistant/AssistantPageRules.h"
#include "ui/assistant/PromptBadges.h"
#include "ui/assistant/PromptEntityChip.h"
#include "ui/common/CoverImage.h"
#include "ui/designsystem/ProjectLogo.h"
#include "ui/theme/Pill.h"
#include "ui/theme/ReadableTint.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QBuffer>
#include <QCache>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QCache<QByteArray, QImage> &draftCardVisualCache()
{
    // Shared by all cards and capped at a total cost of 96 × 1024 × 1024; clearVisualCache()
    // empties it.
    static QCache<QByteArray, QImage> cache(96 * 1024 * 1024); // cost in bytes of pixels
    return cache;
}

// An auto-raised button with a tinted symbol. The tooltip doubles as the accessible name, because
// the button shows no text.
QToolButton *draftCardIconButton(const QString &symbol, const QColor &tint, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(Symbols::icon(symbol, tint));
    button->setIconSize(QSize(15, 15));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The planned date on a soft brand capsule.
class DraftCardDateCapsule : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The painter is scoped so it ends before QLabel paints the text on top; a widget can
            // only be painted by one painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(themeColor(ColorToken::brandSoft));
            // A radius of half the height turns both ends into semicircles, whatever the text
            // length.
            painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        QLabel::paintEvent(event);
    }
};

// The post's visual, decoded at the size it is shown and aspect-filled into a rounded rectangle.
class DraftCardVisual : public QWidget {
public:
    using QWidget::QWidget;
    void setData(const QByteArray &data)
    {
        m_data = data;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal ratio = devicePixelRatioF();
        // Decodes at the physical pixel size so the image stays sharp on high-density screens.
        QImage image = DraftCard::coverImage(m_data, QSize(qRound(width() * ratio), qRound(height() * ratio)));
        // Empty or undecodable data draws nothing, leaving the card's background.
        if (image.isNull())
            return;
        // With the ratio set, drawing at the origin fills exactly the logical rectangle.
        image.setDevicePixelRatio(ratio);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        painter.setClipPath(clip);
        painter.drawImage(QPointF(0, 0), image);
    }

private:
    QByteArray m_data;
};

QString draftCardDate(const QDateTime &date)
{
    const QLocale locale;
    // Weekday, day, abbreviated month, then 24-hour time, in the local time zone and in the
    // default locale's language.
    return locale.toString(date.toLocalTime(), u"dddd d MMM · HH:mm"_s);
}

} // namespace

QString DraftCard::noNetworkText()
{
    return u"Active au moins un réseau dans la publication avant de la planifier."_s;
}

void DraftCard::clearVisualCache()
{
    draftCardVisualCache().clear();
}

QImage DraftCard::coverImage(const QByteArray &data, QSize size)
{
    return vesko::coverImage(data, size, draftCardVisualCache());
}

DraftCard::DraftCard(const AssistantServices &services, PersistentIdentifier post,
                     std::function<void(const QString &)> onError, QWidget *parent)
    : CardFrame(14, true, parent)
    , m_services(services)
    , m_postID(std::move(post))
    , m_onError(std::move(onError))
{
    // The constructor builds the widget tree once. refresh() fills it and shows or hides its
    // parts, which is why the constructor ends by calling refresh().
    setCursor(Qt::PointingHandCursor);
    QVBoxLayout *column = contentLayout();
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_projectTile = new QLabel(this);
    m_projectTile->setFixedSize(24, 24);
    header->addWidget(m_projectTile);
    m_projectName = new QLabel(this);
    m_projectName->setFont(Theme::systemFont(12, QFont::DemiBold));
    header->addWidget(m_projectName, 1);
    // The pill starts empty; refresh() sets its text and tint from the post's status.
    m_pill = new Pill(QString(), themeColor(ColorToken::brand), this);
    header->addWidget(m_pill);
    column->addLayout(header);

    m_date = new DraftCardDateCapsule(this);
    m_date->setFont(Theme::systemFont(11, QFont::Medium));
    m_date->setContentsMargins(8, 4, 8, 4);
    m_date->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(m_date, 0, Qt::AlignLeft);

    m_visualLabel = new DraftCardVisual(this);
    m_visualLabel->setFixedHeight(visualHeight);
    m_visualLabel->setMinimumWidth(1);
    // An ignored horizontal policy with a minimum width of 1 lets the visual take whatever width
    // the column gives, instead of widening the card.
    m_visualLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    column->addWidget(m_visualLabel);

    m_title = new QLabel(this);
    m_title->setFont(Theme::systemFont(14, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    // A maximum vertical policy keeps the title from growing past its text, so the stretch below
    // takes the spare height.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_title);
    m_body = new QLabel(this);
    m_body->setFont(Theme::systemFont(12));
    m_body->setWordWrap(true);
    m_body->setTextFormat(Qt::PlainText);
    m_body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_body);
    // Cards of one row share its height: the room goes above the footer, not into the texts.
    column->addStretch(1);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    m_platforms = new QHBoxLayout;
    m_platforms->setSpacing(6);
    footer->addLayout(m_platforms);
    footer->addStretch(1);
    m_visualButton = draftCardIconButton(u"photo.badge.plus"_s, themeColor(ColorToken::brand), u"Générer le visuel"_s,
                                         this);
    footer->addWidget(m_visualButton);
    m_trash = draftCardIconButton(u"trash"_s, themeColor(ColorToken::inkMuted), u"Supprimer"_s, this);
    footer->addWidget(m_trash);
    m_keep = new ThemedButton(u"Garder"_s, ButtonKind::ghost, true, this);
    m_keep->setToolTip(u"Ajouter au calendrier en brouillon"_s);
    footer->addWidget(m_keep);
    m_schedule = new ThemedButton(u"Planifier"_s, ButtonKind::primary, true, this);
    footer->addWidget(m_schedule);
    // Its label is replaced in refresh() with the state the click will move to.
    m_toggle = new ThemedButton(u"Planifier"_s, ButtonKind::secondary, true, this);
    footer->addWidget(m_toggle);
    column->addLayout(footer);

    connect(m_visualButton, &QAbstractButton::clicked, this, &DraftCard::generateVisual);
    connect(m_trash, &QAbstractButton::clicked, this, &DraftCard::remove);
    connect(m_keep, &QAbstractButton::clicked, this, &DraftCard::keep);
    connect(m_schedule, &QAbstractButton::clicked, this, &DraftCard::schedule);
    connect(m_toggle, &QAbstractButton::clicked, this, &DraftCard::toggleStatus);
    // Clicks on these parts reach eventFilter() and open the post. The buttons are not filtered,
    // so clicking them never opens it.
    for (QWidget *part : std::initializer_list<QWidget *>{m_title, m_body, m_visualLabel, m_date, m_projectName})
        part->installEventFilter(this);
    refresh();
}

Post *DraftCard::post() const
{
    // Looked up on each call; returns null once the post is no longer in the context.
    return m_services.context.model<Post>(m_postID);
}

bool DraftCard::isInFlight() const
{
    // Without a scheduler, no post is ever in flight.
    return m_services.scheduler && m_services.scheduler->isInFlight(m_postID);
}

QString DraftCard::pillText() const
{
    return m_pill->text();
}

QAbstractButton *DraftCard::keepButton() const
{
    return m_keep;
}
QAbstractButton *DraftCard::scheduleButton() const
{
    return m_schedule;
}
QAbstractButton *DraftCard::toggleButton() const
{
    return m_toggle;
}
QAbstractButton *DraftCard::visualButton() const
{
    return m_visualButton;
}
QAbstractButton *DraftCard::trashButton() const
{
    return m_trash;
}

bool DraftCard::refresh()
{
    Post *post = this->post();
    // A missing post hides the card and returns false.
    if (post == nullptr) {
        hide();
        return false;
    }
    const Project *project = post->project();
    m_projectTile->setVisible(project != nullptr);
    m_projectName->setVisible(project != nullptr);
    if (project) {
        const PromptBadgeProject badge{project->cloudID(), project->name(), project->colorHex(),
                                       projectLogoImage(*project)};
        // The tile is drawn at the screen's pixel ratio so the logo stays sharp.
        QPixmap tile(QSize(24, 24) * devicePixelRatioF());
        tile.setDevicePixelRatio(devicePixelRatioF());
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        paintProjectTile(painter, QRectF(0, 0, 24, 24), badge, 6);
        painter.end();
        m_projectTile->setPixmap(tile);
        m_projectName->setText(project->name());
    }
    const AssistantPageRules::Pill pill = AssistantPageRules::statusPill(post->status(), post->isProposal());
    m_pill->setText(pill.text);
    m_pill->setTint(pill.tint);

    const std::optional<QDateTime> date = post->scheduledAt();
    m_date->setVisible(date.has_value());
    if (date) {
        m_date->setText(draftCardDate(*date));
        // Brand-coloured text on the soft brand capsule that DraftCardDateCapsule paints.
        QPalette palette = m_date->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::brand));
        m_date->setPalette(palette);
    }

    // Only the first medium that is not a video is tried; it shows when it decodes.
    m_hasVisual = false;
    const QList<PostMedia *> media = post->media();
    // If the first non-video medium does not decode, the loop still stops at it, so later media
    // are never shown.
    for (const PostMedia *medium : media) {
        if (medium->kind() == MediaKind::video)
            continue;
        const QByteArray data = medium->data();
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // canRead() and size() only read the header; the full decode waits for paintEvent() and
        // the cache.
        m_hasVisual = reader.canRead() && reader.size().isValid();
        // The constructor always creates m_visualLabel as a DraftCardVisual, which the cast relies
        // on.
        static_cast<DraftCardVisual *>(m_visualLabel)->setData(m_hasVisual ? data : QByteArray());
        break;
    }
    m_visualLabel->setVisible(m_hasVisual);

    m_title->setText(post->title());
    m_title->setVisible(!post->title().isEmpty());
    const QFontMetrics bodyMetrics(m_body->font());
    m_body->setText(post->body());
    // Caps the body at four lines of its font's spacing.
    m_body->setMaximumHeight(bodyMetrics.lineSpacing() * 4);
    QPalette muted = m_body->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_body->setPalette(muted);

    // Icons from the previous refresh are deleted with their layout items, because refresh() runs
    // again after every action.
    while (QLayoutItem *item = m_platforms->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PostVariant *variant : post->variants()) {
        if (!variant->isEnabled())
            continue;
        auto *icon = new QLabel(this);
        icon->setPixmap(Symbols::pixmap(symbolName(variant->platform()), 13, readableTint(color(variant->platform())),
                                        devicePixelRatioF()));
        icon->setToolTip(displayName(variant->platform()));
        m_platforms->addWidget(icon);
    }

    const bool inFlight = isInFlight();
    // The generate button shows only when the post has no media at all, including video.
    m_visualButton->setVisible(media.isEmpty());
    // While the scheduler is publishing the post, delete and toggle are disabled; the slots check
    // isInFlight() as well.
    m_trash->setEnabled(!inFlight);
    // Proposals offer Garder and Planifier. Other posts offer the single toggle, labelled with its
    // target: "Planifier" for a draft, otherwise "Brouillon".
    m_keep->setVisible(post->isProposal());
    m_schedule->setVisible(post->isProposal());
    m_toggle->setVisible(!post->isProposal());
    m_toggle->setText(post->status() == PostStatus::draft ? u"Planifier"_s : u"Brouillon"_s);
    m_toggle->setEnabled(!inFlight);
    show();
    return true;
}

bool DraftCard::save()
{
    // Only Error is caught. Its message is prefixed and sent to the error callback, and false
    // tells callers not to record usage.
    try {
        m_services.context.save();
        return true;
    } catch (const Error &error) {
        if (m_onError)
            m_onError(u"L'enregistrement a échoué : "_s + error.message());
    }
    return false;
}

void DraftCard::track(const QString &event)
{
    // Each event is reported with source "assistant" and count "1".
    if (m_services.usageEvents)
        m_services.usageEvents(event, {{u"source"_s, u"assistant"_s}, {u"count"_s, u"1"_s}});
}

static bool draftCardHasEnabledNetwork(const Post &post)
{
    for (const PostVariant *variant : post.variants()) {
        if (variant->isEnabled())
            return true;
    }
    return false;
}

void DraftCard::keep()
{
    Post *post = this->post();
    if (post == nullptr || !post->isProposal())
        return;
    // Refresh happens even if saving failed, so the card shows the state held in memory. The event
    // is recorded only after a successful save.
    post->acceptProposal();
    const bool saved = save();
    refresh();
    if (saved)
        track(u"draft_kept"_s);
}

void DraftCard::schedule()
{
    Post *post = this->post();
    if (post == nullptr || isInFlight())
        return;
    // A post with no enabled network cannot be scheduled; the user sees noNetworkText() instead.
    if (!draftCardHasEnabledNetwork(*post)) {
        if (m_onError)
            m_onError(noNetworkText());
        return;
    }
    // A visual is attached if needed before the status changes, so the one save below stores both.
    AutoVisual(m_services.settings, m_services.usageEvents).attachIfNeeded(*post);
    post->acceptProposal();
    post->setStatusRaw(u"scheduled"_s);
    const bool saved = save();
    refresh();
    if (saved)
        track(u"post_scheduled"_s);
}

void DraftCard::toggleStatus()
{
    Post *post = this->post();
    if (post == nullptr || isInFlight())
        return;
    // Only draft to scheduled needs a network and an automatic visual. Any other status goes
    // straight back to draft. No usage event is sent here.
    if (post->status() == PostStatus::draft) {
        if (!draftCardHasEnabledNetwork(*post)) {
            if (m_onError)
                m_onError(noNetworkText());
            return;
        }
        AutoVisual(m_services.settings, m_services.usageEvents).attachIfNeeded(*post);
        post->setStatus(PostStatus::scheduled);
    } else {
        post->setStatus(PostStatus::draft);
    }
    save();
    refresh();
}

void DraftCard::generateVisual()
{
    Post *post = this->post();
    // A queued second click finds the first visual and adds none.
    if (post == nullptr || post->project() == nullptr || !post->media().isEmpty())
        return;
    // The visual uses the announcement template in portrait. If rendering fails, the post stays
    // without media.
    const std::optional<QByteArray> jpeg = AutoVisual::render(*post, *post->project(), VisualTemplate::announcement,
                                                              VisualFormat::portrait);
    if (!jpeg)
        return;
    // The medium is inserted into the context before it is attached to the post, and both are
    // saved together.
    auto *medium = m_services.context.insert(
        std::make_unique<PostMedia>(*jpeg, u"image/jpeg"_s, MediaKind::image, AutoVisual::autoPrompt));
    post->addMedia(medium);
    save();
    refresh();
}

void DraftCard::remove()
{
    Post *post = this->post();
    if (post == nullptr || isInFlight())
        return;
    // After saving, refresh() hides the card if the post can no longer be found.
    m_services.context.deleteObject(post);
    save();
    refresh();
}

void DraftCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The release must land inside the card, so a press that is dragged out and released elsewhere
    // opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_services.openPost)
        m_services.openPost(m_postID);
    CardFrame::mouseReleaseEvent(event);
}

bool DraftCard::eventFilter(QObject *watched, QEvent *event)
{
    // Clicks on the texts and the visual open the post like a click on the card.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_services.openPost) {
            m_services.openPost(m_postID);
            return true;
        }
    }
    return CardFrame::eventFilter(watched, event);
}

} // namespace vesko
