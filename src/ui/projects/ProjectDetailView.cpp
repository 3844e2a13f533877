/*
 * Builds one project's page: a header with the badge, in-place name and tagline fields, the
 * network link button and a tab bar, above a stacked widget holding the tab pages. Every keystroke
 * in the two fields is written straight to the Project, and name edits also emit titleChanged. A
 * store change touching this project copies the model's text back into a field only where it
 * differs. makePage creates each tab page on its first selection and m_built keeps it, keyed by
 * the tab's integer value, so later selections reuse the same page.
 */
#include "ui/projects/ProjectDetailView.h"

#include "model/Project.h"
#include "model/store/ChangeSet.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/networks/LinkNetworkButton.h"
#include "ui/projects/ProjectAccountsView.h"
#include "ui/projects/ProjectOverviewView.h"
#include "ui/projects/ProjectTabBar.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

// These labels also serve as tab identifiers, because tabFromLabel inverts this mapping by
// comparing text; two tabs must never share a label.
QString ProjectDetailView::label(Tab tab)
{
    switch (tab) {
    case Tab::overview:
        return u"Vue d'ensemble"_s;
    case Tab::brand:
        return u"Design system"_s;
    case Tab::accounts:
        return u"Comptes"_s;
    case Tab::posts:
        return u"Publications"_s;
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

// Returns nullopt for any text that is not exactly one of the four labels; "comptes" in lower
// case, for example, matches nothing.
std::optional<ProjectDetailView::Tab> ProjectDetailView::tabFromLabel(const QString &text)
{
    for (Tab tab : {Tab::overview, Tab::brand, Tab::accounts, Tab::posts}) {
        if (label(tab) == text)
            return tab;
    }
    return std::nullopt;
}

ProjectDetailView::ProjectDetailView(ProjectPageServices services, PersistentIdentifier project, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_project(std::move(project))
{
    ModelContext &context = m_services.connect.context;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 24, 24, 24);
    headerColumn->setSpacing(18);
    auto *identity = new QHBoxLayout;
    identity->setSpacing(14);
    // The badge is added only if the project exists when the page is built; it is never added
    // afterwards.
    if (const Project *p = context.model<Project>(m_project))
        identity->addWidget(new ProjectBadge(context, *p, 56, 14, header));
    auto *fields = new QVBoxLayout;
    fields->setSpacing(3);
    m_name = new QLineEdit(header);
    m_name->setFrame(false);
    m_name->setPlaceholderText(u"Nom du projet"_s);
    m_name->setFont(Theme::systemFont(26, QFont::Bold));
    m_name->setAccessibleName(u"Nom du projet"_s);
    fields->addWidget(m_name);
    m_tagline = new QLineEdit(header);
    m_tagline->setFrame(false);
    m_tagline->setPlaceholderText(u"Une phrase qui résume le produit"_s);
    m_tagline->setFont(Theme::font(FontToken::appBody));
    m_tagline->setAccessibleName(u"Accroche"_s);
    fields->addWidget(m_tagline);
    identity->addLayout(fields, 1);
    m_link = new LinkNetworkButton(m_services.connect, m_project, false, header);
    identity->addWidget(m_link, 0, Qt::AlignVCenter);
    headerColumn->addLayout(identity);
    QStringList labels;
    // The tab bar lists the labels in enum order, so the index it reports converts straight back
    // with Tab(index).
    for (Tab tab : {Tab::overview, Tab::brand, Tab::accounts, Tab::posts})
        labels.append(label(tab));
    m_tabBar = new ProjectTabBar(
        labels, [this](int index) { selectTab(Tab(index)); }, header);
    headerColumn->addWidget(m_tabBar, 0, Qt::AlignLeft);
    column->addWidget(header);

    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    // textEdited fires only for user edits, not for setText, so copying the model's text back in
    // refreshFromModel does not write to the model again.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (Project *p = m_services.connect.context.model<Project>(m_project))
            p->setName(text);
        Q_EMIT titleChanged(text);
    });
    connect(m_tagline, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (Project *p = m_services.connect.context.model<Project>(m_project))
            p->setTagline(text);
    });
    // Only changes whose changed fields include this project's identifier refresh the header.
    connect(&context, &ModelContext::didChange, this, [this](const ChangeSet &changes) {
        if (changes.changedFields.contains(m_project))
            refreshFromModel();
    });
    refreshFromModel();
    // m_tab already holds overview at this point, so this first selection counts as a change only
    // because no page is current yet.
    selectTab(Tab::overview);
}

void ProjectDetailView::refreshFromModel()
{
    const Project *p = m_services.connect.context.model<Project>(m_project);
    if (!p)
        return;
    // Typing stays where it is: a field only takes the model's text when it differs (another view changed it).
    if (m_name->text() != p->name())
        m_name->setText(p->name());
    if (m_tagline->text() != p->tagline())
        m_tagline->setText(p->tagline());
    // Borderless fields on the page's background: the text looks like a title until it is edited.
    QPalette name = m_name->palette();
    name.setColor(QPalette::Base, Qt::transparent);
    name.setColor(QPalette::Text, themeColor(ColorToken::ink));
    m_name->setPalette(name);
    QPalette muted = m_tagline->palette();
    muted.setColor(QPalette::Base, Qt::transparent);
    muted.setColor(QPalette::Text, themeColor(ColorToken::inkMuted));
    m_tagline->setPalette(muted);
}

void ProjectDetailView::selectTab(Tab tab)
{
    // A selection counts as a change when the tab differs from the last one or when no page has
    // been shown yet, as on the constructor's first call.
    const bool changed = tab != m_tab || !m_pages->currentWidget();
    m_tab = tab;
    m_tabBar->setSelected(int(tab));
    QWidget *page = m_built.value(int(tab));
    // Each page is built once and added to the stack, which then owns it.
    if (!page) {
        page = makePage(tab);
        m_built.insert(int(tab), page);
        m_pages->addWidget(page);
    }
    m_pages->setCurrentWidget(page);
    // The page that comes fades in; selecting the shown tab again changes nothing.
    if (changed)
        enterWithSpring(page, MotionStart{0}, Spring::app);
}

QWidget *ProjectDetailView::tabPage(Tab tab) const
{
    return m_built.value(int(tab));
}

QWidget *ProjectDetailView::makePage(Tab tab)
{
    switch (tab) {
    case Tab::overview:
        return new ProjectOverviewView(m_services.connect.context, m_project, m_services.importPanel, this);
    case Tab::brand:
        // With no brand editor factory, or one that returns null, the brand tab falls through to
        // the title placeholder below.
        if (m_services.brandEditor) {
            if (QWidget *editor = m_services.brandEditor(m_project))
                return editor;
        }
        break;
    case Tab::accounts:
        return new ProjectAccountsView(m_services.connect, m_project, this);
    case Tab::posts:
        return new ProjectPostsView(ProjectPostsServices{m_services.connect.context, m_services.scheduler,
                                                         m_services.usageEvents, m_services.openPost},
                                    m_project, this);
    }
    // Fallback page that shows the tab's label centred in large bold type.
    auto *placeholder = new QLabel(label(tab), this);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setFont(Theme::systemFont(22, QFont::Bold));
    return placeholder;
}

} // namespace vesko
