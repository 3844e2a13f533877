#include "ui/assistant/EmptyAssistantState.h"

#include "assistant/AssistantMessage.h"
#include "assistant/AssistantStore.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/assistant/NewsDigestView.h"
#include "ui/assistant/PromptEntityChip.h"
#include "ui/designsystem/ProjectLogo.h"
#include "ui/theme/AppMark.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

PromptBadgeProject emptyStateBadge(const Project &project)
{
    return {project.cloudID(), project.name(), project.colorHex(), projectLogoImage(project)};
}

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

// One idea of the day: its symbol, its title, the project's tile and its request.
class IdeaCard : public QAbstractButton {
public:
    IdeaCard(AssistantIdea idea, std::optional<PromptBadgeProject> project, QWidget *parent)
        : QAbstractButton(parent)
        , m_idea(std::move(idea))
        , m_project(std::move(project))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(m_idea.title);
        setMinimumHeight(64 + 28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(300, 64 + 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hovering = underMouse();
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(
            QPen(hovering ? withOpacity(themeColor(ColorToken::brand), 0.4) : themeColor(ColorToken::line), 1));
        painter.setBrush(themeColor(ColorToken::surfaceRaised));
        painter.drawRoundedRect(card, 18, 18);
        const QRectF icon(14, 14, 32, 32);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::brandSoft));
        painter.drawRoundedRect(icon, 8, 8);
        const QString symbol = Symbols::isKnown(m_idea.symbol) ? m_idea.symbol : u"sparkles"_s;
        painter.drawPixmap(QPointF(icon.center().x() - 8, icon.center().y() - 8),
                           Symbols::pixmap(symbol, 16, themeColor(ColorToken::brand), devicePixelRatioF()));
        const qreal left = icon.right() + 12;
        qreal right = width() - 14;
        if (m_project) {
            paintProjectTile(painter, QRectF(right - 16, 16, 16, 16), *m_project, 4);
            right -= 22;
        }
        painter.setFont(Theme::systemFont(13, QFont::DemiBold));
        painter.setPen(themeColor(ColorToken::ink));
        painter.drawText(QRectF(left, 14, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(m_idea.title, Qt::ElideRight, int(right - left)));
        painter.setFont(Theme::systemFont(11));
        painter.setPen(themeColor(ColorToken::inkMuted));
        painter.drawText(QRectF(left, 35, width() - 14 - left, height() - 35 - 12),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_idea.prompt);
    }

private:
    AssistantIdea m_idea;
    std::optional<PromptBadgeProject> m_project;
};

} // namespace

EmptyAssistantState::EmptyAssistantState(ModelContext &context, AssistantStore &store, Callbacks callbacks,
                                         QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_store(store)
    , m_callbacks(std::move(callbacks))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 24, 0, 0);
    layout->setSpacing(24);

    auto *hero = new QVBoxLayout;
    hero->setSpacing(12);
    auto *mark = new AppMark(64, this);
    hero->addWidget(mark, 0, Qt::AlignHCenter);
    auto *title = emptyStateLabel(u"Qu'est-ce qu'on publie ?"_s, Theme::systemFont(30, QFont::Bold), ColorToken::ink,
                                  this);
    title->setAlignment(Qt::AlignHCenter);
    hero->addWidget(title);
    auto *line = emptyStateLabel(u"Décris ce que tu veux, cite tes projets : je crée les brouillons, tu valides."_s,
                                 Theme::font(FontToken::appLead), ColorToken::inkMuted, this);
    line->setAlignment(Qt::AlignHCenter);
    hero->addWidget(line);
    layout->addLayout(hero);

    m_news = new QWidget(this);
    auto *news = new QHBoxLayout(m_news);
    news->setContentsMargins(12, 7, 12, 7);
    m_newsText = emptyStateLabel(QString(), Theme::systemFont(12, QFont::Medium), ColorToken::ink, m_news);
    m_newsText->setWordWrap(false);
    news->addWidget(m_newsText);
    m_news->setCursor(Qt::PointingHandCursor);
    m_news->installEventFilter(this);
    layout->addWidget(m_news, 0, Qt::AlignHCenter);

    m_profile = new CardFrame(14, false, this);
    auto *profile = new QHBoxLayout;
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
    connect(complete, &QAbstractButton::clicked, this, [this] {
        if (m_profileProject && m_callbacks.onCompleteProfile)
            m_callbacks.onCompleteProfile(*m_profileProject);
    });
    profile->addWidget(complete);
    static_cast<CardFrame *>(m_profile)->contentLayout()->addLayout(profile);
    layout->addWidget(m_profile);

    auto *ideasHeader = new QHBoxLayout;
    m_ideasTitle = emptyStateLabel(QString(), Theme::font(FontToken::appKicker), ColorToken::inkMuted, this);
    ideasHeader->addWidget(m_ideasTitle);
    ideasHeader->addStretch(1);
    m_refresh = new ThemedButton(u"Autres idées"_s, ButtonKind::ghost, true, this);
    m_refresh->setIcon(Symbols::icon(u"arrow.triangle.2.circlepath", themeColor(ColorToken::ink)));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onRefresh)
            m_callbacks.onRefresh();
    });
    ideasHeader->addWidget(m_refresh);
    layout->addLayout(ideasHeader);
    m_grid = new QGridLayout;
    m_grid->setSpacing(12);
    layout->addLayout(m_grid);
    layout->addStretch(1);

    connect(&store, &AssistantStore::ideasChanged, this, &EmptyAssistantState::refresh);
    connect(&store, &AssistantStore::isLoadingIdeasChanged, this, &EmptyAssistantState::refresh);
    connect(&store, &AssistantStore::researchingProjectsChanged, this, &EmptyAssistantState::refresh);
    connect(&store, &AssistantStore::newsDigestsChanged, this, &EmptyAssistantState::refresh);
    connect(&context, &ModelContext::didChange, this, [this](const ChangeSet &changes) {
        if (changes.touches(u"Project"_s))
            refresh();
    });
    refresh();
}

