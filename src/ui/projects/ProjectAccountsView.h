#pragma once
// The project page's "Comptes" tab: one row per platform posts use (Facebook, Instagram, LinkedIn, X, TikTok) with
// the project's account on it ("Déconnecter"), an account of another project to reuse ("Utiliser …", "Autre
// compte"), or "Connecter". Rows follow the store; a failed unlink shows in a red banner under the list.
// "Déconnecter" is off while a post of the project is being published (a token refresh would write it back).
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"
#include "ui/networks/ConnectServices.h"

#include <QWidget>

QT_BEGIN_NAMESPACE
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

struct ChangeSet;
class StatusBanner;
class ThemedButton;

class ProjectAccountsView : public QWidget {
    Q_OBJECT
public:
    ProjectAccountsView(ConnectServices services, PersistentIdentifier project, QWidget *parent = nullptr);

    // The row's buttons, for tests: "Déconnecter", "Utiliser …", "Autre compte", "Connecter".
    QList<ThemedButton *> buttonsOf(SocialPlatform platform) const;
    QString accountNameOf(SocialPlatform platform) const;
    StatusBanner *errorBanner() const { return m_error; }
    void refresh();

private:
    QWidget *makeRow(SocialPlatform platform);
    void connectNew(SocialPlatform platform);
    void unlink(const PersistentIdentifier &account);
    void reuse(const PersistentIdentifier &account);

    ConnectServices m_services;
    PersistentIdentifier m_project;
    QVBoxLayout *m_rows = nullptr;
    StatusBanner *m_error = nullptr;
    QHash<SocialPlatform, QWidget *> m_rowWidgets;
    QHash<SocialPlatform, QString> m_rowNames;
};

} // namespace vesko
