#pragma once
// The keyring of the pictures drawn by "--shot": items kept in memory, so the user's keyring is never touched.
#include "model/SecretStore.h"

#include <QHash>

namespace vesko {

class ShotSecrets : public SecretStore {
public:
    std::optional<QString> read(const QString &key) const override
    {
        const auto it = m_items.constFind(key);
        return it == m_items.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void save(const QString &value, const QString &key) override { m_items.insert(key, value); }
    SecretRemoval remove(const QString &key) override
    {
        m_items.remove(key);
        return SecretRemoval::done();
    }

private:
    QHash<QString, QString> m_items;
};

} // namespace vesko
