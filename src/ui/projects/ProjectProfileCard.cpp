/*
 * Writes the profile form's edits into a project and lays out the dialog that hosts that form. The
 * card keeps only the project's identifier and looks the project up again on each edit or import,
 * doing nothing once it no longer resolves. The editor's edited signal drives write, which copies
 * changed values back; its imported signal comes after edited, so applyImport sets the kit's
 * colours and the tagline after the text fields are already written. The sheet places one card
 * between a header and a footer aligned on the card's face.
 */
#include "ui/projects/ProjectProfileCard.h"

#include "ai/BrandSuggestion.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "ui/designsystem/BrandKitImport.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

ProjectProfileEditor::Values valuesOf(const Project &project)
{
    // The audience starts absent and is filled only from a brand kit, so a project without a kit
    // gets an editor with no audience row.
    ProjectProfileEditor::Values values{project.summary(), project.offering(), project.market(), project.websiteURL(),
                                        std::nullopt};
    if (const BrandKit *kit = project.brandKit())
        values.audience = kit->audienceDescription();
    return values;
}

} // namespace

ProjectProfileCard::ProjectProfileCard(ModelContext &store, const Project &project,
                                       ProjectProfileEditor::ImportPanelFactory importPanel, QWidget *parent)
    : CardFrame(18, false, parent)
    , m_store(store)
    , m_project(project.persistentModelID())
{
    // The editor is built before the connections below, so the queued edited it emits for an empty
    // market still reaches write.
    m_editor = new ProjectProfileEditor(valuesOf(project));
    if (importPanel)
        m_editor->setImportPanelFactory(std::move(importPanel));
    contentLayout()->addWidget(m_editor);
    connect(m_editor, &ProjectProfileEditor::edited, this, &ProjectProfileCard::write);
    connect(m_editor, &ProjectProfileEditor::imported, this, [this](const BrandSuggestion &suggestion) {
        // The project is resolved at signal time, not captured at construction, so an import
        // finishing after the project is deleted changes nothing.
        if (Project *current = m_store.model<Project>(m_project))
            applyImport(*current, suggestion);
    });
}

void ProjectProfileCard::write()
{
    Project *project = m_store.model<Project>(m_project);
    if (!project)
        return;
    const ProjectProfileEditor::Values values = m_editor->values();
    // Each field is set only when it differs from the form, so an edit to one field leaves the
    // others' setters uncalled.
    if (project->summary() != values.summary)
        project->setSummary(values.summary);
    if (project->offering() != values.offering)
        project->setOffering(values.offering);
    if (project->market() != values.market)
        project->setMarket(values.market);
    if (project->websiteURL() != values.websiteURL)
        project->setWebsiteURL(values.websiteURL);
    // Requires both a kit and an audience value; with either missing the audience is left alone
    // even if the form has text.
    if (BrandKit *kit = project->brandKit(); kit && values.audience && kit->audienceDescription() != *values.audience)
        kit->setAudienceDescription(*values.audience);
}

void ProjectProfileCard::applyImport(Project &project, const BrandSuggestion &suggestion)
{
    if (BrandKit *kit = project.brandKit()) {
        applySuggestion(*kit, suggestion);
        // The project's own colour follows the kit's primary colour only when a kit exists to take
        // the suggestion.
        project.setColorHex(kit->primaryColorHex());
    }
    // A tagline the user already has is kept; the suggestion only fills an empty one.
    if (project.tagline().isEmpty())
        project.setTagline(suggestion.tagline);
}

ProjectProfileSheet::ProjectProfileSheet(ModelContext &store, const Project &project,
                                         ProjectProfileEditor::ImportPanelFactory importPanel, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(u"Fiche projet"_s);
    setFixedSize(620, 640);
    // The card's face, the header and the footer line up 24 from the edges: the card's shadow takes the last 10.
    const int side = 24 - CardFrame::shadowMargin;
    // Header and footer are pushed in by the shadow margin so their content starts where the
    // card's visible face does, not at its shadow.
    const QMargins beside(CardFrame::shadowMargin, 0, CardFrame::shadowMargin, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(side, 24, side, 24);
    layout->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(beside);
    header->setSpacing(12);
    header->addWidget(new ProjectBadge(store, project, 40, 10));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new SectionLabel(u"Fiche projet"_s));
    auto *name = new QLabel(project.name());
    name->setFont(Theme::systemFont(22, QFont::Bold));
    titles->addWidget(name);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither scroll bar shows; the resizable scroll area lets the card take the viewport's width.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_card = new ProjectProfileCard(store, project, std::move(importPanel));
    scroll->setWidget(m_card);
    layout->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(beside);
    footer->addStretch();
    auto *done = new ThemedButton(u"Terminé"_s, ButtonKind::primary);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    layout->addLayout(footer);

    QPalette sheet = palette();
    sheet.setColor(QPalette::Window, themeColor(ColorToken::surface));
    setPalette(sheet);
    setAutoFillBackground(true);
    // The scroll viewport gets the same surface palette as the dialog, so the area around the card
    // does not show a different background.
    scroll->viewport()->setPalette(sheet);
}

} // namespace vesko
