/*
 * Holds the networks page's decisions as free functions over plain values. A fixed tile table and
 * gate checks choose between two banners and decide which controls are enabled. List shaping
 * removes duplicates from a tile's accounts and orders a project's rows. NetworksSettingsSection
 * calls the gate checks and connectedOn on each refresh.
 */
#include "ui/settings/NetworksSettingsRules.h"

#include "model/Project.h"
#include "model/SocialAccount.h"
#include "ui/networks/NetworkAccounts.h"
#include "ui/theme/ReadableTint.h"
#include "ui/theme/Theme.h"

#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

const QList<NetworkTile> &NetworksSettingsRules::tiles()
{
    // Built once on first use and returned by reference, so every caller shares the same list.
    static const QList<NetworkTile> all{
        {u"Facebook et Instagram"_s,
         {SocialPlatform::facebook, SocialPlatform::instagram},
         u"Pages et comptes professionnels"_s,
         {u"f.circle.fill"_s, u"camera.circle.fill"_s},
         u"1877F2"_s,
         NetworkConnectTarget::meta},
        {u"LinkedIn"_s,
         {SocialPlatform::linkedin},
         u"Profil et Pages entreprise"_s,
         {u"briefcase.circle.fill"_s},
         u"0A66C2"_s,
         NetworkConnectTarget::linkedin},
        {u"X"_s, {SocialPlatform::x}, u"Comptes"_s, {u"x.circle.fill"_s}, u"111111"_s, NetworkConnectTarget::x},
        {u"TikTok"_s,
         {SocialPlatform::tiktok},
         u"Vidéos"_s,
         {u"music.note.tv.fill"_s},
         u"FE2C55"_s,
         NetworkConnectTarget::tiktok},
    };
    return all;
}

std::optional<NetworksSettingsRules::Banner> NetworksSettingsRules::banner(const NetworksGate &gate)
{
    // A missing backend is reported before a missing sign-in; when both are missing only the first
    // banner is returned.
    if (!gate.remote)
        return Banner{u"Aucun serveur VeskoDesk n'est configuré : ajoute la clé publique du serveur dans le fichier "
                      u"backend.conf de l'application pour pouvoir connecter tes réseaux."_s,
                      u"exclamationmark.triangle.fill"_s};
    if (!gate.signedIn)
        return Banner{u"Connecte-toi à ton compte VeskoDesk pour relier tes réseaux."_s,
                      u"person.crop.circle.badge.exclamationmark"_s};
    return std::nullopt;
}

bool NetworksSettingsRules::tilesEnabled(const NetworksGate &gate)
{
    // Tiles also need at least one project to link to; the link buttons skip that check because
    // they sit on project cards.
    return gate.remote && gate.signedIn && gate.projectCount > 0;
}

bool NetworksSettingsRules::linkButtonsEnabled(const NetworksGate &gate)
{
    return gate.remote && gate.signedIn;
}

QList<SocialAccount *> NetworksSettingsRules::connectedOn(const NetworkTile &tile,
                                                          const QList<SocialAccount *> &allOldestFirst)
{
    QSet<QString> kept;
    QList<SocialAccount *> out;
    for (SocialAccount *account : allOldestFirst) {
        // Accounts whose stored platform string is not recognised are skipped.
        const std::optional<SocialPlatform> platform = SocialPlatforms::fromRaw(account->platformRaw());
        if (!platform || !tile.platforms.contains(*platform))
            continue;
        // The input is oldest first, so for a repeated key the copy kept is the oldest one.
        const QString key = NetworkAccounts::dedupKey(*account);
        if (kept.contains(key))
            continue;
        kept.insert(key);
        out.append(account);
    }
    return out;
}

QList<SocialAccount *> NetworksSettingsRules::rowsOf(const Project &project)
{
    QList<SocialAccount *> rows = project.accounts();
    // stable_sort keeps the project's own order among accounts with equal platform strings; the
    // comparison is on the raw string, not the enum.
    std::stable_sort(rows.begin(), rows.end(), [](const SocialAccount *a, const SocialAccount *b) {
        return a->platformRaw() < b->platformRaw();
    });
    return rows;
}

QColor NetworksSettingsRules::readableTint(const QColor &tint)
{
    return vesko::readableTint(tint);
}

QString NetworksSettingsRules::accountCountText(qsizetype count)
{
    // The suffix is fixed, with no plural chosen: 2 gives "2 compte(s)".
    return QString::number(count) + u" compte(s)"_s;
}

QString NetworksSettingsRules::tileActionText(bool hasConnected)
{
    return hasConnected ? u"Ajouter un compte"_s : u"Connecter"_s;
}

QString NetworksSettingsRules::connectedNames(const QList<SocialAccount *> &accounts)
{
    QStringList names;
    for (const SocialAccount *account : accounts)
        names.append(account->displayName());
    // Names are joined in the given order; an empty list gives an empty string.
    return names.join(u", "_s);
}

} // namespace vesko
