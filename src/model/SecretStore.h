#pragma once
// Where secrets live: text values addressed by an account name under one service. The production store is the
// system keyring (KeychainStore); tests use an in-memory store. Models only ever hold account names.
#include <QString>
#include <optional>

namespace vesko {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored text, or nothing when no item exists. Throws KeychainError on any other failure.
    virtual std::optional<QString> read(const QString &key) const = 0;
    // Creates the item or replaces its text. Throws KeychainError.
    virtual void save(const QString &value, const QString &key) = 0;
    // Removes the item if there is one; never reports anything.
    virtual void remove(const QString &key) = 0;
};

} // namespace vesko
