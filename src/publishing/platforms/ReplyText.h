#pragma once
// The readable text of a refused reply, for the LinkedIn and X clients: what the service says when it says it,
// as plain text (never JSON), followed by the status.
#include <QByteArray>
#include <QString>

#include <optional>

namespace vesko {

// The first 300 bytes of `body` as UTF-8, a character cut at the end or an invalid sequence becoming U+FFFD;
// "HTTP <status>" for an empty body.
QString replyExcerpt(const QByteArray &body, int status);

// "<detail> (HTTP <status>)". The detail is taken as it is: a "%1" in the service's message stays "%1".
QString withStatus(const QString &detail, int status);

// The text of a refusal whose service message, when the client found one, is `detail`:
// - 5xx: "Le service a rencontré une erreur interne", then " : " and the service's short message when there is one
//   (`detail`, a JSON body's "error"."message" or "error" text, or a body that is neither JSON nor markup);
// - otherwise `detail`; else, for a JSON body that names no message, "Le service a refusé la demande" (4xx) or
//   "Réponse inattendue du service"; else the body's start (replyExcerpt);
// each followed by " (HTTP <status>)".
QString refusalText(const std::optional<QString> &detail, const QByteArray &body, int status);

} // namespace vesko
