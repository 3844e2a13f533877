/*
 * Fills the project's overview tab: the profile card, a grid of four stat cards, and a
 * design-system strip with the brand kit's four colours, its tone of voice and its hashtags.
 * ProjectCounters::of derives the stat values from the project's accounts and posts. refresh
 * recomputes them and repaints the strip on every store change, whatever that change touched. The
 * strip and its section label stay hidden while the project has no brand kit.
 */
#include "ui/projects/ProjectOverviewView.h"

#include "model/BrandKit.h"
#include "model/Color.h"
#include "model/Post.h"
#include "model/Project.h"
#include "model/store/ChangeSet.h"
#include "model/store/ModelContext.h"
#include "ui/projects/ProjectProfileCard.h"
#include "ui/projects/ProjectTabColumn.h"
#include "ui/projects/StatCard.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/CardGridLayout.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr int kStatMinimumWidth = 190;
constexpr int kStatGap = 14;

} // namespace

// Every published post counts, proposals included, while scheduled and draft counts skip
// proposals; a published proposal plus a scheduled proposal gives published 1 and scheduled 0.
ProjectCounters ProjectCounters::of(const Project &project)
{
    ProjectCounters counters;
    counters.accounts = int(project.accounts().size());
    for (const Post *post : project.posts()) {
        const PostStatus status = post->status();
        if (status == PostStatus::published)
            ++counters.published;
        if (post->isProposal())
            continue;
        if (status == PostStatus::scheduled)
            ++counters.scheduled;
        else if (status == PostStatus::draft)
            ++counters.drafts;
    }
    return counters;
}

// Prefixes each tag with "#" and joins them with single spaces, so {"a", "b"} gives "#a #b"; an
// empty list gives "Aucun hashtag".
QString ProjectCounters::hashtagLine(const QStringList &hashtags)
{
    if (hashtags.isEmpty())
        return u"Aucun hashtag"_s;
    QStringList tagged;
    for (const QString &tag : hashtags)
        tagged.append(u'#' + tag);
    return tagged.join(u' ');
}

ProjectOverviewView::ProjectOverviewView(ModelContext &context, PersistentIdentifier project,
                                         ProjectProfileEditor::ImportPanelFactory importPanel, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_project(std::move(project))
{
    QVBoxLayout *column = projectTabColumn(this, u"Fiche projet"_s, 18);
    QWidget *content = column->parentWidget();
    // The profile card is added only if the project is found at construction; otherwise the tab
    // has no profile card.
    if (const Project *p = m_context.model<Project>(m_project)) {
        m_profile = new ProjectProfileCard(m_context, *p, std::move(importPanel), content);
        column->addWidget(m_profile);
    }
    auto *overview = new SectionLabel(u"Aperçu"_s, std::nullopt, content);
    overview->alignWithCards();
    column->addWidget(overview);
    // As many cards side by side as fit at 190 pixels or more each, up to four; their faces stand 14 apart and line
    // up with the section rules.
    m_grid = new CardGridLayout(kStatMinimumWidth, kStatGap);
    m_grid->setMaximumColumns(4);
    m_grid->setContentsMargins(CardFrame::shadowMargin, 0, CardFrame::shadowMargin, 0);
    column->addLayout(m_grid);
    // The order matters: refresh sets values by index 0 to 3 as accounts, scheduled, drafts and
    // published.
    m_cards = {new StatCard(u"Comptes connectés"_s, u"person.2.fill"_s, content),
               new StatCard(u"Planifiées"_s, u"clock.fill"_s, content),
               new StatCard(u"Brouillons"_s, u"pencil"_s, content),
               new StatCard(u"Publiées"_s, u"checkmark.seal.fill"_s, content)};
    for (StatCard *card : std::as_const(m_cards))
        m_grid->addWidget(card);

    column->addSpacing(8);
    m_kitLabel = new SectionLabel(u"Design system"_s, std::nullopt, content);
    m_kitLabel->alignWithCards();
    column->addWidget(m_kitLabel);
    auto *strip = new CardFrame(14, false, content);
    m_kitStrip = strip;
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Four swatch labels, matching the four kit colours that refresh paints in order: primary,
    // secondary, accent and background.
    for (int i = 0; i < 4; ++i) {
        auto *swatch = new QLabel(strip);
        swatch->setFixedSize(44, 44);
        row->addWidget(swatch);
        m_swatches.append(swatch);
    }
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(6, 0, 0, 0);
    texts->setSpacing(3);
    m_tone = new QLabel(strip);
    m_tone->setTextFormat(Qt::PlainText);
    m_tone->setWordWrap(true);
    m_tone->setFont(Theme::systemFont(12, QFont::Medium));
    texts->addWidget(m_tone);
    m_hashtags = new QLabel(strip);
    m_hashtags->setTextFormat(Qt::PlainText);
    m_hashtags->setFont(Theme::systemFont(11));
    QPalette muted = m_hashtags->palette();
    muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
    m_hashtags->setPalette(muted);
    texts->addWidget(m_hashtags);
    row->addLayout(texts, 1);
    strip->contentLayout()->addLayout(row);
    column->addWidget(strip);
    column->addStretch(1);

    // Every store change refreshes the view, whichever entities it touched.
    connect(&m_context, &ModelContext::didChange, this, [this](const ChangeSet &) { refresh(); });
    refresh();
}

bool ProjectOverviewView::showsDesignSystem() const
{
    return !m_kitStrip->isHidden();
}

void ProjectOverviewView::refresh()
{
    const Project *project = m_context.model<Project>(m_project);
    // If the project no longer exists, the last values stay on screen.
    if (!project)
        return;
    m_shown = ProjectCounters::of(*project);
    m_cards[0]->setValue(m_shown.accounts);
    m_cards[1]->setValue(m_shown.scheduled);
    m_cards[2]->setValue(m_shown.drafts);
    m_cards[3]->setValue(m_shown.published);

    const BrandKit *kit = project->brandKit();
    // The pointer converts to bool, so the label and the strip are hidden exactly when there is no
    // kit.
    m_kitLabel->setVisible(kit);
    m_kitStrip->setVisible(kit);
    if (!kit)
        return;
    const QStringList colors{kit->primaryColorHex(), kit->secondaryColorHex(), kit->accentColorHex(),
                             kit->backgroundColorHex()};
    for (int i = 0; i < 4; ++i) {
        // The tile is allocated in device pixels and tagged with the ratio so it stays sharp at 44
        // logical pixels on high-density screens; the half-pixel inset puts the one-pixel border
        // on pixel centres.
        QPixmap tile(44 * devicePixelRatioF(), 44 * devicePixelRatioF());
        tile.setDevicePixelRatio(devicePixelRatioF());
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        painter.setBrush(Color::fromHex(colors[i]));
        painter.drawRoundedRect(QRectF(0.5, 0.5, 43, 43), 8, 8);
        painter.end();
        static_cast<QLabel *>(m_swatches[i])->setPixmap(tile);
    }
    m_tone->setText(kit->toneOfVoice());
    const QString line = ProjectCounters::hashtagLine(kit->hashtags());
    // The line is elided to the view's width minus 340, never below 120 pixels: a width of 400
    // gives 120 and a width of 800 gives 460. The tooltip keeps the full line.
    m_hashtags->setText(
        QFontMetrics(m_hashtags->font()).elidedText(line, Qt::ElideRight, std::max(120, width() - 340)));
    m_hashtags->setToolTip(line);
}

} // namespace vesko
