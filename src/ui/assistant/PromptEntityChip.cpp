/*
 * Draws a capsule chip for one recognised prompt entity, with an optional remove button and a
 * hover lift. The chip keeps its entity and its own copy of the project list. tint(), label() and
 * project() take both as arguments, so the same colour, wording and lookup can be computed from
 * any entity and list. A SpringValue moves toward 1 on enter and toward 0 on leave. Each change
 * goes through applyLift(), which installs a ChipLiftEffect while the chip moves and removes it at
 * rest. paintEvent() reads the same value for the fill and the remove button.
 */
#include "ui/assistant/PromptEntityChip.h"

#include "model/SocialPlatform.h"
#include "ui/assistant/PromptBadges.h"
#include "ui/assistant/SpringValue.h"
#include "ui/theme/ColorBlend.h"
#include "ui/theme/Motion.h"
#include "ui/theme/ReadableTint.h"
#include "ui/theme/SoftShadow.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QGraphicsEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

std::optional<SocialPlatform> chipPlatform(const PromptEntity &entity)
{
    return SocialPlatforms::fromRaw(entity.platform.value_or(QString()));
}

QString chipDate(const QDateTime &date, const QLocale &locale, bool weekday)
{
    // Converting to local time before taking the day means a UTC timestamp late at night shows the
    // local calendar day.
    const QDate day = date.toLocalTime().date();
    return locale.toString(day, weekday ? u"ddd d MMM"_s : u"d MMM"_s);
}

// The chip's lift while hovered: drawn 3 % larger about its centre over a soft shadow of its tint. Beyond the
// chip's own rectangle, which an effect may paint into.
class ChipLiftEffect : public QGraphicsEffect {
public:
    explicit ChipLiftEffect(QObject *parent)
        : QGraphicsEffect(parent)
    {
    }
    void setLift(qreal amount, const QColor &tint)
    {
        m_amount = amount;
        m_tint = tint;
        update();
    }
    // Reserves 8 px on each side, 7 above and 10 below. This leaves room for the 3 % growth and
    // for a shadow blurred 6 px and offset 2 px down.
    QRectF boundingRectFor(const QRectF &rect) const override { return rect.adjusted(-8, -7, 8, 10); }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        // NoPad asks for a pixmap of the chip alone; the effect adds its own margin through
        // boundingRectFor().
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pixmap.isNull())
            return;
        const QRectF face(offset, pixmap.deviceIndependentSize());
        const qreal lift = std::clamp(m_amount, 0.0, 1.0);
        // Example: a full lift of 1 scales by 1.03. The amount is first clamped to 0–1.
        const qreal scale = 1 + 0.03 * lift;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Translating to the centre, scaling, then translating back makes the chip grow evenly
        // about its centre instead of from its top-left corner.
        painter->translate(face.center());
        painter->scale(scale, scale);
        painter->translate(-face.center());
        // Shadow opacity follows the lift, up to 0.25 at full hover, and its radius matches the
        // capsule's round ends.
        paintSoftShadow(*painter, face, face.height() / 2, ShadowLook{withOpacity(m_tint, 0.25 * lift), 6, {0, 2}});
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    qreal m_amount = 0;
    QColor m_tint;
};

} // namespace

void paintProjectTile(QPainter &painter, const QRectF &rect, const PromptBadgeProject &project, qreal radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    painter.setClipPath(clip);
    if (project.logo && !project.logo->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect, *project.logo);
    } else {
        painter.fillRect(rect, promptColorFromHex(project.colorHex));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, project.name);
        const qsizetype end = finder.toNextBoundary();
        painter.setPen(Qt::white);
        // The initial's font is 55 % of the tile's height.
        painter.setFont(Theme::systemFont(rect.height() * 0.55, QFont::Bold));
        // toNextBoundary() gives -1 for an empty name. Clamping it to 0 makes the initial empty.
        painter.drawText(rect, Qt::AlignCenter, project.name.left(std::max<qsizetype>(end, 0)).toUpper());
    }
    painter.restore();
}

PromptEntityChip::PromptEntityChip(PromptEntity entity, QList<PromptBadgeProject> projects, bool compact, bool onDark,
                                   std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent)
    , m_entity(std::move(entity))
    , m_projects(std::move(projects))
    , m_compact(compact)
    , m_onDark(onDark)
    , m_onRemove(std::move(onRemove))
    , m_hover(new SpringValue(0, this))
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Every spring step, not only the end, updates the lift effect.
    m_hover->onChange([this](qreal amount) { applyLift(amount); });
    setAccessibleName(label());
    // Only removable chips get the tooltip.
    if (m_onRemove)
        setToolTip(u"Ne pas imposer cet élément"_s);
}

