#pragma once
// Failures of the backend client: an answer outside 200-299 (or an error carried back in an e-mail link), no
// usable configuration, nobody signed in, or a 2xx answer without what the client needs.
#include "model/store/Error.h"

#include <QString>

#include <optional>

namespace vesko {

class SupabaseError : public Error {
public:
    enum class Kind {
        api, // status(), code(), serverMessage()
        notConfigured,
        notSignedIn,
        invalidResponse,
        otherAccountLink, // an e-mail link of another account while somebody is signed in
    };

    // Which family of routes answered: a code can mean another thing on each ("invalid_grant" is a wrong e-mail
    // or password on the auth routes, a refused renewal elsewhere).
    enum class Route { auth, other };

    static SupabaseError api(int status, std::optional<QString> code, QString serverMessage,
                             Route route = Route::other);
    static SupabaseError notConfigured();
    static SupabaseError notSignedIn();
    static SupabaseError invalidResponse();
    static SupabaseError otherAccountLink();

    Kind kind() const { return m_kind; }
    // The HTTP status of an api error; 0 when the answer was not HTTP, and for the other cases.
    int status() const { return m_status; }
    // The server's error code, compared exactly when choosing the message.
    const std::optional<QString> &code() const { return m_code; }
    const QString &serverMessage() const { return m_serverMessage; }
    Route route() const { return m_route; }
    // The French text for the known codes, else the server's own message unchanged.
    QString message() const override;
    // "api 400 weak_password: …": for test failures.
    QString toString() const;

private:
    explicit SupabaseError(Kind kind, int status = 0, std::optional<QString> code = {}, QString serverMessage = {});

    Kind m_kind;
    int m_status;
    std::optional<QString> m_code;
    QString m_serverMessage;
    Route m_route = Route::other;
};

} // namespace vesko
