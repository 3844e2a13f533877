/*
 * Builds the public post addresses and the failure texts that the desktop and the server share.
 */
#include "publishing/platforms/PublicationText.h"

#include "model/social/SocialError.h"

using namespace Qt::StringLiterals;

namespace vesko::publication {

QString xHandle(const QString &displayName)
{
    // "@alice" gives "alice"; a name without a leading "@", such as "Alice", gives "i".
    return displayName.startsWith(u'@') ? displayName.mid(1) : u"i"_s;
}

QString linkedInPermalink(const QString &postURN)
{
    return u"https://"_s + linkedInWebHost + u"/feed/update/"_s + postURN + u"/"_s;
}

QString xPermalink(const QString &handle, const QString &postId)
{
    return u"https://"_s + xWebHost + u"/"_s + handle + u"/status/"_s + postId;
}

// The stored exception is rethrown so its type can be found: an Error gives its own message, any
// other std::exception the generic sentence.
QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &) {
        return u"Erreur inattendue pendant la publication."_s;
    }
}

bool isUnknownOutcome(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SocialError &e) {
        return e.kind() == SocialError::Kind::unknownOutcome;
    } catch (...) {
        // Any other type, SocialError or not, counts as a known outcome.
        return false;
    }
}

QString unknownOutcomeText()
{
    // The text comes from an unknownOutcome error with an empty payload.
    return SocialError::unknownOutcome({}).message();
}

} // namespace vesko::publication
