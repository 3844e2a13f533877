#pragma once
// The "Réseaux sociaux" section: why nothing can be connected (no backend, or signed out), the four platform tiles
// that open the connection sheets, and one card per project with its linked accounts, each with "Déconnecter" and
// the project's link menu. It follows the store: a link, an unlink or a new project shows at once. "Déconnecter"
// is off once pressed and while a post of the project is being published; a refused unlink shows in a red banner.
// The tiles stand in one row, or in two rows of two where the page is too narrow for four. Cards are built for the
// first projects and, as the user scrolls towards the end of the page that holds the section,
// for the next ones; a refresh builds again as many as were built.
#include "ui/networks/ConnectServices.h"
#include "ui/settings/NetworksSettingsRules.h"

#include <QPointer>
#include <QWidget>

#include <optional>

QT_BEGIN_NAMESPACE
class QGridLayout;
class QLabel;
class QScrollBar;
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

    // Cards built at once and per step of scrolling down.
    static constexpr int buildStep = 6;

    // For tests.
    StatusBanner *preconditionBanner() const { return m_banner; }
    StatusBanner *errorBanner() const { return m_error; }
    QList<PlatformConnectTile *> tiles() const { return m_tiles; }
    // The tiles side by side: four when the page is wide enough, else two rows of two.
    int tileColumns() const { return m_tileColumns; }
    QLabel *noProjectLabel() const { return m_noProject; }
    // The projects' names in order; the built cards (the first ones): their count text, rows' names and buttons.
    QStringList cardTitles() const;
    int builtCardCount() const { return int(m_cardList.size()); }
    QStringList rowNames(const QString &projectName) const;
    QList<ThemedButton *> disconnectButtons(const QString &projectName) const;
    LinkNetworkButton *linkButton(const QString &projectName) const;
    QString countText(const QString &projectName) const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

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
    Card makeCard(Project &project);
    void buildCards(int count);
    void buildNearTheEnd();
    QWidget *makeRow(SocialAccount &account, Card &card);
    void unlink(const PersistentIdentifier &account, const PersistentIdentifier &project);
    void refreshPublishing();
    void layTiles(int columns);
    const Card *cardNamed(const QString &name) const;

    ConnectServices m_services;
    std::optional<NetworksGate> m_gate;
    StatusBanner *m_banner = nullptr;
    QList<PlatformConnectTile *> m_tiles;
    QGridLayout *m_tileGrid = nullptr;
    int m_tileColumns = 0;
    QLabel *m_noProject = nullptr;
    QVBoxLayout *m_cards = nullptr;
    // Every project in order (the cards to show), the gate they were listed with and the built cards: a prefix.
    QList<PersistentIdentifier> m_projects;
    QStringList m_projectNames;
    NetworksGate m_current;
    QList<Card> m_cardList;
    QPointer<QScrollBar> m_bar;
    StatusBanner *m_error = nullptr;
};

} // namespace vesko
