/*
 * Builds the screen of an empty conversation from top to bottom: a hero with the mark, the news
 * pill, a card inviting the user to complete one project's profile, and a two-column grid of idea
 * cards. The constructor connects four store signals, and any model change that touches projects,
 * to refresh(). refresh() fetches the projects by creation date and picks the profile card's
 * project. It then updates the ideas header and passes the same project list to refreshIdeas(),
 * which rebuilds the cards only when their identities change. The hero and the ideas section stay
 * held away from their places until the first showEvent springs them in.
 */
#include "ui/assistant/EmptyAssistantState.h"

#include "assistant/AssistantMessage.h"
#include "assistant/AssistantStore.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/assistant/IdeaCard.h"
#include "ui/assistant/NewsPill.h"
#include "ui/assistant/SpringValue.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/theme/AppMark.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/FloatingOrbs.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SoftShadow.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Every text of this screen goes through here: a wrapping plain-text label whose colour is set
// through the WindowText role of its own palette, with the colour resolved when the label is made.
QLabel *emptyStateLabel(const QString &text, QFont font, ColorToken color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, themeColor(color));
    label->setPalette(palette);
    return label;
}

// The slot of the welcome mark: the brand's glow under the mark, the orbs drifting behind it.
class EmptyStateMarkSlot : public QWidget {
public:
    // The fixed 220×120 slot holds the 64-pixel mark, centred by a layout without margins.
    explicit EmptyStateMarkSlot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(220, 120);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_mark = new AppMark(64, this);
        layout->addWidget(m_mark, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The mark's 64×64 face is rebuilt around the centre of the mark's geometry; 32 is half of
        // the 64 given to AppMark. The glow is drawn 4 pixels inside that face, in the brand
        // colour at 35% opacity.
        const QRectF face(QPointF(m_mark->geometry().center()) - QPointF(32, 32), QSizeF(64, 64));
        paintSoftShadow(painter, face.adjusted(4, 4, -4, -4), 16,
                        {withOpacity(themeColor(ColorToken::brand), 0.35), 24, {0, 10}});
    }

private:
    AppMark *m_mark;
};

// The refresh button's symbol turned by `degrees`.
QIcon emptyStateTurnedIcon(qreal degrees, qreal ratio)
{
    // The symbol is 16 logical pixels, so the centre (8, 8) makes the rotation turn it in place.
    // The copy keeps the symbol's size and device pixel ratio, so it stays sharp on high-density
    // screens.
    const QPixmap symbol = Symbols::pixmap(u"arrow.triangle.2.circlepath", 16, themeColor(ColorToken::ink), ratio);
    QPixmap turned(symbol.size());
    turned.setDevicePixelRatio(symbol.devicePixelRatio());
    turned.fill(Qt::transparent);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(8, 8);
    painter.translate(centre);
    painter.rotate(degrees);
    painter.translate(-centre);
    painter.drawPixmap(QPointF(0, 0), symbol);
    painter.end();
    return QIcon(turned);
}

// Entry starting points: the hero begins 12 pixels low and the ideas section 16 pixels low. Each
// idea card uses the same start both to be held and to enter, so it springs back from exactly
// where it waited.
const MotionStart kHeroAway{0, 12};
const MotionStart kIdeasAway{0, 16};
const MotionStart kIdeaCardAway{0, 0, 0.92};

} // namespace

