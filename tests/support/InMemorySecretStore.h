#pragma once
// A secret store that keeps its items in memory, for tests. It can be told to fail like a locked keyring.
#include "model/KeychainError.h"
#include "model/SecretStore.h"

#include <QHash>
#include <optional>

namespace vesko::test {

class InMemorySecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString &key) const override
    {
        if (m_failure)
            throw *m_failure;
        if (m_readFailure)
            throw *m_readFailure;
        const auto it = m_items.constFind(key);
        return it == m_items.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void save(const QString &value, const QString &key) override
    {
        if (m_failure)
            throw *m_failure;
        m_items.insert(key, value);
    }
    SecretRemoval remove(const QString &key) override
    {
        if (m_removeFailure)
            return SecretRemoval::failed(m_removeFailure->message());
        m_items.remove(key);
        return SecretRemoval::done();
    }

    // Every read and save throws this error until it is cleared with nothing.
    void setFailure(std::optional<KeychainError> failure) { m_failure = std::move(failure); }
    // Only reads throw this error (a record that cannot be unlocked) until it is cleared with nothing.
    void setReadFailure(std::optional<KeychainError> failure) { m_readFailure = std::move(failure); }
    // Every removal fails with this error and leaves the item until it is cleared with nothing.
    void setRemoveFailure(std::optional<KeychainError> failure) { m_removeFailure = std::move(failure); }
    const QHash<QString, QString> &items() const { return m_items; }

private:
    QHash<QString, QString> m_items;
    std::optional<KeychainError> m_failure;
    std::optional<KeychainError> m_readFailure;
    std::optional<KeychainError> m_removeFailure;
};

} // namespace vesko::test
