/*
 * Turns a server's model list into a LocalModelStatus, and gives each state its French message for
 * the user and an English identifier.
 */
#include "ai/LocalModelStatus.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace vesko {

LocalModelStatus LocalModelStatus::fromModelList(int httpStatus, const QJsonObject &reply, const QString &model,
                                                 const QString &address)
{
    const QJsonValue data = reply.value(u"data"_s);
    // A status outside 2xx, or a "data" value that is missing or not an array, means the list
    // could not be read: unknown, not modelNotReady.
    if (httpStatus < 200 || httpStatus > 299 || !data.isArray())
        return {State::unknown, model, address};
    // Only a name without a colon gets a ":latest" twin: "tiny" matches "tiny" or "tiny:latest",
    // while "tiny:7b" matches only itself.
    const QString latest = model.contains(u':') ? QString() : model + u":latest"_s;
    for (const QJsonValue &entry : data.toArray()) {
        // Entries that are not objects, or that have no string id, are skipped rather than treated
        // as errors.
        const QJsonValue id = entry.toObject().value(u"id"_s);
        if (id.isString() && (id.toString() == model || (!latest.isEmpty() && id.toString() == latest)))
            return {State::available, model, address};
    }
    // The list was readable but contains no match.
    return {State::modelNotReady, model, address};
}

QString LocalModelStatus::message() const
{
    switch (m_state) {
    case State::available:
        return u"Disponible sur cet ordinateur."_s;
    case State::deviceNotEligible:
        return u"Le serveur de modèles doit tourner sur cet ordinateur : l'adresse « "_s + m_address
               + u" » est refusée (seules 127.0.0.1, ::1 et localhost sont acceptées)."_s;
    case State::notEnabled:
        return u"Lance un serveur de modèles local sur cet ordinateur (Ollama, llama.cpp, LM Studio…) : aucun ne "
               u"répond à l'adresse « "_s
               + m_address + u" »."_s;
    case State::modelNotReady:
        return u"Le modèle « "_s + m_model
               + u" » n'est pas installé sur le serveur local. Télécharge-le (par exemple avec « ollama pull "_s
               + m_model + u" ») puis réessaie."_s;
    // unknown falls out of the switch to the generic text below, as does any value outside the
    // enum.
    case State::unknown:
        break;
    }
    return u"Le modèle local n'est pas disponible pour le moment."_s;
}

QString toString(LocalModelStatus::State state)
{
    switch (state) {
    case LocalModelStatus::State::available:
        return u"available"_s;
    case LocalModelStatus::State::deviceNotEligible:
        return u"deviceNotEligible"_s;
    case LocalModelStatus::State::notEnabled:
        return u"notEnabled"_s;
    case LocalModelStatus::State::modelNotReady:
        return u"modelNotReady"_s;
    case LocalModelStatus::State::unknown:
        break;
    }
    // The same fallback as message(): unknown and any unlisted value give "unknown".
    return u"unknown"_s;
}

} // namespace vesko
