#pragma once
// Connecting Facebook Pages and their Instagram professional accounts. A project publishes to one Page and one
// Instagram account, so the choice is one of each: after the hand-off the first Page and the first Instagram account
// are chosen, and choosing another unchooses it (either may be left unchosen). Each Page shows in one card with its
// Instagram account. Each Page's token goes in the keyring under "social.meta.page." and the Page id, shared by its
// Instagram account.
#include "ui/networks/ChoosingConnectSheet.h"

#include <optional>

namespace vesko {

class MetaConnectSheet : public ChoosingConnectSheet {
    Q_OBJECT
public:
    MetaConnectSheet(ConnectServices services, std::optional<PersistentIdentifier> preselectedProject = std::nullopt,
                     LinkedCallback onLinked = {}, QWidget *parent = nullptr);

    const std::optional<QString> &selectedPage() const { return m_page; }
    const std::optional<QString> &selectedInstagram() const { return m_instagram; }
    // Keeps a hand-off's record with its first Page and Instagram account chosen, and shows the choices.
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
    // A row of one platform: ticking it unticks the others of that platform.
    void addExclusiveChoice(ChoiceRow *row, QBoxLayout *group, const QString &id, std::optional<QString> &chosen);
    void tickChosen();

    std::optional<MetaHandoff> m_handoff;
    std::optional<QString> m_page;
    std::optional<QString> m_instagram;
    QList<std::pair<ChoiceRow *, std::optional<QString> *>> m_exclusive;
};

} // namespace vesko
