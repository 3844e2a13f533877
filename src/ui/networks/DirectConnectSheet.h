#pragma once
// The X and TikTok connection sheets: a project, the browser hand-off, then at once the token in the keyring and
// the project's account, and the confirmation. They differ only by their texts and by the hand-off's record, which
// each gives as a link plan. A TikTok account only publishes through the cloud: once linked, the sheet waits for its
// registration and says when the cloud does not hold it yet.
#include "ui/networks/AccountLinking.h"
#include "ui/networks/ConnectSheet.h"

QT_BEGIN_NAMESPACE
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class ProjectMenuPicker;
class StatusBanner;

class DirectConnectSheet : public ConnectSheet {
    Q_OBJECT
public:
    ProjectMenuPicker *projectPicker() const { return m_picker; }
    LinkedSuccess *success() const { return m_success; }

    // What a finished hand-off gives: the plan to write, and notices for the confirmation.
    struct Claimed {
        LinkPlan plan;
        QStringList successNotices; // orange banners under the confirmation
    };
    // Writes a claimed record for the chosen project and shows the outcome; the linked account, or nothing.
    std::optional<PersistentIdentifier> linkClaimed(const Claimed &claimed);
    // Adds the notice that the cloud does not hold the account yet.
    void showCloudNotice();

protected:
    DirectConnectSheet(ConnectServices services, SocialPlatform platform, const QString &title,
                       const QString &introText, std::optional<PersistentIdentifier> preselectedProject,
                       LinkedCallback onLinked, QWidget *parent);

    // Starts the hand-off with the backend client.
    virtual HandoffStart startHandoff(SupabaseClient &client) const = 0;
    // Claims the callback's record. Throws the hand-off's errors.
    virtual QCoro::Task<Claimed> claim(QUrl callback, QString state, SupabaseClient &client) const = 0;
    // Awaited after the link with the new account; TikTok checks that the cloud holds it.
    virtual QCoro::Task<bool> needsCloudNotice(PersistentIdentifier account) const;
    // True when needsCloudNotice() registers the account itself (no registration in the background then).
    virtual bool awaitsRegistration() const { return false; }

    QVBoxLayout *introColumn() const { return m_intro; }
    void primaryClicked() override;
    void refreshState() override;

private:
    static QCoro::Task<> run(QPointer<DirectConnectSheet> sheet);

    SocialPlatform m_platform;
    QString m_startText;
    bool m_working = false;
    QVBoxLayout *m_intro = nullptr;
    ProjectMenuPicker *m_picker = nullptr;
    LinkedSuccess *m_success = nullptr;
    int m_linkedPage = -1;
};

} // namespace vesko
