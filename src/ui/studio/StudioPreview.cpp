/*
 * Draws the studio's preview column from a StudioRenderer it only reads. The preview area fits the
 * renderer's latest image, centred over a dot grid; it shows a spinner while there is no image and
 * fades and scales in a new image when the template or format changes. The template strip lays out
 * one card per template in a horizontal scroll area, with a fade painted over both ends. The strip
 * moves by code only, gliding the current card to the centre. Clicks only emit templateChosen: the
 * owner must call setCurrent and refreshThumbnail, and call refresh on the area, for anything to
 * change.
 */
#include "ui/studio/StudioPreview.h"

#include "ui/studio/StudioRenderer.h"
#include "ui/studio/StudioSpinner.h"
#include "ui/studio/StudioState.h"
#include "ui/theme/DotGridBackground.h"
#include "ui/theme/SoftShadow.h"
#include "ui/theme/Spring.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The strip's ends fade into the page over 20 px.
class StudioStripFade : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The gradients run from the opaque canvas colour at each edge to the same colour fully
        // transparent 20 px in. For a 400 px wide strip, the right band spans x 380 to 400.
        const QColor canvas = themeColor(ColorToken::canvas);
        QColor clear = canvas;
        clear.setAlpha(0);
        QLinearGradient left(0, 0, 20, 0);
        left.setColorAt(0, canvas);
        left.setColorAt(1, clear);
        painter.fillRect(QRectF(0, 0, 20, height()), left);
        QLinearGradient right(width() - 20, 0, width(), 0);
        right.setColorAt(0, clear);
        right.setColorAt(1, canvas);
        painter.fillRect(QRectF(width() - 20, 0, 20, height()), right);
    }
};

} // namespace

StudioPreviewArea::StudioPreviewArea(const StudioRenderer &renderer, QWidget *parent)
    : QWidget(parent)
    , m_renderer(renderer)
    , m_spinner(new StudioSpinner(24, this))
    , m_transition(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(200, 200);
    // The animation drives m_appear from 0 to 1. The clamp in the handler keeps opacity and scale
    // in range whatever values the easing curve yields.
    m_transition->setDuration(springDurationMs(Spring::gentle));
    m_transition->setEasingCurve(springCurve(Spring::gentle));
    m_transition->setStartValue(0.0);
    m_transition->setEndValue(1.0);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_appear = std::clamp(value.toReal(), 0.0, 1.0);
        update();
    });
    connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    // Sets the spinner's visibility and the image identity from whatever the renderer already
    // holds.
    refresh();
}

bool StudioPreviewArea::showsSpinner() const
{
    // Tests the spinner's own hidden flag, so the answer holds even while the area itself is not
    // shown.
    return !m_spinner->isHidden();
}

