#pragma once
// What a connection sheet writes once a hand-off came back: the tokens in the keyring, then the project's account
// records, one per platform (an earlier account of the platform is replaced; its token and cloud registration stay).
// Every token is written before any record is touched, so a keyring failure leaves the project as it was and takes
// back the items this attempt added. The project is fetched again by identifier: one deleted during the hand-off
// gets nothing. Main thread; nothing throws: the outcome carries the French line a sheet shows.
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"
#include "publishing/platforms/LinkedInServerAuth.h"
#include "publishing/platforms/MetaServerAuth.h"
#include "publishing/platforms/TikTokServerAuth.h"
#include "publishing/platforms/XServerAuth.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesko {

class ModelContext;
class SecretStore;

// One account record to create.
struct AccountRecord {
    SocialPlatform platform = SocialPlatform::facebook;
    QString displayName;
    QString externalID;
    QString keychainTokenKey;
    std::optional<QUrl> avatarURL;
    std::optional<QString> linkedPageID;
};

// One keyring item to write: its account name and its text.
struct TokenItem {
    QString key;
    QString value;
};

// The tokens and records of one link, in the order they are written.
struct LinkPlan {
    QList<TokenItem> tokens;
    QList<AccountRecord> accounts;
};

struct LinkOutcome {
    QList<PersistentIdentifier> linked; // the new accounts, in the plan's order; empty when nothing was linked
    std::optional<QString> error;       // the sheet's red banner
    bool succeeded() const { return !linked.isEmpty(); }
};

struct AccountLinking {
    // An address usable for a picture: absolute http(s) with a host; anything else gives none.
    static std::optional<QUrl> remoteAddress(const std::optional<QString> &text);

    // The keyring item names.
    static QString metaPageKey(const QString &pageID);
    static QString linkedInKey(const QString &memberID);
    static QString xKey(const QString &userID);
    static QString tiktokKey(const QString &openID);

    // The Facebook Page and the Instagram account chosen among a hand-off's (a project holds one of each; either
    // may be none), in its order: the token of every Page chosen either way, then its Facebook and Instagram records.
    static LinkPlan metaPlan(const MetaHandoff &handoff, const std::optional<QString> &page,
                             const std::optional<QString> &instagram);
    // The member's profile ("urn:li:person:…") or one of its organisations ("urn:li:organization:…").
    static LinkPlan linkedInPlan(const LinkedInHandoff &handoff, const QString &authorURN);
    static LinkPlan xPlan(const XServerAuth::Handoff &handoff, const QDateTime &now = QDateTime::currentDateTimeUtc());
    static LinkPlan tiktokPlan(const TikTokServerAuth::Handoff &handoff,
                               const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Writes the plan for `project` and saves.
    static LinkOutcome link(const LinkPlan &plan, const PersistentIdentifier &project, ModelContext &context,
                            SecretStore &secrets);

    static inline const QString projectGone = QStringLiteral(
        "Le projet a été supprimé entre-temps : aucun compte n'a été relié.");
    static inline const QString saveFailedPrefix = QStringLiteral("Le compte n'a pas pu être enregistré : ");
};

} // namespace vesko