EmptyAssistantState::EmptyAssistantState(ModelContext &context, AssistantStore &store, Callbacks callbacks,
                                         QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_store(store)
    , m_callbacks(std::move(callbacks))
{
    // The 24-pixel top margin and spacing separate the hero, news pill, profile card and ideas
    // section.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 24, 0, 0);
    layout->setSpacing(24);

    m_hero = new QWidget(this);
    auto *hero = new QVBoxLayout(m_hero);
    hero->setContentsMargins(0, 0, 0, 0);
    hero->setSpacing(12);
    auto *markSlot = new EmptyStateMarkSlot(m_hero);
    new FloatingOrbs(markSlot, m_hero);
    hero->addWidget(markSlot, 0, Qt::AlignHCenter);
    auto *title = emptyStateLabel(u"Qu'est-ce qu'on publie ?"_s, Theme::systemFont(30, QFont::Bold), ColorToken::ink,
                                  m_hero);
    title->setAlignment(Qt::AlignHCenter);
    hero->addWidget(title);
    auto *line = emptyStateLabel(u"Décris ce que tu veux, cite tes projets : je crée les brouillons, tu valides."_s,
                                 Theme::font(FontToken::appLead), ColorToken::inkMuted, m_hero);
    line->setAlignment(Qt::AlignHCenter);
    hero->addWidget(line);
    layout->addWidget(m_hero);

    m_news = new NewsPill(context, store, this);
    layout->addWidget(m_news, 0, Qt::AlignHCenter);

    m_profile = new CardFrame(14, false, this);
    // The row is kept in a member so refresh() can put the project badge at index 0, ahead of the
    // texts and the button.
    m_profileRow = new QHBoxLayout;
    auto *profile = m_profileRow;
    profile->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_profileTitle = emptyStateLabel(QString(), Theme::systemFont(13, QFont::DemiBold), ColorToken::ink, m_profile);
    texts->addWidget(m_profileTitle);
    texts->addWidget(emptyStateLabel(u"Décris ce que fait le projet : les idées et les textes seront bien plus "
                                     u"pertinents."_s,
                                     Theme::systemFont(11), ColorToken::inkMuted, m_profile));
    profile->addLayout(texts, 1);
    auto *complete = new ThemedButton(u"Compléter la fiche"_s, ButtonKind::primary, true, m_profile);
    // The project is read when the button is clicked, so the button follows whichever project the
    // latest refresh chose. Nothing happens when no project is chosen or no callback is set.
    connect(complete, &QAbstractButton::clicked, this, [this] {
        if (m_profileProject && m_callbacks.onCompleteProfile)
            m_callbacks.onCompleteProfile(*m_profileProject);
    });
    profile->addWidget(complete);
    // m_profile is stored as a plain QWidget, so it is cast back to reach the card's content
    // layout.
    static_cast<CardFrame *>(m_profile)->contentLayout()->addLayout(profile);
    layout->addWidget(m_profile);

    m_ideasSection = new QWidget(this);
    auto *ideas = new QVBoxLayout(m_ideasSection);
    ideas->setContentsMargins(0, 0, 0, 0);
    ideas->setSpacing(10);
    auto *ideasHeader = new QHBoxLayout;
    ideasHeader->setSpacing(6);
    m_sparkles = new QLabel(m_ideasSection);
    m_sparklesPulse = new MotionPulse(m_sparkles);
    ideasHeader->addWidget(m_sparkles);
    m_ideasTitle = emptyStateLabel(QString(), Theme::font(FontToken::appKicker), ColorToken::inkMuted, m_ideasSection);
    // The title takes the room beside the button, so the longer loading line wraps only where it must.
    ideasHeader->addWidget(m_ideasTitle, 1);
    m_refresh = new ThemedButton(u"Autres idées"_s, ButtonKind::ghost, true, m_ideasSection);
    m_spin = new SpringValue(0, m_refresh);
    // Each step of the spring redraws the icon at the current angle.
    m_spin->onChange([this](qreal degrees) { m_refresh->setIcon(emptyStateTurnedIcon(degrees, devicePixelRatioF())); });
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        // The new target adds 360 to the previous target, not to the current angle. Quick repeated
        // clicks therefore add up to whole turns: two clicks from 0 aim at 720, and the icon
        // always ends upright.
        m_spin->moveTo(m_spin->target() + 360, Spring::gentle);
        if (m_callbacks.onRefresh)
            m_callbacks.onRefresh();
    });
    ideasHeader->addWidget(m_refresh);
    ideas->addLayout(ideasHeader);
    m_grid = new QGridLayout;
    m_grid->setSpacing(12);
    ideas->addLayout(m_grid);
    layout->addWidget(m_ideasSection);
    layout->addStretch(1);

    // Both pixmaps depend on theme colours and the screen's pixel ratio, so they are rendered now
    // and again on each theme change. The refresh icon keeps its current spin angle.
    const auto applyTheme = [this] {
        m_sparkles->setPixmap(Symbols::pixmap(u"sparkles", 12, themeColor(ColorToken::brand), devicePixelRatioF()));
        m_refresh->setIcon(emptyStateTurnedIcon(m_spin->value(), devicePixelRatioF()));
    };
    applyTheme();
    connect(&Theme::instance(), &Theme::changed, this, applyTheme);
    // Until the first showing, the hero and the ideas wait below their places, transparent.
    holdAtStart(m_hero, kHeroAway);
    holdAtStart(m_ideasSection, kIdeasAway);

    // Any change to the ideas, the loading flag, researched projects or news digests rebuilds the
    // whole state. For model changes, only those that touch projects do.
    connect(&store, &AssistantStore::ideasChanged, this, &EmptyAssistantState::refresh);
    connect(&store, &AssistantStore::isLoadingIdeasChanged, this, &EmptyAssistantState::refresh);
    connect(&store, &AssistantStore::researchingProjectsChanged, this, &EmptyAssistantState::refresh);
    connect(&store, &AssistantStore::newsDigestsChanged, this, &EmptyAssistantState::refresh);
    connect(&context, &ModelContext::didChange, this, [this](const ChangeSet &changes) {
        if (changes.touches(u"Project"_s))
            refresh();
    });
    // The first fill happens while the widget is still hidden, so cards are created without the
    // cascade.
    refresh();
}

