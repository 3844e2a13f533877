/*
 * Stacks views in a column with no margins and no spacing, and inserts a 1 px rule widget before
 * each view after the first, so n views get n-1 rules.
 */
#include "ui/settings/Divided.h"

#include "ui/theme/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vesko {

namespace {

class DividedRule : public QWidget {
public:
    explicit DividedRule(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Repaints when the theme changes, since the fill colour is read from the theme at paint
        // time.
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), themeColor(ColorToken::line));
    }
};

} // namespace

Divided::Divided(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

Divided::Divided(const QList<QWidget *> &views, QWidget *parent)
    : Divided(parent)
{
    for (QWidget *view : views)
        addView(view);
}

void Divided::addView(QWidget *view)
{
    // The rule goes in before the new view, so no rule ever precedes the first view or follows the
    // last.
    if (!m_views.isEmpty()) {
        auto *rule = new DividedRule(this);
        m_rules.append(rule);
        m_layout->addWidget(rule);
    }
    view->setParent(this);
    m_views.append(view);
    m_layout->addWidget(view);
}

} // namespace vesko
