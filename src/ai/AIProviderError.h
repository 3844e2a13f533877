#pragma once
// The errors of the AI subsystem, each with the French text the user reads. Messages never carry a key.
#include "ai/AIProviderKind.h"
#include "model/store/Error.h"

namespace vesko {

class AIProviderError : public Error {
public:
    enum class Kind { missingAPIKey, unsupported, http, invalidResponse, refused };

    static AIProviderError missingAPIKey(AIProviderKind provider);
    static AIProviderError unsupported(AICapability capability, AIProviderKind provider);
    static AIProviderError http(int status, const QString &message);
    static AIProviderError invalidResponse(const QString &text);
    static AIProviderError refused(const QString &text);

    Kind kind() const { return m_kind; }
    // The provider named by missingAPIKey and unsupported.
    AIProviderKind provider() const { return m_provider; }
    AICapability capability() const { return m_capability; }
    // The HTTP status of http (0 when the reply was no HTTP reply).
    int status() const { return m_status; }
    // The payload text of http, invalidResponse and refused.
    const QString &text() const { return m_text; }

    QString message() const override;

private:
    explicit AIProviderError(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind;
    AIProviderKind m_provider = AIProviderKind::claude;
    AICapability m_capability = AICapability::text;
    int m_status = 0;
    QString m_text;
};

// A request that never got an HTTP answer: no connection, a time-out, a cancelled transfer or a refused redirect.
// The text names the host only, never the path or query of the URL.
class AITransportError : public Error {
public:
    enum class Kind { timedOut, cannotConnect, cancelled, insecureRedirect, other };

    AITransportError(Kind kind, QString host, QString detail = {})
        : m_kind(kind)
        , m_host(std::move(host))
        , m_detail(std::move(detail))
    {
    }

    Kind kind() const { return m_kind; }
    const QString &host() const { return m_host; }
    QString message() const override;

private:
    Kind m_kind;
    QString m_host;
    QString m_detail;
};

} // namespace vesko
