/*
 * Shows the day's news research as a clickable pill and opens the digests popup under it.
 * refresh() counts the projects that have a digest in the store and picks the researching or ready
 * sentence. It then shows or hides the pill with motion and stores the researching flag. That flag
 * drives symbol(), sizeHint(), paintEvent() and whether a click opens anything. sizeHint() and
 * paintEvent() share one horizontal layout: a 12 px margin, the symbol, an 8 px gap, the text, and
 * then the chevron only when not researching. A change to one must be made in the other.
 */
#include "ui/assistant/NewsPill.h"

#include "assistant/AssistantStore.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/assistant/NewsDigestView.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Side of the leading symbol in logical pixels. Both sizeHint() and paintEvent() use it, so they
// agree.
constexpr qreal kSymbol = 13;
constexpr qreal kChevron = 9;

QFont newsPillFont()
{
    return Theme::systemFont(12, QFont::Medium);
}

// Projects sorted oldest createdAt first. refresh() counts in this order and openDigests() lists
// in it, so the popup order is stable.
QList<Project *> newsPillProjects(ModelContext &context)
{
    return context.fetch<Project>({}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
}

// Renders a 20 × 20 logical badge at the given device pixel ratio. At ratio 2 the image is 40 × 40
// pixels but reports 20 × 20 logical, so it stays sharp on dense screens. The transparent fill
// keeps the area outside the badge's 5 px corners clear.
QImage newsPillBadge(const Project &project, qreal ratio)
{
    constexpr qreal side = 20;
    QImage image((QSizeF(side, side) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ProjectBadge::paint(painter, QRectF(0, 0, side, side), project, 5);
    return image;
}

} // namespace

NewsPill::NewsPill(ModelContext &context, AssistantStore &store, QWidget *parent)
    : QAbstractButton(parent)
    , m_context(context)
    , m_store(store)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click goes through openDigests(), which returns without a popup while research runs.
    connect(this, &QAbstractButton::clicked, this, [this] { openDigests(); });
    refresh();
}

QString NewsPill::symbol() const
{
    return m_researching ? u"globe"_s : u"newspaper.fill"_s;
}

void NewsPill::refresh()
{
    int digests = 0;
    for (Project *project : newsPillProjects(m_context))
        digests += m_store.newsDigest(*project) ? 1 : 0;
    const bool researching = !m_store.researchingProjects().isEmpty();
    const QString text = researching ? u"Veille du jour : l'IA lit l'actualité de ton secteur…"_s
                                     : u"Veille du jour prête pour "_s + QString::number(digests) + u" projet(s)"_s;
    // The pill shows only when daily news is on and either research is running or at least one
    // project has a digest. With zero digests and no research it hides.
    const bool shows = m_store.isNewsEnabled() && (researching || digests > 0);
    // The state change sits in one lambda so it can run either inside the cross-fade or straight
    // away.
    const auto change = [this, researching, digests, &text] {
        m_researching = researching;
        m_digests = digests;
        setText(text);
        setAccessibleName(text);
        // Disabled while researching, so the pill cannot be clicked then.
        setEnabled(!researching);
        updateGeometry();
        update();
    };
    // A new sentence cross-fades over the one shown; coming in or leaving is the pill's own motion.
    if (shows && !isHidden() && text != this->text())
        crossFade(this, change, Spring::app);
    else
        change();
    setVisibleWithMotion(this, shows, MotionStart{0, 0, 0.9}, Spring::app);
}

QSize NewsPill::sizeHint() const
{
    const qreal textWidth = QFontMetricsF(newsPillFont()).horizontalAdvance(text());
    // Example: with text 200 px wide and no research, 12 + 13 + 8 + 200 + 8 + 9 + 12 = 262. While
    // researching, the chevron and its gap drop out, giving 245.
    const qreal width = 12 + kSymbol + 8 + textWidth + (m_researching ? 0 : 8 + kChevron) + 12;
    // Height is the font's line height plus 7 px above and 7 px below.
    return QSize(int(std::ceil(width)), int(std::ceil(QFontMetricsF(newsPillFont()).height() + 14)));
}

void NewsPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on whole pixels instead of splitting it across
    // two.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(themeColor(ColorToken::brand), 0.25), 1));
    painter.setBrush(withOpacity(themeColor(ColorToken::brandSoft), 0.6));
    // A corner radius of half the height gives fully round ends.
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    const qreal ratio = devicePixelRatioF();
    qreal x = 12;
    painter.drawPixmap(QPointF(x, (height() - kSymbol) / 2),
                       Symbols::pixmap(symbol(), int(kSymbol), themeColor(ColorToken::brand), ratio));
    x += kSymbol + 8;
    painter.setFont(newsPillFont());
    painter.setPen(themeColor(ColorToken::ink));
    const qreal textWidth = painter.fontMetrics().horizontalAdvance(text());
    // The extra pixel on the text rectangle keeps rounding from clipping the last glyph.
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += textWidth + 8;
    if (!m_researching)
        painter.drawPixmap(QPointF(x, (height() - kChevron) / 2),
                           Symbols::pixmap(u"chevron.down", int(kChevron), themeColor(ColorToken::inkMuted), ratio));
}

NewsDigestView *NewsPill::openDigests()
{
    // Returns null while researching, so callers must check the result.
    if (m_researching)
        return nullptr;
    auto *popup = new NewsDigestView(this);
    // The popup deletes itself when closed. As a child of the pill, it also goes when the pill is
    // destroyed.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    for (Project *project : newsPillProjects(m_context)) {
        if (const std::optional<QString> digest = m_store.newsDigest(*project))
            popup->addDigest(project->name(), *digest, newsPillBadge(*project, devicePixelRatioF()));
    }
    // Placed 6 px below the pill's left edge, given in global coordinates.
    popup->move(mapToGlobal(QPoint(0, height() + 6)));
    popup->show();
    return popup;
}

} // namespace vesko
