/*
 * Builds a card whose header holds a painted round disc and a plain-text title, with an optional
 * content widget below. The disc holds no state of its own: each paint reads the card's number and
 * doneAmount. setDone drives doneAmount toward 1 or 0 through a spring, and each step of that
 * animation repaints the disc through setDoneAmount. On every theme change, restyle reapplies the
 * title colour and repaints the disc.
 */
#include "ui/settings/StepCard.h"

#include "ui/theme/Spring.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vesko {

namespace {

// Side of the disc in pixels, used both for the widget's fixed size and for the painted rectangle.
constexpr int stepCardDiscSize = 24;

// The disc: the number while the step is open, a check mark growing in as it is done.
class StepCardDisc : public QWidget {
public:
    explicit StepCardDisc(const StepCard *card, QWidget *parent)
        : QWidget(parent)
        , m_card(card)
    {
        setFixedSize(stepCardDiscSize, stepCardDiscSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The clamp bounds a spring's overshoot. With amount 0.5, the number is drawn at half
        // opacity and the green disc is 12 px wide.
        const qreal amount = std::clamp(m_card->doneAmount(), 0.0, 1.2);
        const QRectF disc(0, 0, stepCardDiscSize, stepCardDiscSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::brand));
        painter.drawEllipse(disc);
        if (amount < 1) {
            painter.setPen(Theme::onBrandIn(Theme::instance().scheme()));
            painter.setFont(Theme::monospacedFont(11, QFont::Bold));
            painter.setOpacity(1 - std::clamp(amount, 0.0, 1.0));
            painter.drawText(disc, Qt::AlignCenter, QString::number(m_card->number()));
            painter.setOpacity(1);
        }
        if (amount > 0) {
            // The growing disc is clipped to the base disc enlarged by 2 px on each side. At scale
            // 1.2 it would be 28.8 px wide, so it is drawn at 28 px.
            const qreal scale = std::clamp(amount, 0.0, 1.2);
            const QRectF grown(disc.center().x() - disc.width() * scale / 2,
                               disc.center().y() - disc.height() * scale / 2, disc.width() * scale,
                               disc.height() * scale);
            painter.setPen(Qt::NoPen);
            painter.setBrush(themeColor(ColorToken::success));
            painter.drawEllipse(grown.intersected(disc.adjusted(-2, -2, 2, 2)));
            // The check mark grows only up to 12 px and never goes below 1 px. At scale 0.05, 12 ×
            // 0.05 truncates to 0, so the side becomes 1.
            const int side = std::max(1, int(12 * std::min(scale, 1.0)));
            const QPixmap check = Symbols::pixmap(u"checkmark", side, Qt::white, devicePixelRatioF());
            painter.drawPixmap(QPointF(disc.center().x() - side / 2.0, disc.center().y() - side / 2.0), check);
        }
    }

private:
    // The disc is created as a child of the card, so Qt destroys it with the card and this pointer
    // stays valid for every paint.
    const StepCard *m_card;
};

} // namespace

StepCard::StepCard(int number, const QString &title, QWidget *content, QWidget *parent)
    : CardFrame(16, false, parent)
    , m_number(number)
    , m_content(content)
{
    QVBoxLayout *column = contentLayout();
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_disc = new StepCardDisc(this, this);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::systemFont(14, QFont::DemiBold));
    header->addWidget(m_disc, 0, Qt::AlignVCenter);
    header->addWidget(m_title, 1, Qt::AlignVCenter);
    column->addLayout(header);
    if (m_content) {
        // The content is reparented so that the card owns it and deletes it along with itself.
        m_content->setParent(this);
        column->addWidget(m_content);
    }
    connect(&Theme::instance(), &Theme::changed, this, &StepCard::restyle);
    // Called once here so the title has the current theme's colour before any theme change
    // arrives.
    restyle();
}

QString StepCard::title() const
{
    return m_title->text();
}

void StepCard::setDone(bool done)
{
    // Repeating the same state returns early, so an animation that is already running is not
    // restarted.
    if (m_done == done)
        return;
    m_done = done;
    m_disc->setAccessibleName(done ? QStringLiteral("Étape terminée") : QString());
    // The property name must match the doneAmount Q_PROPERTY, because the spring writes through
    // setDoneAmount.
    animateWithSpring(this, "doneAmount", done ? 1.0 : 0.0, Spring::gentle);
}

void StepCard::setDoneAmount(qreal amount)
{
    // No clamp is applied here: an overshoot is kept and limited only when painting.
    m_doneAmount = amount;
    m_disc->update();
}

void StepCard::restyle()
{
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
    m_title->setPalette(palette);
    m_disc->update();
}

} // namespace vesko
