/*
 * Builds each kind of website-analyzer failure through a named factory and turns it into the
 * French text the user reads. Only loadFailed and sandboxUnavailable carry a reason, which
 * message() either appends to a fixed prefix or returns whole.
 */
#include "ai/website/WebsiteAnalyzerError.h"

using namespace Qt::StringLiterals;

namespace vesko {

WebsiteAnalyzerError WebsiteAnalyzerError::loadFailed(const QString &reason)
{
    return {Kind::loadFailed, reason};
}
WebsiteAnalyzerError WebsiteAnalyzerError::invalidURL()
{
    return {Kind::invalidURL, {}};
}
WebsiteAnalyzerError WebsiteAnalyzerError::busy()
{
    return {Kind::busy, {}};
}
WebsiteAnalyzerError WebsiteAnalyzerError::sandboxUnavailable(const QString &explanation)
{
    return {Kind::sandboxUnavailable, explanation};
}

QString WebsiteAnalyzerError::message() const
{
    switch (m_kind) {
    case Kind::loadFailed:
        return u"Impossible de charger le site : "_s + m_reason;
    case Kind::invalidURL:
        return u"Cette adresse web n'est pas valide."_s;
    case Kind::sandboxUnavailable:
        return m_reason;
    case Kind::busy:
        break;
    }
    // Only busy reaches this line: it breaks out of the switch, and this return also covers any
    // value outside the enum.
    return u"Une analyse de site est déjà en cours : attends qu'elle se termine."_s;
}

} // namespace vesko
