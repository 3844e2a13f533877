#pragma once
// The failures of the website analyzer, each with the French text the user reads.
#include "model/store/Error.h"

namespace vesko {

class WebsiteAnalyzerError : public Error {
public:
    enum class Kind { loadFailed, invalidURL, busy, sandboxUnavailable };

    // "Impossible de charger le site : " + reason.
    static WebsiteAnalyzerError loadFailed(const QString &reason);
    static WebsiteAnalyzerError invalidURL();
    // A snapshot was asked for while another one runs on the same analyzer.
    static WebsiteAnalyzerError busy();
    // The browser could not isolate the pages it opens here; `explanation` is the whole French text.
    static WebsiteAnalyzerError sandboxUnavailable(const QString &explanation);

    Kind kind() const { return m_kind; }
    const QString &reason() const { return m_reason; }
    QString message() const override;

private:
    WebsiteAnalyzerError(Kind kind, QString reason)
        : m_kind(kind)
        , m_reason(std::move(reason))
    {
    }

    Kind m_kind;
    QString m_reason;
};

} // namespace vesko
