/*
 * Builds each AIProviderError through a named constructor that fills only the fields its kind
 * uses. It also turns both error types into the French sentence the user reads. For the http,
 * invalidResponse and refused kinds, the payload goes to withReason together with a lead-in.
 */
#include "ai/AIProviderError.h"

#include "model/store/ReasonSentence.h"

using namespace Qt::StringLiterals;

namespace vesko {

AIProviderError AIProviderError::missingAPIKey(AIProviderKind provider)
{
    // Fields a kind does not set keep their defaults (Claude, text, 0, empty), so provider() on an
    // http error reports Claude.
    AIProviderError e(Kind::missingAPIKey);
    e.m_provider = provider;
    return e;
}

AIProviderError AIProviderError::unsupported(AICapability capability, AIProviderKind provider)
{
    AIProviderError e(Kind::unsupported);
    e.m_capability = capability;
    e.m_provider = provider;
    return e;
}

AIProviderError AIProviderError::http(int status, const QString &message)
{
    AIProviderError e(Kind::http);
    e.m_status = status;
    e.m_text = message;
    return e;
}

AIProviderError AIProviderError::invalidResponse(const QString &text)
{
    AIProviderError e(Kind::invalidResponse);
    e.m_text = text;
    return e;
}

AIProviderError AIProviderError::refused(const QString &text)
{
    AIProviderError e(Kind::refused);
    e.m_text = text;
    return e;
}

QString AIProviderError::message() const
{
    switch (m_kind) {
    case Kind::missingAPIKey:
        return u"Aucune clé API enregistrée pour "_s + displayName(m_provider) + u". Ajoute-la dans Réglages › IA."_s;
    case Kind::unsupported:
        return displayName(m_provider) + u" ne prend pas en charge la génération "_s + frenchName(m_capability)
               + u" dans VeskoDesk."_s;
    case Kind::http:
        // A key outside any workspace is explained whatever the provider, and the raw message is not shown.
        if (m_text.contains(u"anthropic-workspace-id"_s, Qt::CaseSensitive)) {
            return u"Ta clé Claude n'est rattachée à aucun espace de travail ("_s + QString::number(m_status)
                   + u"). Renseigne l'espace de travail dans Réglages › Intelligence artificielle, ou crée la clé dans "
                     u"un espace de travail."_s;
        }
        return withReason(u"Le fournisseur a répondu "_s + QString::number(m_status) + u" : "_s, m_text);
    case Kind::invalidResponse:
        return withReason(u"Réponse inattendue du fournisseur : "_s, m_text);
    case Kind::refused:
        return withReason(u"Le modèle a refusé la demande : "_s, m_text);
    }
    // Reached only if m_kind holds a value outside the enumerators; the message is then empty.
    return {};
}

QString AITransportError::message() const
{
    QString reason;
    switch (m_kind) {
    case Kind::timedOut:
        reason = u"le délai d'attente est dépassé"_s;
        break;
    case Kind::cannotConnect:
        reason = u"la connexion a échoué"_s;
        break;
    case Kind::cancelled:
        reason = u"la demande a été annulée"_s;
        break;
    case Kind::insecureRedirect:
        reason = u"le serveur a redirigé la demande vers un autre hôte"_s;
        break;
    case Kind::other:
        reason = u"erreur réseau"_s;
        break;
    }
    // For example, timedOut with detail "5 s" and host "h" gives "Impossible de joindre h : le
    // délai d'attente est dépassé (5 s)."
    if (!m_detail.isEmpty())
        reason += u" ("_s + m_detail + u')';
    // An empty host names "le fournisseur" instead; the cancelled error AIService throws after a
    // destroyed service has an empty host.
    const QString host = m_host.isEmpty() ? u"le fournisseur"_s : m_host;
    return u"Impossible de joindre "_s + host + u" : "_s + reason + u'.';
}

} // namespace vesko
