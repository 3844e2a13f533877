#include "ui/common/SignOutNotice.h"

#include "ui/common/AccountSignOut.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QString kWarningSymbol = u"exclamationmark.triangle.fill"_s;

// A brand ring with a bright arc; its motion is the pulse the line gives it.
class SignOutBusyMark : public QWidget {
public:
    explicit SignOutBusyMark(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor brand = themeColor(ColorToken::brand);
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(QPen(withOpacity(brand, 0.25), 2));
        painter.drawEllipse(box);
        painter.setPen(QPen(brand, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(box, 90 * 16, -120 * 16);
    }
};

} // namespace

SignOutNotice::SignOutNotice(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_working = new QWidget(this);
    auto *row = new QHBoxLayout(m_working);
    // Lined up with the faces of the cards around it.
    row->setContentsMargins(CardFrame::shadowMargin + 4, 2, CardFrame::shadowMargin, 2);
    row->setSpacing(10);
    auto *mark = new SignOutBusyMark(m_working);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    m_workingLabel = new QLabel(workingText, m_working);
    m_workingLabel->setTextFormat(Qt::PlainText);
    m_workingLabel->setWordWrap(true);
    m_workingLabel->setFont(Theme::systemFont(13, QFont::Normal));
    const auto recolour = [this] {
        QPalette palette = m_workingLabel->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        m_workingLabel->setPalette(palette);
    };
    recolour();
    connect(&Theme::instance(), &Theme::changed, this, recolour);
    row->addWidget(m_workingLabel, 1);
    m_pulse = new MotionPulse(mark);
    m_pulse->setActive(true);
    column->addWidget(m_working);

    m_banner = new StatusBanner(QString(), kWarningSymbol, StatusBanner::Tint::orange, this);
    m_banner->alignWithCards();
    column->addWidget(m_banner);
    showParts(false, false);
}

bool SignOutNotice::isWorking() const
{
    return !m_working->isHidden();
}

void SignOutNotice::begin()
{
    showParts(true, false);
    bringIntoView(m_working);
}

void SignOutNotice::end(int failures, const QStringList &titles)
{
    const QString text = signOutWithdrawalFailureText(failures, titles);
    m_banner->show(text, kWarningSymbol, StatusBanner::Tint::orange);
    showParts(false, !text.isEmpty());
    if (!text.isEmpty())
        bringIntoView(m_banner);
}

void SignOutNotice::showParts(bool working, bool banner)
{
    m_working->setVisible(working);
    m_banner->setVisible(banner);
    setVisible(working || banner);
}

void bringIntoView(QWidget *widget)
{
    QScrollArea *area = nullptr;
    for (QWidget *up = widget ? widget->parentWidget() : nullptr; up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea *>(up);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(widget))
        return;
    // Shown this turn, the widget has no place yet: the layouts from the scroll area's content down give it one.
    QList<QLayout *> layouts;
    for (QWidget *level = widget; level && level != area->viewport(); level = level->parentWidget()) {
        if (level->layout())
            layouts.prepend(level->layout());
    }
    for (QLayout *layout : std::as_const(layouts))
        layout->activate();
    area->ensureWidgetVisible(widget, 0, 16);
}

} // namespace vesko