const PromptBadgeProject *PromptEntityChip::project(const PromptEntity &entity,
                                                    const QList<PromptBadgeProject> &projects)
{
    // Entities without a project id never resolve to a project.
    if (!entity.projectID)
        return nullptr;
    for (const PromptBadgeProject &project : projects) {
        if (project.id == *entity.projectID)
            return &project;
    }
    return nullptr;
}

QColor PromptEntityChip::tint(const PromptEntity &entity, const QList<PromptBadgeProject> &projects)
{
    if (const std::optional<QColor> own = promptKindColor(entity.kind))
        return *own;
    if (entity.kind == PromptEntity::Kind::project) {
        const PromptBadgeProject *found = project(entity, projects);
        // A project entity whose project is not listed falls back to 5B5CF6.
        return promptColorFromHex(found ? found->colorHex : u"5B5CF6"_s);
    }
    const std::optional<SocialPlatform> platform = chipPlatform(entity);
    // A known network's colour goes through readableTint(). Unknown or missing platforms take the
    // brand colour.
    return platform ? readableTint(color(*platform)) : themeColor(ColorToken::brand);
}

QString PromptEntityChip::label(const PromptEntity &entity, const QList<PromptBadgeProject> &projects, bool compact,
                                const QLocale &locale)
{
    switch (entity.kind) {
    case PromptEntity::Kind::project: {
        const PromptBadgeProject *found = project(entity, projects);
        // The listed name wins over the typed text, so a renamed project shows its new name.
        return found ? found->name : entity.text;
    }
    case PromptEntity::Kind::count:
        // Compact chips rewrite counts, days, periods and times from the parsed values. The full
        // chip, and a compact chip missing a value, keep the text as typed.
        if (compact && entity.number)
            return QString::number(*entity.number) + u" publication(s)"_s;
        return entity.text;
    case PromptEntity::Kind::day:
        if (compact && entity.date)
            return chipDate(*entity.date, locale, true);
        return entity.text;
    case PromptEntity::Kind::period:
        if (compact && entity.date && entity.endDate)
            return chipDate(*entity.date, locale, false) + u" → "_s + chipDate(*entity.endDate, locale, false);
        return entity.text;
    case PromptEntity::Kind::time:
        if (compact && entity.hour)
            return QString::asprintf("%02d:%02d", *entity.hour, entity.minute.value_or(0));
        return entity.text;
    case PromptEntity::Kind::platform:
        break;
    }
    const std::optional<SocialPlatform> platform = chipPlatform(entity);
    return platform ? displayName(*platform) : entity.text;
}

void PromptEntityChip::setEntity(PromptEntity entity)
{
    // Relabels and relays out only when the visible label changes; any other difference just
    // repaints.
    if (entity == m_entity)
        return;
    const QString before = label();
    m_entity = std::move(entity);
    if (label() != before) {
        setAccessibleName(label());
        updateGeometry();
    }
    update();
}

void PromptEntityChip::setOnRemove(std::function<void()> onRemove)
{
    // Only replaces an existing callback with a non-empty one. A chip built without a remove
    // button never gains one, and an empty callback cannot take one away, so sizeHint() and
    // removeRect() stay consistent.
    if (m_onRemove && onRemove)
        m_onRemove = std::move(onRemove);
}

int PromptEntityChip::compactHeight()
{
    // The line height has a floor of 16 px, plus 3 px padding above and below.
    return int(std::ceil(std::max(16.0, QFontMetricsF(Theme::systemFont(11, QFont::DemiBold)).height()) + 6));
}

QFont PromptEntityChip::labelFont() const
{
    return Theme::systemFont(m_compact ? 11 : 14, QFont::DemiBold);
}

QSize PromptEntityChip::sizeHint() const
{
    const qreal spacing = m_compact ? 5 : 6;
    // Width is a 3 px lead margin, the leading tile, a gap and the label rounded up. Then comes
    // either a gap, the 14 px remove button and a 4 px margin, or a 9 or 10 px trailing margin.
    // paintEvent() uses the same layout.
    qreal width = 3 + side() + spacing + std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(label()));
    width += m_onRemove ? spacing + 14 + 4 : (m_compact ? 9 : 10);
    const qreal height = std::max(side(), QFontMetricsF(labelFont()).height()) + 6;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QRectF PromptEntityChip::removeRect() const
{
    if (!m_onRemove)
        return {};
    // A 14 px square, 4 px from the right edge and centred vertically. mouseReleaseEvent() accepts
    // clicks up to 3 px outside it.
    return QRectF(width() - 4 - 14, (height() - 14) / 2.0, 14, 14);
}

void PromptEntityChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = tint(m_entity, m_projects);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(QPen(withOpacity(color, m_onDark ? 0.55 : 0.35), 1));
    const qreal hover = m_hover->value();
    // On a light background hover deepens the fill from 0.12 to 0.18. On a dark background the
    // fill stays at 0.28.
    painter.setBrush(withOpacity(color, m_onDark ? 0.28 : 0.12 + 0.06 * hover));
    painter.drawRoundedRect(capsule, radius, radius);

    const qreal s = side();
    const QRectF lead(3, (height() - s) / 2.0, s, s);
    // A listed project shows its tile. Every other entity shows a tinted circle with its symbol,
    // white on dark backgrounds.
    if (const PromptBadgeProject *found = project(m_entity, m_projects)) {
        paintProjectTile(painter, lead, *found, 0.28 * s);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color, m_onDark ? 0.55 : 0.18));
        painter.drawEllipse(lead);
        const int symbolSide = m_compact ? 9 : 11;
        const QPixmap symbol = Symbols::pixmap(badgeSymbol(m_entity), symbolSide, m_onDark ? QColor(Qt::white) : color,
                                               devicePixelRatioF());
        painter.drawPixmap(QPointF(lead.center().x() - symbolSide / 2.0, lead.center().y() - symbolSide / 2.0), symbol);
    }
    const qreal spacing = m_compact ? 5 : 6;
    painter.setFont(labelFont());
    painter.setPen(themeColor(m_onDark ? ColorToken::canvas : ColorToken::ink));
    const qreal labelLeft = lead.right() + spacing;
    const qreal labelRight = m_onRemove ? removeRect().left() - spacing : width() - (m_compact ? 9 : 10);
    // The extra 2 px keep rounding from clipping the label's last glyph.
    painter.drawText(QRectF(labelLeft, 0, labelRight - labelLeft + 2, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     label());
    if (m_onRemove) {
        const QRectF cross = removeRect();
        painter.setPen(Qt::NoPen);
        // The button's circle is invisible at rest and fades in with hover, while the cross blends
        // from muted ink to ink.
        painter.setBrush(withOpacity(color, 0.25 * hover));
        painter.drawEllipse(cross);
        const QPixmap symbol = Symbols::pixmap(
            u"xmark", 8, blendColors(themeColor(ColorToken::inkMuted), themeColor(ColorToken::ink), hover),
            devicePixelRatioF());
        painter.drawPixmap(QPointF(cross.center().x() - 4, cross.center().y() - 4), symbol);
    }
}

void PromptEntityChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onRemove && event->button() == Qt::LeftButton
        && removeRect().adjusted(-3, -3, 3, 3).contains(event->position())) {
        // Copied: the call usually destroys this chip.
        const auto remove = m_onRemove;
        remove();
        return;
    }
    // Other releases go to the base class.
    QWidget::mouseReleaseEvent(event);
}

qreal PromptEntityChip::liftAmount() const
{
    return m_hover->value();
}

void PromptEntityChip::applyLift(qreal amount)
{
    auto *lift = dynamic_cast<ChipLiftEffect *>(graphicsEffect());
    // Both the value and the target must be 0 before the effect is removed. A spring that is still
    // heading elsewhere keeps its effect.
    if (amount == 0 && m_hover->target() == 0) {
        // At rest the chip is drawn directly again.
        if (lift)
            setGraphicsEffect(nullptr);
        return;
    }
    if (!lift) {
        // An entrance still running ends first: a widget has one effect at a time.
        settleMotion(this);
        lift = new ChipLiftEffect(this);
        setGraphicsEffect(lift);
    }
    // The tint is read on every step, so the shadow follows a project recolour.
    lift->setLift(amount, tint(m_entity, m_projects));
}

void PromptEntityChip::enterEvent(QEnterEvent *event)
{
    // Entering aims the spring at 1 and leaving aims it at 0. The spring animates between them and
    // drives applyLift().
    m_hover->moveTo(1);
    QWidget::enterEvent(event);
}

void PromptEntityChip::leaveEvent(QEvent *event)
{
    m_hover->moveTo(0);
    QWidget::leaveEvent(event);
}

} // namespace vesko
