#include "backend/SupabaseError.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Every text is looked up under the "SupabaseError" context, and the French sentence is the source
// text.
QString translated(const char *text)
{
    return QCoreApplication::translate("SupabaseError", text);
}

} // namespace

SupabaseError::SupabaseError(Kind kind, int status, std::optional<QString> code, QString serverMessage)
    : m_kind(kind)
    , m_status(status)
    , m_code(std::move(code))
    , m_serverMessage(std::move(serverMessage))
{
}

// Only api errors carry a route; every other factory keeps the default Route::other.
SupabaseError SupabaseError::api(int status, std::optional<QString> code, QString serverMessage, Route route)
{
    SupabaseError error(Kind::api, status, std::move(code), std::move(serverMessage));
    error.m_route = route;
    return error;
}
SupabaseError SupabaseError::notConfigured()
{
    return SupabaseError(Kind::notConfigured);
}
SupabaseError SupabaseError::notSignedIn()
{
    return SupabaseError(Kind::notSignedIn);
}
SupabaseError SupabaseError::invalidResponse()
{
    return SupabaseError(Kind::invalidResponse);
}
SupabaseError SupabaseError::otherAccountLink()
{
    return SupabaseError(Kind::otherAccountLink);
}

QString SupabaseError::message() const
{
    // Non-api kinds end here with a fixed sentence; api breaks out to the code lookup below.
    switch (m_kind) {
    case Kind::notConfigured:
        return translated("Le serveur VeskoDesk n'est pas configuré.");
    case Kind::notSignedIn:
        return translated("Connecte-toi à ton compte VeskoDesk pour continuer.");
    case Kind::invalidResponse:
        return translated("Réponse inattendue du serveur.");
    case Kind::otherAccountLink:
        return translated("Ce lien concerne un autre compte VeskoDesk. Déconnecte-toi, puis ouvre-le à nouveau.");
    case Kind::api:
        break;
    }
    // A missing code becomes an empty text that matches no known code, so the server's message is
    // shown.
    const QString code = m_code.value_or(QString());
    // "invalid_grant" means wrong credentials only when an auth route answered; from other routes
    // it falls through to the server's message.
    if (code == u"invalid_credentials" || (code == u"invalid_grant" && m_route == Route::auth))
        return translated("E-mail ou mot de passe incorrect.");
    if (code == u"email_not_confirmed")
        return translated("Confirme ton adresse e-mail avant de te connecter.");
    if (code == u"user_already_exists" || code == u"email_exists")
        return translated("Un compte existe déjà avec cette adresse.");
    if (code == u"weak_password")
        return translated("Le mot de passe est trop faible.");
    if (code == u"over_email_send_rate_limit" || code == u"over_request_rate_limit")
        return translated("Trop de tentatives. Réessaie dans quelques minutes.");
    // The server's own text, untranslated.
    return m_serverMessage;
}

QString SupabaseError::toString() const
{
    switch (m_kind) {
    case Kind::api:
        // For example, api(400, "weak_password", "Password too short") gives "api 400
        // weak_password: Password too short".
        return u"api %1 %2: %3"_s.arg(m_status).arg(m_code.value_or(u"(no code)"_s), m_serverMessage);
    case Kind::notConfigured:
        return u"notConfigured"_s;
    case Kind::notSignedIn:
        return u"notSignedIn"_s;
    case Kind::invalidResponse:
        return u"invalidResponse"_s;
    case Kind::otherAccountLink:
        return u"otherAccountLink"_s;
    }
    // Reached only when m_kind holds a value outside the enum.
    return {};
}

} // namespace vesko
