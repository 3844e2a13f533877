#pragma once
// The profile form of an existing project, drawn as a card: every edit goes straight into the project (the
// audience into its brand kit) and the automatic save keeps it; a website import also sets the kit's colours and
// the project's colour and, when empty, its tagline. The card keeps the project's identifier and writes nothing
// once the project is gone. `ProjectProfileSheet` shows the card of one project with its badge and "Terminé".
#include "model/store/PersistentIdentifier.h"
#include "ui/projects/ProjectProfileEditor.h"
#include "ui/theme/CardFrame.h"

#include <QDialog>

namespace vesko {

class ModelContext;
class Project;

class ProjectProfileCard : public CardFrame {
    Q_OBJECT
public:
    // `importPanel` offers "Remplir depuis mon site"; none: no import.
    ProjectProfileCard(ModelContext &store, const Project &project,
                       ProjectProfileEditor::ImportPanelFactory importPanel = {}, QWidget *parent = nullptr);

    ProjectProfileEditor *editor() const { return m_editor; }
    // The card's part of an import, after the editor's.
    static void applyImport(Project &project, const BrandSuggestion &suggestion);

private:
    void write();

    ModelContext &m_store;
    PersistentIdentifier m_project;
    ProjectProfileEditor *m_editor;
};

class ProjectProfileSheet : public QDialog {
    Q_OBJECT
public:
    ProjectProfileSheet(ModelContext &store, const Project &project,
                        ProjectProfileEditor::ImportPanelFactory importPanel = {}, QWidget *parent = nullptr);
    ProjectProfileCard *card() const { return m_card; }

private:
    ProjectProfileCard *m_card;
};

} // namespace vesko
