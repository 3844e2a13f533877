/*
 * Creates and checks password verifiers with libsodium, starting the library on first use. make()
 * writes an Argon2id string, and legacy() hashes the id followed by the password through
 * sha256Hex. check() chooses the legacy path by the stored text's shape; otherwise it validates
 * the text before handing it to libsodium. It answers matchToUpgrade when the stored form is
 * legacy or weaker than today's limits.
 */
#include "backend/PasswordVerifier.h"

#include "backend/AccountError.h"
#include "backend/LocalAccountService.h"

#include <sodium.h>

#include <QByteArray>

#include <algorithm>

namespace vesko {

namespace {

constexpr qsizetype kLegacyLength = 64;

// libsodium picks its implementations and seeds its generator once per process.
void ensureSodium()
{
    // A static local runs sodium_init once, and a failed status is kept, so every later call
    // throws again.
    static const int status = sodium_init();
    if (status < 0)
        throw AccountError(AccountError::Kind::passwordProtectionFailed);
}

bool isLowerHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

} // namespace

QString PasswordVerifier::make(const QString &password)
{
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw AccountError(AccountError::Kind::passwordProtectionFailed);
    return QString::fromLatin1(out);
}

QString PasswordVerifier::legacy(const QString &password, const QString &id)
{
    // The bytes are the id followed by the password: for id "A" and password "b", the hashed bytes
    // are "Ab".
    return sha256Hex(id.toUtf8() + password.toUtf8());
}

bool PasswordVerifier::isLegacy(const QString &stored)
{
    // Exactly 64 characters, each 0-9 or a-f; an Argon2id string starts with '$', so it never
    // takes this path.
    return stored.size() == kLegacyLength && std::all_of(stored.cbegin(), stored.cend(), isLowerHex);
}

PasswordVerifier::Check PasswordVerifier::check(const QString &password, const QString &stored, const QString &id)
{
    ensureSodium();
    if (isLegacy(stored)) {
        const QByteArray expected = stored.toLatin1();
        const QByteArray actual = legacy(password, id).toLatin1();
        // Both sides are 64 hex bytes, so the fixed-length comparison covers them in full; a
        // legacy match always asks for an upgrade.
        return sodium_memcmp(expected.constData(), actual.constData(), size_t(kLegacyLength)) == 0
                   ? Check::matchToUpgrade
                   : Check::mismatch;
    }
    // Characters outside Latin-1 are lost by toLatin1, so the round-trip comparison below rejects
    // such text instead of verifying a changed string.
    const QByteArray verifier = stored.toLatin1();
    // libsodium reads a NUL-terminated text of less than crypto_pwhash_STRBYTES bytes.
    if (stored.isEmpty() || verifier.size() >= qsizetype(crypto_pwhash_STRBYTES) || verifier.contains('\0')
        || QString::fromLatin1(verifier) != stored)
        return Check::mismatch;
    const QByteArray bytes = password.toUtf8();
    if (crypto_pwhash_str_verify(verifier.constData(), bytes.constData(), quint64(bytes.size())) != 0)
        return Check::mismatch;
    const int rehash = crypto_pwhash_str_needs_rehash(verifier.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                      crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Any nonzero answer from needs_rehash is treated as an upgrade request, not as a mismatch,
    // because the password itself has already been verified.
    return rehash == 0 ? Check::match : Check::matchToUpgrade;
}

} // namespace vesko
