/*
 * Maps each AccountError kind to its French message and passes that message through Qt's
 * translation under the "AccountError" context, so a translation catalog can replace the French
 * text.
 */
#include "backend/AccountError.h"

#include <QCoreApplication>

namespace vesko {

QString AccountError::message() const
{
    // Stays empty for a value outside the listed kinds.
    const char *text = "";
    switch (m_kind) {
    case Kind::invalidEmail:
        text = "Cette adresse e-mail n'est pas valide.";
        break;
    case Kind::weakPassword:
        text = "Le mot de passe doit contenir au moins 8 caractères.";
        break;
    case Kind::emailAlreadyUsed:
        text = "Un compte existe déjà avec cette adresse.";
        break;
    case Kind::invalidCredentials:
        text = "E-mail ou mot de passe incorrect.";
        break;
    case Kind::unsupported:
        text = "Cette action nécessite le serveur VeskoDesk.";
        break;
    case Kind::passwordProtectionFailed:
        text = "Impossible de protéger le mot de passe sur cet ordinateur.";
        break;
    }
    return QCoreApplication::translate("AccountError", text);
}

} // namespace vesko
