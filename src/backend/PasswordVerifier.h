#pragma once
// The verifiers of local passwords: Argon2id strings from libsodium (crypto_pwhash_str, interactive limits, a
// random salt in each) and, for records written by older versions, the SHA-256 of the user's id followed by the
// password as 64 lower-case hexadecimal characters. Comparisons take the same time whatever the input.
#include <QString>

namespace vesko {

class PasswordVerifier {
public:
    enum class Check {
        mismatch,
        match,
        matchToUpgrade, // right password, but the stored form is older or weaker than make() gives today
    };

    // A new Argon2id verifier of `password` ("$argon2id$…"). Throws AccountError::passwordProtectionFailed when
    // libsodium cannot start or the memory it needs is not available.
    static QString make(const QString &password);
    // Checks `password` against a stored verifier of the user `id`. A stored text of neither form never matches.
    static Check check(const QString &password, const QString &stored, const QString &id);
    // The verifier of older records.
    static QString legacy(const QString &password, const QString &id);
    static bool isLegacy(const QString &stored);
};

} // namespace vesko