QList<Project *> EmptyAssistantState::projects() const
{
    return m_context.fetch<Project>({},
                                    [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
}

QList<Project *> EmptyAssistantState::projectsNeedingProfile(const QList<Project *> &projects)
{
    QList<Project *> out;
    for (Project *project : projects) {
        if (project->summary().trimmed().size() < 20)
            out.append(project);
    }
    return out;
}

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

void EmptyAssistantState::refresh()
{
    const QList<Project *> all = projects();

    // News: shown while researching or once a digest exists; off when the daily news is off.
    int digests = 0;
    for (Project *project : all)
        digests += m_store.newsDigest(*project) ? 1 : 0;
    const bool researching = !m_store.researchingProjects().isEmpty();
    m_news->setVisible(m_store.isNewsEnabled() && (researching || digests > 0));
    m_newsText->setText(researching ? u"Veille du jour : l'IA lit l'actualité de ton secteur…"_s
                                    : u"Veille du jour prête pour "_s + QString::number(digests) + u" projet(s)"_s);
    m_news->setEnabled(!researching);

    const QList<Project *> thin = projectsNeedingProfile(all);
    m_profile->setVisible(!thin.isEmpty());
    m_profileProject.reset();
    if (!thin.isEmpty()) {
        m_profileProject = thin.first()->persistentModelID();
        m_profileTitle->setText(u"Présente "_s + thin.first()->name() + u" à l'assistant"_s);
    }

    const bool loading = m_store.isLoadingIdeas();
    m_ideasTitle->setText(loading ? u"L'IA PRÉPARE DES IDÉES POUR AUJOURD'HUI…"_s : u"IDÉES DU JOUR"_s);
    m_refresh->setEnabled(!loading);
    for (QAbstractButton *card : std::as_const(m_ideaButtons)) {
        card->hide();
        card->deleteLater();
    }
    m_ideaButtons.clear();
    const QList<AssistantIdea> ideas = m_store.ideas();
    for (qsizetype i = 0; i < ideas.size(); ++i) {
        const AssistantIdea &idea = ideas[i];
        Project *project = ideaProject(idea, all);
        std::optional<PromptBadgeProject> badge;
        std::optional<PersistentIdentifier> projectID;
        if (project) {
            badge = emptyStateBadge(*project);
            projectID = project->persistentModelID();
        }
        auto *card = new IdeaCard(idea, badge, this);
        const QString prompt = idea.prompt;
        connect(card, &QAbstractButton::clicked, this, [this, prompt, projectID] {
            if (m_callbacks.onPick)
                m_callbacks.onPick(prompt, projectID);
        });
        m_grid->addWidget(card, int(i / 2), int(i % 2));
        m_ideaButtons.append(card);
    }
}

bool EmptyAssistantState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_news && event->type() == QEvent::MouseButtonRelease && m_news->isEnabled()) {
        auto *popup = new NewsDigestView(this);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        for (Project *project : projects()) {
            if (const std::optional<QString> digest = m_store.newsDigest(*project))
                popup->addDigest(project->name(), *digest);
        }
        popup->move(m_news->mapToGlobal(QPoint(0, m_news->height() + 6)));
        popup->show();
        return true;
    }
    if (watched == m_news && event->type() == QEvent::Paint) {
        QPainter painter(m_news);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(themeColor(ColorToken::brand), 0.25), 1));
        painter.setBrush(withOpacity(themeColor(ColorToken::brandSoft), 0.6));
        const QRectF shape = QRectF(m_news->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vesko
