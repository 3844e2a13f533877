/*
 * Keeps accounts in the secret store: one JSON record per user under userKeyPrefix plus the
 * lowercased e-mail, and the current session as JSON under the session key. Sign-up and sign-in
 * write both items, and later operations find the user through the stored session's e-mail.
 * Sign-out and deletion remove items without reporting failures. No coroutine here awaits
 * anything; refusals are thrown as AccountError, and failed saves as the store's Error. Operations
 * that need mail are refused or yield nothing.
 */
#include "backend/LocalAccountService.h"

#include "backend/AccountError.h"
#include "backend/BackendLog.h"
#include "backend/PasswordVerifier.h"
#include "backend/TextRules.h"
#include "model/Graphemes.h"
#include "model/SecretStore.h"
#include "model/store/Error.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

[[noreturn]] void refuse(AccountError::Kind kind)
{
    throw AccountError(kind);
}

} // namespace

// Lowercase hex of the SHA-256 digest, 64 characters for any input.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// createdAt is stored as a number of seconds from the reference date, the form fromJson reads
// back.
QByteArray LocalAccountService::StoredUser::toJson() const
{
    const QJsonObject object{{u"id"_s, id},
                             {u"email"_s, email},
                             {u"displayName"_s, displayName},
                             {u"passwordHash"_s, passwordHash},
                             {u"createdAt"_s, secondsSinceReferenceDate(createdAt)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Any missing or non-string field, a non-number createdAt, or a date that converts to an invalid
// one gives nothing, so a damaged record reads as no user.
std::optional<LocalAccountService::StoredUser> LocalAccountService::StoredUser::fromJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char16_t *key : {u"id", u"email", u"displayName", u"passwordHash"}) {
        if (!object.value(QStringView(key)).isString())
            return std::nullopt;
    }
    if (!object.value(u"createdAt"_s).isDouble())
        return std::nullopt;
    const QDateTime created = dateFromReferenceSeconds(object.value(u"createdAt"_s).toDouble());
    if (!created.isValid())
        return std::nullopt;
    return StoredUser{object.value(u"id"_s).toString(), object.value(u"email"_s).toString(),
                      object.value(u"displayName"_s).toString(), object.value(u"passwordHash"_s).toString(), created};
}

LocalAccountService::LocalAccountService(SecretStore &keychain, QString sessionKey, WallClock clock)
    : m_keychain(keychain)
    , m_sessionKey(std::move(sessionKey))
    , m_clock(clock ? std::move(clock) : systemWallClock())
{
}

// The address is lowercased here but not trimmed; signIn trims it first. Unlike signUp's strict
// read, a read failure is logged and treated as no user.
std::optional<LocalAccountService::StoredUser> LocalAccountService::loadUser(const QString &email) const
{
    try {
        const std::optional<QString> text = m_keychain.read(userKeyPrefix + email.toLower());
        if (!text)
            return std::nullopt;
        return StoredUser::fromJson(text->toUtf8());
    } catch (const Error &error) {
        qCWarning(lcBackend).noquote() << "a local user record could not be read:" << error.message();
        return std::nullopt;
    }
}

void LocalAccountService::saveUser(const StoredUser &user)
{
    m_keychain.save(QString::fromUtf8(user.toJson()), userKeyPrefix + user.email.toLower());
}

void LocalAccountService::saveSession(const UserSession &session)
{
    m_keychain.save(QString::fromUtf8(session.toJson()), m_sessionKey);
}

std::optional<UserSession> LocalAccountService::readSession() const
{
    try {
        const std::optional<QString> text = m_keychain.read(m_sessionKey);
        if (!text)
            return std::nullopt;
        return UserSession::fromJson(text->toUtf8());
    } catch (const Error &error) {
        qCWarning(lcBackend).noquote() << "the local session could not be read:" << error.message();
        return std::nullopt;
    }
}

QCoro::Task<std::optional<UserSession>> LocalAccountService::restoreSession()
{
    co_return readSession();
}

QCoro::Task<SignUpOutcome> LocalAccountService::signUp(QString email, QString password, QString displayName)
{
    validateCredentials(email, password);
    const QString key = trimmedSpacesAndTabs(email).toLower();
    // Read strictly: a record that cannot be read now (a locked keyring, a dismissed prompt) or not decoded is
    // still somebody's account, and a save here would replace it.
    if (m_keychain.read(userKeyPrefix + key))
        refuse(AccountError::Kind::emailAlreadyUsed);
    StoredUser user;
    user.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    user.email = key;
    user.displayName = trimmedSpacesAndTabs(displayName);
    user.passwordHash = PasswordVerifier::make(password);
    user.createdAt = m_clock();
    saveUser(user);
    const UserSession session = user.session();
    saveSession(session);
    co_return SignUpOutcome::signedIn(session);
}

// A missing user and a wrong password are handled alike, as a mismatch. A matchToUpgrade result
// rehashes the password with the current verifier.
QCoro::Task<UserSession> LocalAccountService::signIn(QString email, QString password)
{
    std::optional<StoredUser> user = loadUser(trimmedSpacesAndTabs(email));
    const PasswordVerifier::Check check = user ? PasswordVerifier::check(password, user->passwordHash, user->id)
                                               : PasswordVerifier::Check::mismatch;
    if (check == PasswordVerifier::Check::mismatch)
        refuse(AccountError::Kind::invalidCredentials);
    if (check == PasswordVerifier::Check::matchToUpgrade) {
        try {
            user->passwordHash = PasswordVerifier::make(password);
            saveUser(*user);
        } catch (const Error &) {
            // The older verifier stays and still works; the next sign-in tries the upgrade again.
        }
    }
    // The user is known to exist here, since a missing user always gives mismatch and is refused
    // above.
    const UserSession session = user->session();
    saveSession(session);
    co_return session;
}

// Only the session item is removed; the user record stays, so the account can sign in again.
QCoro::Task<> LocalAccountService::signOut()
{
    // Never throws: a removal the keyring refused is followed up by the application's store (RetryingSecretStore),
    // and reported by the account store.
    static_cast<void>(m_keychain.remove(m_sessionKey));
    co_return;
}

// The throw is carried by the returned task and reaches whoever awaits it.
QCoro::Task<> LocalAccountService::sendPasswordReset(QString)
{
    refuse(AccountError::Kind::unsupported);
    co_return;
}

// The new name is written to both the user record and the session, so the next restoreSession
// returns it. A session with no matching record gives invalidCredentials.
QCoro::Task<UserSession> LocalAccountService::updateProfile(QString displayName)
{
    std::optional<UserSession> current = readSession();
    if (!current)
        refuse(AccountError::Kind::invalidCredentials);
    std::optional<StoredUser> user = loadUser(current->email);
    if (!user)
        refuse(AccountError::Kind::invalidCredentials);
    user->displayName = displayName;
    saveUser(*user);
    current->displayName = displayName;
    saveSession(*current);
    co_return *current;
}

// The length is counted in graphemes, so eight emoji pass, and it is checked before anything is
// read. Only the user record is rewritten.
QCoro::Task<> LocalAccountService::changePassword(QString newPassword)
{
    if (graphemeCount(newPassword) < 8)
        refuse(AccountError::Kind::weakPassword);
    const std::optional<UserSession> current = readSession();
    if (!current)
        refuse(AccountError::Kind::invalidCredentials);
    std::optional<StoredUser> user = loadUser(current->email);
    if (!user)
        refuse(AccountError::Kind::invalidCredentials);
    user->passwordHash = PasswordVerifier::make(newPassword);
    saveUser(*user);
    co_return;
}

// Every link yields nothing, which the account store counts as completed with no sign-in.
QCoro::Task<std::optional<UserSession>> LocalAccountService::handleAuthCallback(QUrl)
{
    co_return std::nullopt;
}

QCoro::Task<> LocalAccountService::deleteAccount(QString confirmation)
{
    const std::optional<UserSession> current = readSession();
    if (!current)
        refuse(AccountError::Kind::invalidCredentials);
    if (current->email.toLower() != confirmation.toLower())
        refuse(AccountError::Kind::invalidCredentials);
    // As at sign-out, failures are followed up and reported by the application's store.
    static_cast<void>(m_keychain.remove(userKeyPrefix + current->email.toLower()));
    static_cast<void>(m_keychain.remove(m_sessionKey));
    co_return;
}

} // namespace vesko
