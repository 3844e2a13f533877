#pragma once
// The server's secrets at work: random tokens, SHA-256 digests of stored tokens, secretbox sealing of stored
// credentials, HS256 access tokens and Argon2id password hashes (computed where the caller runs: see PasswordChecks).
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesko {

namespace ServerCrypto {

// `bytes` random bytes from the system's source.
QByteArray randomBytes(int bytes);
// A random token of `bytes` bytes in base64url without padding.
QString randomToken(int bytes = 32);
// 32 lower-case hexadecimal digits of 128 random bits.
QString randomName();
// The hexadecimal SHA-256 of a token; what the database keeps instead of the token.
QString digest(const QString &token);
QByteArray base64Url(const QByteArray &bytes);
// Constant-time comparison.
bool equal(const QByteArray &a, const QByteArray &b);

} // namespace ServerCrypto

// Seals and opens stored secrets with a 32-byte key (XSalsa20-Poly1305); sealed texts are base64.
class SecretBox {
public:
    explicit SecretBox(QByteArray key);
    bool isValid() const { return m_key.size() == 32; }
    QString seal(const QByteArray &plain) const;
    // Nothing when the text was not sealed with this key or was altered.
    std::optional<QByteArray> open(const QString &sealed) const;

private:
    QByteArray m_key;
};

// HS256 access tokens.
class TokenSigner {
public:
    explicit TokenSigner(QByteArray secret);
    QString sign(const QJsonObject &claims) const;
    // The claims of a token this signer made; nothing for any other text. Expiry is the caller's business.
    std::optional<QJsonObject> verify(const QString &token) const;

private:
    QByteArray m_secret;
};

// Argon2id password hashes, computed on the calling thread (64 MB and a good part of a second each); `minimal`
// lowers the cost for tests only.
namespace PasswordHash {

// The hash of `password`; empty when there was not the memory to compute it.
QString make(const QByteArray &password, bool minimal);
bool matches(const QByteArray &hash, const QByteArray &password);

} // namespace PasswordHash

} // namespace vesko
