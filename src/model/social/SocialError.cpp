/*
 * Builds social publishing errors through one named factory per kind, each passing a platform or a
 * detail to the private constructor. The errors render either as translatable French messages or
 * as short diagnostic text. Only the fixed sentences go through QCoreApplication::translate under
 * the "SocialError" context; a detail is appended by withReason, or returned whole for timeout.
 * toString picks each name by the kind's integer value, so its name table depends on the Kind
 * declaration order.
 */
#include "model/social/SocialError.h"

#include "model/store/ReasonSentence.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace vesko {

SocialError::SocialError(Kind kind, SocialPlatform platform, QString detail)
    : m_kind(kind)
    , m_platform(platform)
    , m_detail(std::move(detail))
{
}

SocialError SocialError::notConnected(SocialPlatform platform)
{
    return SocialError(Kind::notConnected, platform, {});
}

SocialError SocialError::unsupportedPlatform(SocialPlatform platform)
{
    return SocialError(Kind::unsupportedPlatform, platform, {});
}

SocialError SocialError::oauth(QString detail)
{
    // The empty braces value-initialize the platform to the enum's zero value, facebook. This
    // applies to every case that has no platform of its own.
    return SocialError(Kind::oauth, {}, std::move(detail));
}
SocialError SocialError::graph(QString detail)
{
    return SocialError(Kind::graph, {}, std::move(detail));
}
SocialError SocialError::upload(QString detail)
{
    return SocialError(Kind::upload, {}, std::move(detail));
}
SocialError SocialError::timeout(QString sentence)
{
    return SocialError(Kind::timeout, {}, std::move(sentence));
}
SocialError SocialError::notConfigured()
{
    return SocialError(Kind::notConfigured, {}, {});
}
SocialError SocialError::instagramNeedsMedia()
{
    return SocialError(Kind::instagramNeedsMedia, {}, {});
}
SocialError SocialError::unknownOutcome(QString detail)
{
    return SocialError(Kind::unknownOutcome, {}, std::move(detail));
}

QString SocialError::message() const
{
    switch (m_kind) {
    case Kind::notConnected:
        return QCoreApplication::translate("SocialError", "Aucun compte %1 n'est relié à ce projet.")
            .arg(displayName(m_platform));
    case Kind::unsupportedPlatform:
        return QCoreApplication::translate("SocialError", "La publication sur %1 arrive bientôt.")
            .arg(displayName(m_platform));
    case Kind::oauth:
        // withReason appends the detail after the translated prefix; the detail itself is not
        // translated.
        return withReason(QCoreApplication::translate("SocialError", "Connexion interrompue : "), m_detail);
    case Kind::graph:
        return withReason(QCoreApplication::translate("SocialError", "Le réseau a refusé la publication : "), m_detail);
    case Kind::upload:
        return withReason(QCoreApplication::translate("SocialError", "Envoi du média impossible : "), m_detail);
    case Kind::timeout:
        // The raiser wrote the whole sentence.
        return m_detail;
    case Kind::notConfigured:
        return QCoreApplication::translate(
            "SocialError", "La connexion aux réseaux nécessite le serveur VeskoDesk et un compte connecté.");
    case Kind::instagramNeedsMedia:
        return QCoreApplication::translate("SocialError", "Instagram exige une image ou une vidéo.");
    case Kind::unknownOutcome:
        return QCoreApplication::translate("SocialError",
                                           "La publication a été interrompue : son résultat est inconnu. Vérifie "
                                           "sur le réseau avant de publier à nouveau.");
    }
    // Reached only for a value outside the enumerators; it then returns the raw detail.
    return m_detail;
}

QString SocialError::toString() const
{
    // Indexed by the kind's integer value, so the nine names must stay in the enum's declaration
    // order. For example, timeout is 5 and picks "timeout".
    static const char16_t *const names[] = {
        u"notConnected",  u"unsupportedPlatform", u"oauth",         u"graph", u"upload", u"timeout",
        u"notConfigured", u"instagramNeedsMedia", u"unknownOutcome"};
    QString text = QString::fromUtf16(names[int(m_kind)]);
    // The two platform kinds append the raw platform value, for example "notConnected: instagram".
    // The other kinds append the detail only when there is one, giving "graph: HTTP 500" or a bare
    // "notConfigured".
    if (m_kind == Kind::notConnected || m_kind == Kind::unsupportedPlatform)
        text += u": "_s + rawValue(m_platform);
    else if (!m_detail.isEmpty())
        text += u": "_s + m_detail;
    return text;
}

} // namespace vesko