// No filter; the projects are sorted by ascending creation date, so "first" in refresh() means the
// oldest project.
QList<Project *> EmptyAssistantState::projects() const
{
    return m_context.fetch<Project>({},
                                    [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
}

// For example, a summary of "  Un café  " trims to 7 characters and needs a profile; a summary of
// 20 or more characters after trimming does not.
QList<Project *> EmptyAssistantState::projectsNeedingProfile(const QList<Project *> &projects)
{
    QList<Project *> out;
    for (Project *project : projects) {
        if (project->summary().trimmed().size() < 20)
            out.append(project);
    }
    return out;
}

// Both names are compared through projectNameKey. An idea whose key is empty returns at once, so
// it never matches a project whose key is also empty.
Project *EmptyAssistantState::ideaProject(const AssistantIdea &idea, const QList<Project *> &projects)
{
    const QString wanted = projectNameKey(idea.projectName);
    if (wanted.isEmpty())
        return nullptr;
    for (Project *project : projects) {
        if (projectNameKey(project->name()) == wanted)
            return project;
    }
    return nullptr;
}

// The project list is fetched once and shared by the profile card and the idea cards.
void EmptyAssistantState::refresh()
{
    const QList<Project *> all = projects();

    m_news->refresh();

    const QList<Project *> thin = projectsNeedingProfile(all);
    // The profile card slides in from the top edge while at least one project is thin, and slides
    // out otherwise.
    setVisibleWithMotion(m_profile, !thin.isEmpty(), MotionStart::fromEdge(Qt::TopEdge), Spring::gentle);
    // The previous choice is remembered so the badge is rebuilt only when the chosen project
    // changes. The title is set on every refresh, so a renamed project shows its new name even
    // when it stays chosen.
    const std::optional<PersistentIdentifier> before = m_profileProject;
    m_profileProject.reset();
    if (!thin.isEmpty()) {
        m_profileProject = thin.first()->persistentModelID();
        m_profileTitle->setText(u"Présente "_s + thin.first()->name() + u" à l'assistant"_s);
    }
    if (m_profileProject != before) {
        // On the first change the badge is still null, and deleting null does nothing.
        delete m_profileBadge;
        m_profileBadge = nullptr;
        if (!thin.isEmpty()) {
            m_profileBadge = new ProjectBadge(m_context, *thin.first(), 30, 8, m_profile);
            m_profileRow->insertWidget(0, m_profileBadge);
        }
    }

    const bool loading = m_store.isLoadingIdeas();
    // While ideas load, the header cross-fades to the loading line, the sparkles pulse, and
    // "Autres idées" is disabled so no second request can start.
    setTextWithCrossFade(m_ideasTitle, loading ? u"L'IA PRÉPARE DES IDÉES POUR AUJOURD'HUI…"_s : u"IDÉES DU JOUR"_s,
                         Spring::app);
    m_sparklesPulse->setActive(loading);
    m_refresh->setEnabled(!loading);
    refreshIdeas(all);
}

void EmptyAssistantState::refreshIdeas(const QList<Project *> &all)
{
    // The cards are not rebuilt when nothing visible would change.
    const QList<AssistantIdea> ideas = m_store.ideas();
    // The cards stay while the ideas do (same titles and requests, same projects).
    QStringList identities;
    for (const AssistantIdea &idea : ideas) {
        const Project *project = ideaProject(idea, all);
        // An identity is the title, the request, a unit separator, then the hash of the matched
        // project's identifier, or nothing when no project matches. For example, title "A",
        // request "B" and no project give "AB\x1f". The lists are compared in order, so reordered
        // ideas also rebuild the cards.
        identities << idea.title + idea.prompt + u'\x1f'
                          + (project ? QString::number(qHash(project->persistentModelID())) : QString());
    }
    // When only the loading flag toggles, the identities match and the existing cards stay without
    // flicker.
    if (identities == m_ideaIdentities)
        return;
    m_ideaIdentities = identities;
    // Each old card starts its exit, is hidden at once and is deleted when control returns to the
    // event loop.
    for (QAbstractButton *card : std::as_const(m_ideaButtons)) {
        leaveWithSpring(card, MotionStart{0}, Spring::gentle);
        card->hide();
        card->deleteLater();
    }
    m_ideaButtons.clear();
    for (qsizetype i = 0; i < ideas.size(); ++i) {
        const AssistantIdea &idea = ideas[i];
        Project *project = ideaProject(idea, all);
        // The click captures the project's identifier, not the Project pointer, so it does not
        // rely on that object outliving the card.
        std::optional<PersistentIdentifier> projectID;
        if (project)
            projectID = project->persistentModelID();
        auto *card = new IdeaCard(idea, m_context, project, m_ideasSection);
        const QString prompt = idea.prompt;
        connect(card, &QAbstractButton::clicked, this, [this, prompt, projectID] {
            if (m_callbacks.onPick)
                m_callbacks.onPick(prompt, projectID);
        });
        // The cards fill a two-column grid row by row: index 0 goes to (0,0), 1 to (0,1), 2 to
        // (1,0) and 3 to (1,1).
        m_grid->addWidget(card, int(i / 2), int(i % 2));
        m_ideaButtons.append(card);
        // A new set cascades in, one card after the other.
        if (isVisible()) {
            card->show();
            holdAtStart(card, kIdeaCardAway);
            QTimer::singleShot(int(60 * i), card, [card] { enterWithSpring(card, kIdeaCardAway, Spring::gentle); });
        }
    }
}

// Only the first showing plays the entry; later showings leave the hero and the ideas where they
// are. The 100 ms delay is tied to this widget.
void EmptyAssistantState::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    QTimer::singleShot(100, this, [this] {
        enterWithSpring(m_hero, kHeroAway, Spring::gentle);
        enterWithSpring(m_ideasSection, kIdeasAway, Spring::gentle);
    });
}

} // namespace vesko
