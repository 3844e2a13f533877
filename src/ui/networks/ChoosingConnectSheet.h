#pragma once
// The LinkedIn and the Facebook-and-Instagram sheets: after the hand-off the user chooses what to link (an author;
// Pages and Instagram accounts) and the project, then "Relier au projet" writes the tokens and the accounts. The
// hand-off's record is kept by the sheet until it closes.
#include "ui/networks/AccountLinking.h"
#include "ui/networks/ConnectSheet.h"

QT_BEGIN_NAMESPACE
class QBoxLayout;
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class ChoiceRow;
class LinkedSuccess;
class ProjectMenuPicker;

class ChoosingConnectSheet : public ConnectSheet {
    Q_OBJECT
public:
    ProjectMenuPicker *projectPicker() const { return m_picker; }
    QList<ChoiceRow *> choiceRows() const { return m_rows; }

protected:
    // Shows the choices of the hand-off the sheet keeps.
    void presentChoices();

    ChoosingConnectSheet(ConnectServices services, QList<std::pair<QString, QColor>> symbols, const QString &title,
                         const QString &introText, const QString &startText, const QString &pickerLabel,
                         std::optional<PersistentIdentifier> preselectedProject, LinkedCallback onLinked, QSize size,
                         QWidget *parent);

    QVBoxLayout *introColumn() const { return m_intro; }
    QVBoxLayout *choiceColumn() const { return m_choices; }
    QLabel *choiceHeading() const { return m_heading; }
    // Adds a row to the choice list, or to `group` (a card of the list); the rows are rebuilt by fillChoices()
    // after each hand-off.
    ChoiceRow *addChoice(ChoiceRow *row, QBoxLayout *group = nullptr);
    void clearChoices();

    // Starts the hand-off; claims the callback and keeps the record, then fills the choices. Throws.
    virtual HandoffStart startHandoff(SupabaseClient &client) const = 0;
    virtual QCoro::Task<> claimAndKeep(QUrl callback, QString state, SupabaseClient &client) = 0;
    virtual void fillChoices() = 0;
    // The plan for the current choice; empty when nothing is chosen.
    virtual LinkPlan currentPlan() const = 0;
    // The accounts registered with the cloud after a link; by default the new ones.
    virtual QList<PersistentIdentifier> registrations(const QList<PersistentIdentifier> &linked) const
    {
        return linked;
    }
    virtual QString successTitle() const = 0;
    virtual QString successSentence(const QString &projectName) const = 0;

    void primaryClicked() override;
    void refreshState() override;

private:
    static QCoro::Task<> authorize(QPointer<ChoosingConnectSheet> sheet);
    void link();

    enum class Phase { intro, choosing, linked };
    Phase m_phase = Phase::intro;
    bool m_working = false;
    QString m_startText;
    QVBoxLayout *m_intro = nullptr;
    QVBoxLayout *m_choices = nullptr;
    QLabel *m_heading = nullptr;
    ProjectMenuPicker *m_picker = nullptr;
    QList<ChoiceRow *> m_rows;
    int m_choicePage = -1;
};

} // namespace vesko
