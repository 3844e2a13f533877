#pragma once
// What an empty conversation shows: the hero, the day's news pill, an invitation to complete the profile of the
// first project whose summary is too thin, and the idea cards (tapping one fills the prompt, nothing is sent).
#include "assistant/AssistantIdea.h"
#include "model/store/PersistentIdentifier.h"

#include <QWidget>

#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QGridLayout;
class QHBoxLayout;
class QLabel;
QT_END_NAMESPACE

namespace vesko {

class AssistantStore;
class ModelContext;
class MotionPulse;
class NewsPill;
class Project;
class SpringValue;
class ThemedButton;

class EmptyAssistantState : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onRefresh;
        std::function<void(const QString &prompt, std::optional<PersistentIdentifier> project)> onPick;
        std::function<void(const PersistentIdentifier &project)> onCompleteProfile;
    };

    EmptyAssistantState(ModelContext &context, AssistantStore &store, Callbacks callbacks, QWidget *parent = nullptr);

    // The projects whose trimmed summary has fewer than 20 characters, in order.
    static QList<Project *> projectsNeedingProfile(const QList<Project *> &projects);
    // The first project whose folded name equals the idea's folded project name.
    static Project *ideaProject(const AssistantIdea &idea, const QList<Project *> &projects);

    void refresh();
    QList<QAbstractButton *> ideaCards() const { return m_ideaButtons; }
    ThemedButton *refreshButton() const { return m_refresh; }
    QWidget *profilePrompt() const { return m_profile; }
    QLabel *profileTitle() const { return m_profileTitle; }
    NewsPill *newsPill() const { return m_news; }
    QWidget *hero() const { return m_hero; }
    QWidget *ideasSection() const { return m_ideasSection; }
    MotionPulse *sparklesPulse() const { return m_sparklesPulse; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<Project *> projects() const;
    void refreshIdeas(const QList<Project *> &all);

    ModelContext &m_context;
    AssistantStore &m_store;
    Callbacks m_callbacks;
    QWidget *m_hero;
    NewsPill *m_news;
    QWidget *m_profile;
    QHBoxLayout *m_profileRow;
    QWidget *m_profileBadge = nullptr;
    QLabel *m_profileTitle;
    std::optional<PersistentIdentifier> m_profileProject;
    QWidget *m_ideasSection;
    QLabel *m_sparkles;
    MotionPulse *m_sparklesPulse;
    QLabel *m_ideasTitle;
    ThemedButton *m_refresh;
    SpringValue *m_spin;
    QStringList m_ideaIdentities;
    bool m_appeared = false;
    QGridLayout *m_grid;
    QList<QAbstractButton *> m_ideaButtons;
};

} // namespace vesko
