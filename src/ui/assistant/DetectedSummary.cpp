#include "ui/assistant/DetectedSummary.h"

#include "ui/assistant/PromptEntityChip.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace vesko {

DetectedSummary::DetectedSummary(std::function<void(const PromptEntity &)> onRemove, QWidget *parent)
    : QWidget(parent)
    , m_onRemove(std::move(onRemove))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 0, 0);
    layout->setSpacing(6);

    m_hint = new QLabel(u"Projets, nombres, dates, heures et réseaux sont repérés et respectés à la lettre · ⇧↩ pour "
                        u"aller à la ligne"_s,
                        this);
    m_hint->setFont(Theme::systemFont(10));
    layout->addWidget(m_hint);

    m_line = new QWidget(this);
    auto *line = new QHBoxLayout(m_line);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto *scope = new QLabel(m_line);
    scope->setObjectName(u"scope"_s);
    line->addWidget(scope);
    auto *title = new QLabel(u"Respecté à la lettre :"_s, m_line);
    title->setFont(Theme::systemFont(10, QFont::DemiBold));
    title->setObjectName(u"summaryTitle"_s);
    line->addWidget(title);
    auto *scroll = new QScrollArea(m_line);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    auto *strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    m_chips = new QHBoxLayout(strip);
    m_chips->setContentsMargins(0, 2, 0, 2);
    m_chips->setSpacing(6);
    m_chips->addStretch(1);
    scroll->setWidget(strip);
    line->addWidget(scroll, 1);
    layout->addWidget(m_line, 1);
    layout->addStretch(0);

    const auto applyTheme = [this, scope, title] {
        QPalette palette = m_hint->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        m_hint->setPalette(palette);
        title->setPalette(palette);
        scope->setPixmap(Symbols::pixmap(u"scope", 11, themeColor(ColorToken::brand), devicePixelRatioF()));
    };
    applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, applyTheme);
    m_line->hide();
}

QList<PromptEntityChip *> DetectedSummary::chips() const
{
    QList<PromptEntityChip *> out;
    for (int i = 0; i < m_chips->count(); ++i) {
        if (auto *chip = qobject_cast<PromptEntityChip *>(m_chips->itemAt(i)->widget()))
            out.append(chip);
    }
    return out;
}

bool DetectedSummary::showsHint() const
{
    return !m_hint->isHidden();
}

void DetectedSummary::setEntities(const QList<PromptEntity> &entities, const QList<PromptBadgeProject> &projects)
{
    if (entities == m_entities && projects == m_projects && m_chips->count() > 1)
        return;
    m_entities = entities;
    m_projects = projects;
    // Chips go later: this usually runs from inside a chip's own click.
    for (PromptEntityChip *chip : chips()) {
        m_chips->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    for (qsizetype i = 0; i < entities.size(); ++i) {
        const PromptEntity entity = entities[i];
        auto *chip = new PromptEntityChip(
            entity, projects, true, false, [this, entity] { m_onRemove(entity); }, m_chips->parentWidget());
        m_chips->insertWidget(int(i), chip);
    }
    m_hint->setVisible(entities.isEmpty());
    m_line->setVisible(!entities.isEmpty());
}

} // namespace vesko
