/*
 * Supplies the server's cryptographic building blocks on top of libsodium and Qt's hashing. This
 * covers random bytes and tokens, SHA-256 digests for storing tokens, comparison of byte strings,
 * authenticated encryption of small secrets with a 32-byte key (SecretBox), HS256 JSON Web Tokens
 * (TokenSigner) and Argon2id password hashes (PasswordHash). libsodium is set up once during
 * static initialisation, and the random and hashing paths assert that this succeeded.
 */
#include "server/ServerCrypto.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// sodium_init runs before main, so the library is ready on any thread.
const bool serverCryptoReady = sodium_init() >= 0;

} // namespace

QByteArray ServerCrypto::randomBytes(int bytes)
{
    Q_ASSERT(serverCryptoReady);
    QByteArray out(bytes, Qt::Uninitialized);
    randombytes_buf(out.data(), size_t(out.size()));
    return out;
}

QByteArray ServerCrypto::base64Url(const QByteArray &bytes)
{
    // URL-safe alphabet without '=' padding, so the output can go into URLs and JWT segments
    // unchanged.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString ServerCrypto::randomToken(int bytes)
{
    // 24 bytes give 32 characters, since each 3 bytes become 4 characters.
    return QString::fromLatin1(base64Url(randomBytes(bytes)));
}

QString ServerCrypto::randomName()
{
    // 16 random bytes give a 32-character lowercase hex name.
    return QString::fromLatin1(randomBytes(16).toHex());
}

QString ServerCrypto::digest(const QString &token)
{
    // The hex SHA-256 of the token's UTF-8 is always 64 characters; equal tokens give equal
    // digests, so the digest can be used for lookups.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool ServerCrypto::equal(const QByteArray &a, const QByteArray &b)
{
    // A size mismatch returns false at once; for equal sizes, sodium_memcmp takes the same time
    // wherever the bytes differ.
    return a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

SecretBox::SecretBox(QByteArray key)
    : m_key(std::move(key))
{
}

QString SecretBox::seal(const QByteArray &plain) const
{
    // The layout is nonce, then MAC, then ciphertext: a 10-byte secret seals to 24 + 16 + 10 = 50
    // bytes before base64, with a fresh random nonce on every call.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto *bytes = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.data()),
                          size_t(plain.size()), bytes, reinterpret_cast<const unsigned char *>(m_key.constData()));
    return QString::fromLatin1(out.toBase64());
}

std::optional<QByteArray> SecretBox::open(const QString &sealed) const
{
    const QByteArray raw = QByteArray::fromBase64(sealed.toLatin1());
    const qsizetype header = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Anything shorter than nonce plus MAC cannot be a sealed value and yields nullopt, as does a
    // failed check of the key.
    if (!isValid() || raw.size() < header)
        return std::nullopt;
    QByteArray plain(raw.size() - header, Qt::Uninitialized);
    const auto *bytes = reinterpret_cast<const unsigned char *>(raw.constData());
    // The MAC is verified before any output is trusted; a wrong key or altered text makes this
    // non-zero and gives nullopt.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), bytes + crypto_secretbox_NONCEBYTES,
                                   size_t(raw.size() - crypto_secretbox_NONCEBYTES), bytes,
                                   reinterpret_cast<const unsigned char *>(m_key.constData()))
        != 0)
        return std::nullopt;
    return plain;
}

TokenSigner::TokenSigner(QByteArray secret)
    : m_secret(std::move(secret))
{
}

QString TokenSigner::sign(const QJsonObject &claims) const
{
    // The header is fixed, so every token carries the same first segment, and verify relies on
    // that.
    const QByteArray header = ServerCrypto::base64Url(R"({"alg":"HS256","typ":"JWT"})"_ba);
    const QByteArray payload = ServerCrypto::base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signingInput = header + '.' + payload;
    const QByteArray signature = QMessageAuthenticationCode::hash(signingInput, m_secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(signingInput + '.' + ServerCrypto::base64Url(signature));
}

std::optional<QJsonObject> TokenSigner::verify(const QString &token) const
{
    const QByteArray raw = token.toLatin1();
    const QList<QByteArray> parts = raw.split('.');
    // Only the exact header sign produces is accepted, so a token naming another algorithm is
    // refused before any signature work.
    if (parts.size() != 3 || parts[0] != ServerCrypto::base64Url(R"({"alg":"HS256","typ":"JWT"})"_ba))
        return std::nullopt;
    const QByteArray expected = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_secret,
                                                                 QCryptographicHash::Sha256);
    const QByteArray given = QByteArray::fromBase64(parts[2],
                                                    QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The signature is checked before the payload is parsed, so claims are only read from tokens
    // signed with this secret.
    if (!ServerCrypto::equal(expected, given))
        return std::nullopt;
    const QJsonDocument claims = QJsonDocument::fromJson(
        QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    if (!claims.isObject())
        return std::nullopt;
    return claims.object();
}

QString PasswordHash::make(const QByteArray &password, bool minimal)
{
    Q_ASSERT(serverCryptoReady);
    char out[crypto_pwhash_STRBYTES];
    // The minimal setting uses libsodium's lowest cost limits, while the other uses its
    // interactive ones.
    const unsigned long long ops = minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t memory = minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // The output string contains the algorithm, its parameters and the salt, so it can be stored
    // alone; an empty result means hashing failed.
    if (crypto_pwhash_str_alg(out, password.constData(), size_t(password.size()), ops, memory,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool PasswordHash::matches(const QByteArray &hash, const QByteArray &password)
{
    // Verification reads the cost from the stored string, so hashes made with either setting can
    // be checked.
    return crypto_pwhash_str_verify(hash.constData(), password.constData(), size_t(password.size())) == 0;
}

} // namespace vesko
