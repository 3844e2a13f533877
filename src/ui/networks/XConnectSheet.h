#pragma once
// Connecting an X account to a project: the hand-off through the backend (the X app's secret stays there), the
// token record in the keyring under "social.x." and the user id, and the project's X account.
#include "ui/networks/DirectConnectSheet.h"

namespace vesko {

class XConnectSheet : public DirectConnectSheet {
    Q_OBJECT
public:
    XConnectSheet(ConnectServices services, std::optional<PersistentIdentifier> preselectedProject = std::nullopt,
                  LinkedCallback onLinked = {}, QWidget *parent = nullptr);

protected:
    HandoffStart startHandoff(SupabaseClient &client) const override;
    QCoro::Task<Claimed> claim(QUrl callback, QString state, SupabaseClient &client) const override;
};

} // namespace vesko
