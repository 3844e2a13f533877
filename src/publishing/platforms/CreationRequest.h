#pragma once
// The one way the platform clients send a request that creates something the user sees (a Page post, a photo or
// video published with its text, an Instagram publication, a LinkedIn post, an X post).
//
// The request is never repeated by the transport (HttpRequest::Resend::never). When its answer does not say
// clearly what happened, the post may be live, so the failure is never a plain one the user would simply retry:
// a time-out, a cut connection, a repeat the transport refused or a 5xx status throw SocialError::unknownOutcome.
// A request that surely never reached the service (a refused connection, an unknown host) throws the request
// core's NetworkError unchanged; any other status is returned for the client to read (a 4xx is a refusal).
//
// Once the client found no refusal in a 2xx answer, createdId() reads what the service created: the service took
// the request, so an answer that does not name it (no identifier, a body that is not the service's JSON) is an
// unknown outcome too, never a refusal the user would simply send again. A body cut after the status already
// ended the request as a transport failure, which sendCreation() throws as an unknown outcome.
#include "backend/http/HttpCancellation.h"
#include "backend/http/HttpRequest.h"
#include "model/social/SocialError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesko {

class HttpClient;

QCoro::Task<HttpResponse> sendCreation(HttpClient &http, HttpRequest request, HttpCancellation cancellation = {});

// The identifier that an accepted (2xx) creation's answer gives: the `header` when it is set and the answer carries
// it, else the first of `bodyPaths` (a member of the JSON body reached through its keys: {"data", "id"}) that holds
// text. Empty text counts as none. Throws SocialError::unknownOutcome when there is none.
QString createdId(const HttpResponse &response, const QList<QStringList> &bodyPaths, const QByteArray &header = {});

// False when the unclear creation ended because it was cancelled (by its caller, or because its client or network
// manager went away): the client that would look for the post may be gone, so nothing more may be sent.
bool mayLookAfter(const SocialError &unclear);

// Waits for the one look for the post of an unclear creation. A look cut short (its client or network manager went
// away) leaves the creation's outcome unknown: `unclear` is thrown, never the plain "interrupted" failure that a
// later "Publier maintenant" would send again.
QCoro::Task<std::optional<QString>> lookedAfter(QCoro::Task<std::optional<QString>> lookup, SocialError unclear);

} // namespace vesko
