#pragma once
// Connecting Facebook Pages and their Instagram professional accounts: after the hand-off every Page and Instagram
// account is chosen; the user unticks what should not be linked and picks the project. Each Page's token goes in the
// keyring under "social.meta.page." and the Page id, shared by its Instagram account.
#include "ui/networks/ChoosingConnectSheet.h"

#include <QSet>

namespace vesko {

class MetaConnectSheet : public ChoosingConnectSheet {
    Q_OBJECT
public:
    MetaConnectSheet(ConnectServices services, std::optional<PersistentIdentifier> preselectedProject = std::nullopt,
                     LinkedCallback onLinked = {}, QWidget *parent = nullptr);

    const QSet<QString> &selectedPages() const { return m_pages; }
    const QSet<QString> &selectedInstagram() const { return m_instagram; }
    // Keeps a hand-off's record with everything in it chosen, and shows the choices.
    void showHandoff(MetaHandoff handoff);

protected:
    HandoffStart startHandoff(SupabaseClient &client) const override;
    QCoro::Task<> claimAndKeep(QUrl callback, QString state, SupabaseClient &client) override;
    void fillChoices() override;
    LinkPlan currentPlan() const override;
    QList<PersistentIdentifier> registrations(const QList<PersistentIdentifier> &linked) const override;
    QString successTitle() const override;
    QString successSentence(const QString &projectName) const override;

private:
    void keep(MetaHandoff handoff);

    std::optional<MetaHandoff> m_handoff;
    QSet<QString> m_pages;
    QSet<QString> m_instagram;
};

} // namespace vesko
