#pragma once
// Where secrets live: text values addressed by an account name under one service. The production store is the
// system keyring (KeychainStore); tests use an in-memory store. Models only ever hold account names.
#include <QString>
#include <optional>

namespace vesko {

// What a removal gave. Success means no item is left under the key, one that was never there included; a failure
// carries the keyring's French text. Callers must look at it: an item left behind may sign somebody in again.
class [[nodiscard]] SecretRemoval {
public:
    static SecretRemoval done() { return SecretRemoval(std::nullopt); }
    static SecretRemoval failed(QString message) { return SecretRemoval(std::move(message)); }

    bool succeeded() const { return !m_failure; }
    // Empty on success.
    QString failureMessage() const { return m_failure.value_or(QString()); }

private:
    explicit SecretRemoval(std::optional<QString> failure)
        : m_failure(std::move(failure))
    {
    }
    std::optional<QString> m_failure;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored text, or nothing when no item exists. Throws KeychainError on any other failure.
    virtual std::optional<QString> read(const QString &key) const = 0;
    // Creates the item or replaces its text. Throws KeychainError.
    virtual void save(const QString &value, const QString &key) = 0;
    // Removes the item if there is one. Never throws: a failure is in the answer.
    virtual SecretRemoval remove(const QString &key) = 0;
};

} // namespace vesko
