#pragma once
// What the networks section shows, decided without widgets: the precondition banner, which controls may be used,
// the four platform tiles with the accounts each lists (one per platform and external id, its oldest copy), and a
// project's accounts in the order of their rows. The lists hold the store's non-owning pointers.
#include "model/SocialPlatform.h"
#include "ui/networks/NetworkConnectTarget.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesko {

class Project;
class SocialAccount;

struct NetworkTile {
    QString title;
    QList<SocialPlatform> platforms;
    QString detail;
    QStringList symbols;
    QString tintHex;
    NetworkConnectTarget target;
};

// What the section knows of the account store and the projects.
struct NetworksGate {
    bool remote = false;   // a backend is configured
    bool signedIn = false; // a user is signed in on it
    qsizetype projectCount = 0;
};

namespace NetworksSettingsRules {

struct Banner {
    QString text;
    QString symbol;
};

// The four tiles, left to right.
const QList<NetworkTile> &tiles();
// Narrowest a tile may be with its title and "Ajouter un compte" on one line and room for its avatars.
inline constexpr int minimumTileWidth = 210;
inline constexpr int tileSpacing = 12;
// How many tiles fit side by side in `width`: the four in one row when each gets its minimum, else two rows of two.
int tileColumns(int width);
// The colour of the tile's symbol at `index`: the tile's tint for the first, the colour of the matching platform
// for the others (Instagram's camera in its pink beside Facebook's blue).
QString symbolTintHex(const NetworkTile &tile, qsizetype index);

// The orange banner saying why nothing can be connected; none when connecting is possible.
std::optional<Banner> banner(const NetworksGate &gate);
bool tilesEnabled(const NetworksGate &gate);
bool linkButtonsEnabled(const NetworksGate &gate);

// The accounts of `allOldestFirst` on the tile's platforms, each platform and external id once (its first copy).
QList<SocialAccount *> connectedOn(const NetworkTile &tile, const QList<SocialAccount *> &allOldestFirst);
// The project's accounts sorted by stored platform name; accounts of one platform keep the project's order.
QList<SocialAccount *> rowsOf(const Project &project);

QString accountCountText(qsizetype count);
QString tileActionText(bool hasConnected);
// The names line of a tile with accounts.
QString connectedNames(const QList<SocialAccount *> &accounts);

// A platform colour as drawn on the current theme: X's near-black becomes the ink colour on a dark canvas.
QColor readableTint(const QColor &tint);

inline const QString noProjectText = QStringLiteral("Crée un projet pour y relier des comptes.");
inline const QString noAccountText = QStringLiteral("Aucun compte relié.");

} // namespace NetworksSettingsRules

} // namespace vesko
