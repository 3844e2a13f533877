#pragma once
// The "Réseaux sociaux" section: why nothing can be connected (no backend, or signed out), the four platform tiles
// that open the connection sheets, and one card per project with its linked accounts, each with "Déconnecter" and
// the project's link menu. It follows the store: a link, an unlink or a new project shows at once. "Déconnecter"
// is off once pressed and while a post of the project is being published; a refused unlink shows in a red banner.
#include "ui/networks/ConnectServices.h"
#include "ui/settings/NetworksSettingsRules.h"

#include <QWidget>

#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class LinkNetworkButton;
struct SettingsServices;
class PlatformConnectTile;
class StatusBanner;
class ThemedButton;

class NetworksSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit NetworksSettingsSection(ConnectServices services, QWidget *parent = nullptr);
    static ConnectServices servicesFrom(const SettingsServices &services);

    // What the account store says, unless given here (the section's pictures).
    void setGate(std::optional<NetworksGate> gate);
    NetworksGate gate() const;
    void refresh();

    // For tests.
    StatusBanner *preconditionBanner() const { return m_banner; }
    StatusBanner *errorBanner() const { return m_error; }
    QList<PlatformConnectTile *> tiles() const { return m_tiles; }
    QLabel *noProjectLabel() const { return m_noProject; }
    // The cards in project order: the project's name, its count text, its rows' names, its buttons.
    QStringList cardTitles() const;
    QStringList rowNames(const QString &projectName) const;
    QList<ThemedButton *> disconnectButtons(const QString &projectName) const;
    LinkNetworkButton *linkButton(const QString &projectName) const;
    QString countText(const QString &projectName) const;

private:
    struct Card {
        QString name;
        PersistentIdentifier project;
        QWidget *widget = nullptr;
        QLabel *count = nullptr;
        LinkNetworkButton *link = nullptr;
        QStringList rowNames;
        QList<ThemedButton *> disconnects;
    };
    Card makeCard(Project &project, const NetworksGate &gate);
    QWidget *makeRow(SocialAccount &account, Card &card);
    void unlink(const PersistentIdentifier &account, const PersistentIdentifier &project);
    void refreshPublishing();
    const Card *cardNamed(const QString &name) const;

    ConnectServices m_services;
    std::optional<NetworksGate> m_gate;
    StatusBanner *m_banner = nullptr;
    QList<PlatformConnectTile *> m_tiles;
    QLabel *m_noProject = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QList<Card> m_cardList;
    StatusBanner *m_error = nullptr;
};

} // namespace vesko
