#include "ui/assistant/ThinkingTimeline.h"

#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A round marker: ticked for a finished step, the step's symbol on a brand wash for the current one.
class TimelineMarker : public QWidget {
public:
    TimelineMarker(QString symbol, bool done, qreal side, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_done(done)
    {
        setFixedSize(int(side), int(side));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor brand = themeColor(ColorToken::brand);
        painter.setBrush(m_done ? themeColor(ColorToken::success) : withOpacity(brand, 0.15));
        painter.drawEllipse(QRectF(rect()));
        const int side = 10;
        const QPixmap symbol = Symbols::pixmap(m_done ? u"checkmark"_s : m_symbol, side,
                                               m_done ? QColor(Qt::white) : brand, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), symbol);
    }

private:
    QString m_symbol;
    bool m_done;
};

} // namespace

ThinkingTimeline::ThinkingTimeline(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *spinner = new TimelineMarker(u"arrow.triangle.2.circlepath"_s, false, 30, this);
    layout->addWidget(spinner, 0, Qt::AlignTop);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(9);
    layout->addLayout(m_rows);
    layout->addStretch(1);
    setCurrent(AssistantStep::reading);
}

QString ThinkingTimeline::symbol(AssistantStep step)
{
    switch (step) {
    case AssistantStep::reading:
        return u"text.magnifyingglass"_s;
    case AssistantStep::dates:
        return u"calendar.badge.clock"_s;
    case AssistantStep::writing:
        return u"pencil.and.scribble"_s;
    case AssistantStep::checking:
        return u"checkmark.shield"_s;
    }
    return u"sparkles"_s;
}

int ThinkingTimeline::rowCount() const
{
    return m_rows->count();
}

void ThinkingTimeline::setCurrent(AssistantStep step)
{
    m_current = step;
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *child = row->takeAt(0)) {
                delete child->widget();
                delete child;
            }
        }
        delete item;
    }
    for (AssistantStep each : AssistantSteps::allCases()) {
        if (rawValue(each) > rawValue(step))
            break;
        const bool done = rawValue(each) < rawValue(step);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(new TimelineMarker(symbol(each), done, 22, this));
        auto *label = new QLabel(done ? vesko::title(each) : vesko::title(each) + u" …"_s, this);
        label->setFont(Theme::systemFont(13, done ? QFont::Normal : QFont::DemiBold));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, themeColor(done ? ColorToken::inkMuted : ColorToken::ink));
        label->setPalette(palette);
        row->addWidget(label);
        row->addStretch(1);
        m_rows->addLayout(row);
    }
}

} // namespace vesko
