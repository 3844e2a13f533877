#pragma once
// The project page's first tab: the editable profile card, four counters (accounts, scheduled, drafts, published)
// and, when the project has a design system, its colours, tone of voice and hashtags. Follows the store.
#include "model/store/PersistentIdentifier.h"
#include "ui/projects/ProjectProfileEditor.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class BrandKit;
class CardGridLayout;
class ModelContext;
class Project;
class ProjectProfileCard;
class SectionLabel;
class StatCard;

// What the four counters show. Proposals count only among the published posts; publishing, partial and failed
// posts count nowhere.
struct ProjectCounters {
    int accounts = 0;
    int scheduled = 0;
    int drafts = 0;
    int published = 0;

    static ProjectCounters of(const Project &project);
    // "#a #b", or "Aucun hashtag".
    static QString hashtagLine(const QStringList &hashtags);
    friend bool operator==(const ProjectCounters &, const ProjectCounters &) = default;
};

class ProjectOverviewView : public QWidget {
    Q_OBJECT
public:
    // `importPanel`: the profile card's website import, none: no import.
    ProjectOverviewView(ModelContext &context, PersistentIdentifier project,
                        ProjectProfileEditor::ImportPanelFactory importPanel = {}, QWidget *parent = nullptr);

    ProjectProfileCard *profileCard() const { return m_profile; }

    ProjectCounters shownCounters() const { return m_shown; }
    bool showsDesignSystem() const;
    void refresh();

private:
    ModelContext &m_context;
    PersistentIdentifier m_project;
    ProjectCounters m_shown;
    ProjectProfileCard *m_profile = nullptr;
    CardGridLayout *m_grid = nullptr;
    QList<StatCard *> m_cards;
    SectionLabel *m_kitLabel = nullptr;
    QWidget *m_kitStrip = nullptr;
    QList<QWidget *> m_swatches;
    QLabel *m_tone = nullptr;
    QLabel *m_hashtags = nullptr;
};

} // namespace vesko
