#pragma once
// The connections the user unlinked that a backend may still hold, with their sealed tokens, kept in a stored
// setting until that backend confirms it forgot them: a removal owed survives a failed request, a quit and a restart.
// Each names the user whose backend holds it, and what resends it and names the account to the user. Main thread
// only.
#include "model/SocialPlatform.h"

#include <QList>
#include <QString>

namespace vesko {

class Settings;

struct CloudConnectionRemoval {
    QString userID;
    SocialPlatform platform = SocialPlatform::facebook;
    QString externalID;
    QString displayName;

    // The same connection on the same user's backend, whatever its name says.
    bool isSameConnection(const CloudConnectionRemoval &other) const
    {
        return userID == other.userID && platform == other.platform && externalID == other.externalID;
    }
};

class CloudConnectionRemovals {
public:
    // A JSON array of objects: user, platform, externalId, displayName.
    static inline const QString settingsKey = QStringLiteral("vesko.cloud.connectionRemovals");

    // `settings` must outlive this object.
    explicit CloudConnectionRemovals(Settings &settings);

    const QList<CloudConnectionRemoval> &entries() const { return m_entries; }
    // Returns once the removal is in the settings file. Throws StoreError when the file could not take it: nothing is
    // owed then, here either.
    void owe(const CloudConnectionRemoval &removal);
    // The backend confirmed it, or the account is linked here again (its registration replaces the token).
    void forget(const CloudConnectionRemoval &removal);
    // That user's backend deleted the account, connections and all.
    void forgetUser(const QString &userID);

private:
    void write(QList<CloudConnectionRemoval> entries, bool synced);

    Settings &m_settings;
    QList<CloudConnectionRemoval> m_entries;
};

} // namespace vesko
