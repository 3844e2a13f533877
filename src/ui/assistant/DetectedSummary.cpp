/*
 * Shows under the prompt either a hint or the line "Respecté à la lettre" with one removable chip
 * per detected entity. setEntities matches old chips to new entities by key and occurrence, so a
 * chip survives edits in place. Unmatched chips spring away and new ones spring in. Removing a
 * chip reports its entity through the callback given to the constructor, and the caller is
 * expected to call setEntities again.
 */
#include "ui/assistant/DetectedSummary.h"

#include "ui/assistant/PromptEntityChip.h"
#include "ui/common/FlowLayout.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Used both for chips entering and for chips leaving.
const MotionStart kChipAway{0, 0, 0.6};

// A chip stands for the nth entity of its key (two "demain" are two chips).
QString chipIdentity(const PromptEntity &entity, QHash<QString, int> &seen)
{
    const QString key = entity.key();
    return key + u'#' + QString::number(seen[key]++);
}

} // namespace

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
    // The title stays beside the first line of chips when they wrap.
    line->addWidget(scope, 0, Qt::AlignTop);
    auto *title = new QLabel(u"Respecté à la lettre :"_s, m_line);
    title->setFont(Theme::systemFont(10, QFont::DemiBold));
    title->setObjectName(u"summaryTitle"_s);
    line->addWidget(title, 0, Qt::AlignTop);
    m_strip = new QWidget(m_line);
    m_chips = new FlowLayout(6, m_strip);
    m_chips->setContentsMargins(0, 2, 0, 2);
    line->addWidget(m_strip, 1);
    layout->addWidget(m_line, 1);
    layout->addStretch(0);

    // Reapplied on every theme change, since colours and the scope pixmap come from the current
    // theme.
    const auto applyTheme = [this, scope, title] {
        QPalette palette = m_hint->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        m_hint->setPalette(palette);
        title->setPalette(palette);
        scope->setPixmap(Symbols::pixmap(u"scope", 11, themeColor(ColorToken::brand), devicePixelRatioF()));
        // Level with the chips' labels.
        const int lead = std::max(0, (PromptEntityChip::compactHeight() + 4 - title->sizeHint().height()) / 2);
        scope->setContentsMargins(0, lead + 1, 0, 0);
        title->setContentsMargins(0, lead, 0, 0);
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

// The leaving animation runs relative to the strip; hiding at once takes the chip out of the flow
// layout's size.
void DetectedSummary::removeChip(PromptEntityChip *chip)
{
    leaveWithSpring(chip, kChipAway, Spring::app, m_strip);
    chip->hide();
    // Later: this usually runs from inside the chip's own click.
    chip->deleteLater();
}

void DetectedSummary::setEntities(const QList<PromptEntity> &entities, const QList<PromptBadgeProject> &projects)
{
    // Repeated input is skipped only while chips exist, so empty input still refreshes the hint.
    if (entities == m_entities && projects == m_projects && !chips().isEmpty())
        return;
    // Chips are built with the project list, so a change of projects rebuilds every chip instead
    // of reusing it.
    const bool projectsChanged = projects != m_projects;
    m_entities = entities;
    m_projects = projects;

    QHash<QString, PromptEntityChip *> existing;
    {
        QHash<QString, int> seen;
        for (PromptEntityChip *chip : chips())
            existing.insert(chipIdentity(chip->entity(), seen), chip);
    }
    // takeAt only removes layout items; the chip widgets survive and are added again below.
    while (QLayoutItem *item = m_chips->takeAt(0))
        delete item;

    QList<PromptEntityChip *> entering;
    QHash<QString, int> seen;
    for (const PromptEntity &entity : entities) {
        PromptEntityChip *chip = projectsChanged ? nullptr : existing.take(chipIdentity(entity, seen));
        if (chip) {
            chip->setEntity(entity);
        } else {
            chip = new PromptEntityChip(
                entity, projects, true, false, [] {}, m_strip);
            // Reports the chip's current entity, which setEntity may have replaced since the chip
            // was made.
            chip->setOnRemove([this, chip] { m_onRemove(chip->entity()); });
            entering << chip;
        }
        m_chips->addWidget(chip);
    }
    // Chips left unmatched belong to entities that are gone.
    for (PromptEntityChip *chip : std::as_const(existing))
        removeChip(chip);

    // The hint animates in only when it was hidden before, not on each empty update.
    const bool hintComes = entities.isEmpty() && m_hint->isHidden();
    m_hint->setVisible(entities.isEmpty());
    m_line->setVisible(!entities.isEmpty());
    if (hintComes)
        enterWithSpring(m_hint, MotionStart{0}, Spring::app);
    for (PromptEntityChip *chip : std::as_const(entering)) {
        chip->show();
        enterWithSpring(chip, kChipAway, Spring::app);
    }
}

} // namespace vesko