QRectF StudioPreviewArea::imageRect() const
{
    const QImage &preview = m_renderer.preview();
    if (preview.isNull())
        return {};
    // Leaves 28 px on every side and 16 px more at the bottom. For a 600×500 area and a 1080×1350
    // image, the space is 544×428 at (28, 28). The image fits to 342.4×428 and is centred at x
    // 128.8, y 28.
    const QRectF space = QRectF(rect()).adjusted(28, 28, -28, -28 - 16);
    // An area smaller than 56×72 leaves no space; the empty rect makes paintEvent draw only the
    // grid.
    if (space.width() <= 0 || space.height() <= 0)
        return {};
    const QSizeF fitted = QSizeF(preview.size()).scaled(space.size(), Qt::KeepAspectRatio);
    return QRectF(space.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void StudioPreviewArea::refresh()
{
    const QImage &preview = m_renderer.preview();
    m_spinner->setVisible(preview.isNull());
    // The template's and format's raw values are joined into one string, so a change to either one
    // counts as a new image.
    const QString identity = rawValue(m_renderer.previewTemplate()) + rawValue(m_renderer.previewFormat());
    if (!preview.isNull() && identity != m_identity) {
        // The first image has no earlier identity, so it appears at once with m_appear still at 1.
        // Later changes start from 0 so the next paint does not flash the new image at full size.
        // The stop before the start makes a running transition begin again.
        if (!m_identity.isEmpty()) {
            m_appear = 0;
            m_transition->stop();
            m_transition->start();
        }
        m_identity = identity;
    }
    // Drops the cached pixmap so the next paint scales the new image.
    m_scaled = {};
    update();
}

void StudioPreviewArea::resizeEvent(QResizeEvent *)
{
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    // The cached pixmap was scaled for the old size.
    m_scaled = {};
}

void StudioPreviewArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    DotGridBackground::paint(painter, size(), 22);
    const QRectF target = imageRect();
    if (target.isEmpty())
        return;
    // The pixmap is cached at device pixels and scaled again only when that size changes. Setting
    // its ratio makes drawPixmap lay it out at the logical size of target.
    const QSize pixels = (target.size() * devicePixelRatioF()).toSize();
    if (m_scaled.isNull() || m_scaled.size() != pixels) {
        m_scaled = QPixmap::fromImage(
            m_renderer.preview().scaled(pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(devicePixelRatioF());
    }
    painter.setOpacity(m_appear);
    // Opacity and scale grow together around the image's centre. At m_appear 0.5, the image is at
    // half opacity and 0.98 of its size.
    const qreal scale = 0.96 + 0.04 * m_appear;
    painter.translate(target.center());
    painter.scale(scale, scale);
    painter.translate(-target.center());
    // The shadow is painted before the clip is set, so it can spread outside the rounded rect. The
    // 14 px radius matches the clip's corners.
    paintSoftShadow(painter, target, 14, ShadowLook{QColor(0, 0, 0, 30), 26, QPointF(0, 8)});
    QPainterPath clip;
    clip.addRoundedRect(target, 14, 14);
    painter.setClipPath(clip);
    painter.drawPixmap(target.topLeft(), m_scaled);
}

// ---------------------------------------------------------------------------------------------------------------

StudioTemplateCard::StudioTemplateCard(VisualTemplate visualTemplate, QWidget *parent)
    : QAbstractButton(parent)
    , m_template(visualTemplate)
    , m_spinner(new StudioSpinner(14, this))
{
    setText(StudioState::templateTitle(visualTemplate));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // Centres the 14 px spinner on the tile, which sits 3 px in from the card's edge: (112 - 14) /
    // 2 + 3 = 52.
    m_spinner->move((StudioTemplateStrip::tileSize - 14) / 2 + 3, (StudioTemplateStrip::tileSize - 14) / 2 + 3);
}

QSize StudioTemplateCard::sizeHint() const
{
    const QFontMetrics metrics(Theme::systemFont(11, QFont::DemiBold));
    // Room around the tile for its 1.04 scale.
    return {StudioTemplateStrip::tileSize + 6, StudioTemplateStrip::tileSize + 6 + 6 + metrics.height()};
}

void StudioTemplateCard::setThumbnail(const QImage &image)
{
    m_thumbnail = image;
    // A null thumbnail brings the spinner back until a drawn one arrives.
    m_spinner->setVisible(image.isNull());
    update();
}

void StudioTemplateCard::setCurrent(bool current)
{
    m_current = current;
    update();
}

void StudioTemplateCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal tile = StudioTemplateStrip::tileSize;
    QRectF box(3, 3, tile, tile);
    if (m_current) {
        const qreal grown = tile * 1.04;
        // The current tile grows by 4% about its centre, from 112 to 116.48 px, with its corner at
        // 0.76. It stays inside the 3 px margin sizeHint leaves.
        box = QRectF(3 + (tile - grown) / 2, 3 + (tile - grown) / 2, grown, grown);
    }
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    painter.fillPath(shape, themeColor(ColorToken::surfaceRaised));
    if (!m_thumbnail.isNull()) {
        // The thumbnail is fitted 6 px inside the tile and clipped to its own rounded corners.
        // save/restore drops that clip before the outline is drawn over the full tile.
        const QRectF inner = box.adjusted(6, 6, -6, -6);
        const QSizeF fitted = QSizeF(m_thumbnail.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        QPainterPath clip;
        clip.addRoundedRect(target, 6, 6);
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(target, m_thumbnail);
        painter.restore();
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(m_current ? QPen(themeColor(ColorToken::brand), 2) : QPen(themeColor(ColorToken::line), 1));
    painter.drawPath(shape);
    painter.setFont(Theme::systemFont(11, m_current ? QFont::DemiBold : QFont::Medium));
    painter.setPen(themeColor(m_current ? ColorToken::ink : ColorToken::inkMuted));
    // The label starts 6 px below the unscaled tile, whether or not the card is current.
    painter.drawText(QRectF(0, 3 + tile + 6, width(), height() - tile - 9), Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---------------------------------------------------------------------------------------------------------------

StudioTemplateStrip::StudioTemplateStrip(const StudioRenderer &renderer, QWidget *parent)
    : QWidget(parent)
    , m_renderer(renderer)
    , m_scroll(new QScrollArea(this))
    , m_scrolling(new QVariantAnimation(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *cards = new QHBoxLayout(row);
    // The 20 px side margins match the fade's width, so the first and last cards are clear of it
    // at the scroll limits.
    cards->setContentsMargins(20, 6, 20, 6);
    cards->setSpacing(10);
    for (VisualTemplate t : allVisualTemplates()) {
        auto *card = new StudioTemplateCard(t);
        // Cards start marked against the default template held in m_current; setCurrent moves the
        // mark later.
        card->setCurrent(t == m_current);
        connect(card, &QAbstractButton::clicked, this, [this, t] { Q_EMIT templateChosen(t); });
        cards->addWidget(card);
        m_cards.append(card);
    }
    m_scroll->setWidget(row);
    layout->addWidget(m_scroll);
    // The strip is fixed at the row's height, so the scroll area never has to scroll vertically.
    setFixedHeight(row->sizeHint().height());
    // The fade is created after the scroll area, so it stacks above it. It lets mouse events
    // through to the cards underneath.
    m_fade = new StudioStripFade(this);
    m_fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scrolling->setDuration(springDurationMs(Spring::gentle));
    m_scrolling->setEasingCurve(springCurve(Spring::gentle));
    connect(m_scrolling, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_scroll->horizontalScrollBar()->setValue(value.toInt()); });
    // Cards and the fade do not follow theme changes themselves, so the strip repaints them.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        for (StudioTemplateCard *card : std::as_const(m_cards))
            card->update();
        m_fade->update();
    });
}

// A linear search over the cards; nullptr for a template with no card.
StudioTemplateCard *StudioTemplateStrip::card(VisualTemplate visualTemplate) const
{
    for (StudioTemplateCard *c : m_cards) {
        if (c->visualTemplate() == visualTemplate)
            return c;
    }
    return nullptr;
}

void StudioTemplateStrip::setCurrent(VisualTemplate visualTemplate)
{
    // Returning early here keeps a repeated call from restarting the scroll.
    if (visualTemplate == m_current)
        return;
    m_current = visualTemplate;
    for (StudioTemplateCard *c : std::as_const(m_cards))
        c->setCurrent(c->visualTemplate() == visualTemplate);
    scrollToCurrent(true);
}

void StudioTemplateStrip::refreshThumbnail(VisualTemplate visualTemplate)
{
    if (StudioTemplateCard *c = card(visualTemplate))
        c->setThumbnail(m_renderer.thumbnail(visualTemplate));
}

void StudioTemplateStrip::scrollToCurrent(bool animated)
{
    const StudioTemplateCard *current = card(m_current);
    if (!current)
        return;
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    // Aims to put the card's centre in the middle of the viewport, clamped to the scroll range.
    // With the centre at x 700 and a 400 px viewport, the target is 500, or the maximum if that is
    // smaller.
    const int target = std::clamp(current->geometry().center().x() - m_scroll->viewport()->width() / 2, bar->minimum(),
                                  bar->maximum());
    // Stopping first keeps a running glide from overwriting the new position.
    m_scrolling->stop();
    // A strip that is not shown jumps straight to the target, with nothing to animate.
    if (!animated || !isVisible()) {
        bar->setValue(target);
        return;
    }
    m_scrolling->setStartValue(bar->value());
    m_scrolling->setEndValue(target);
    m_scrolling->start();
}

void StudioTemplateStrip::resizeEvent(QResizeEvent *)
{
    // The fade covers the whole strip and is raised above the scroll area again.
    m_fade->setGeometry(rect());
    m_fade->raise();
    // The row lays its cards out after this event.
    QTimer::singleShot(0, this, [this] { scrollToCurrent(false); });
}

} // namespace vesko
