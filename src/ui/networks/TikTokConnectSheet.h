#pragma once
// Connecting a TikTok account to a project. TikTok is published only from the cloud: the sheet waits for the
// account's registration and says so when the cloud does not hold it yet, and warns while the TikTok app is not
// audited (its videos are then private).
#include "ui/networks/DirectConnectSheet.h"

namespace vesko {

class TikTokConnectSheet : public DirectConnectSheet {
    Q_OBJECT
public:
    TikTokConnectSheet(ConnectServices services, std::optional<PersistentIdentifier> preselectedProject = std::nullopt,
                       LinkedCallback onLinked = {}, QWidget *parent = nullptr);

    // True when the creator's options allow public videos.
    static bool isAudited(const TikTokServerAuth::Handoff &handoff);

protected:
    HandoffStart startHandoff(SupabaseClient &client) const override;
    QCoro::Task<Claimed> claim(QUrl callback, QString state, SupabaseClient &client) const override;
    QCoro::Task<bool> needsCloudNotice(PersistentIdentifier account) const override;
    bool awaitsRegistration() const override { return true; }
};

} // namespace vesko
