#pragma once
// Failures of the social platform clients, the connection hand-offs and the media upload. One family, one case per
// way of failing; each case carries its own payload and gives its French text through message().
#include "model/SocialPlatform.h"
#include "model/store/Error.h"

#include <QString>

namespace vesko {

class SocialError : public Error {
public:
    enum class Kind {
        notConnected,        // platform(): the project has no usable account there
        unsupportedPlatform, // platform(): no client publishes there yet
        oauth,               // detail(): why a connection hand-off stopped
        graph,               // detail(): what the network refused or answered without
        upload,              // detail(): why a medium could not be sent
        timeout,             // detail(): the whole sentence, shown as is
        notConfigured,       // the backend or a signed-in account is missing
        instagramNeedsMedia,
        unknownOutcome, // detail(): what happened to the request that creates the post (for the log)
    };

    static SocialError notConnected(SocialPlatform platform);
    static SocialError unsupportedPlatform(SocialPlatform platform);
    static SocialError oauth(QString detail);
    static SocialError graph(QString detail);
    static SocialError upload(QString detail);
    static SocialError timeout(QString sentence);
    static SocialError notConfigured();
    static SocialError instagramNeedsMedia();
    // The request that creates the post got no clear answer (a time-out, a cut connection, a server error): the
    // post may be live. Its message says so and asks the user to check before publishing again.
    static SocialError unknownOutcome(QString detail);

    Kind kind() const { return m_kind; }
    // The platform of notConnected and unsupportedPlatform; facebook for the other cases.
    SocialPlatform platform() const { return m_platform; }
    // The case's text, as given when the error was raised; empty for the cases without one.
    const QString &detail() const { return m_detail; }
    QString message() const override;
    // "graph: HTTP 500": for test failures.
    QString toString() const;

private:
    SocialError(Kind kind, SocialPlatform platform, QString detail);

    Kind m_kind;
    SocialPlatform m_platform;
    QString m_detail;
};

} // namespace vesko
