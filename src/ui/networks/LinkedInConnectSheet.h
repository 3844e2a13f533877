#pragma once
// Connecting LinkedIn: after the hand-off the user picks who publishes (the member's profile or one of its company
// Pages) and the project; the member's token goes in the keyring under "social.linkedin." and the member id.
#include "ui/networks/ChoosingConnectSheet.h"

namespace vesko {

class LinkedInConnectSheet : public ChoosingConnectSheet {
    Q_OBJECT
public:
    LinkedInConnectSheet(ConnectServices services,
                         std::optional<PersistentIdentifier> preselectedProject = std::nullopt,
                         LinkedCallback onLinked = {}, QWidget *parent = nullptr);

    std::optional<QString> authorURN() const { return m_author; }
    // Keeps a hand-off's record with its default author, and shows the choices.
    void showHandoff(LinkedInHandoff handoff);
    // The first organisation when there is one, else the member's profile.
    static QString defaultAuthor(const LinkedInHandoff &handoff);

protected:
    HandoffStart startHandoff(SupabaseClient &client) const override;
    QCoro::Task<> claimAndKeep(QUrl callback, QString state, SupabaseClient &client) override;
    void fillChoices() override;
    LinkPlan currentPlan() const override;
    QString successTitle() const override;
    QString successSentence(const QString &projectName) const override;

private:
    std::optional<LinkedInHandoff> m_handoff;
    std::optional<QString> m_author;
};

} // namespace vesko
