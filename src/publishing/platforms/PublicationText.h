#pragma once
// What a publication's outcome is written with, the same on the desktop's dispatcher and on the server's
// publishing loop: the public addresses built from a published identifier, the X handle of such an address, the
// French text of a failure, and the text of a publication whose outcome is unknown.
#include <QString>

#include <exception>

namespace vesko {

namespace publication {

inline const QString linkedInWebHost = QStringLiteral("www.linkedin.com");
inline const QString xWebHost = QStringLiteral("x.com");

// The handle of an X address: the display name without its "@", or "i" (X's own redirect) otherwise.
QString xHandle(const QString &displayName);
// "https://www.linkedin.com/feed/update/<urn>/".
QString linkedInPermalink(const QString &postURN);
// "https://x.com/<handle>/status/<id>".
QString xPermalink(const QString &handle, const QString &postId);
// The French text of a failure: an Error's message, a generic sentence for anything else.
QString errorText(const std::exception_ptr &error);
// The request that creates the post got no clear answer: the post may be live, so it is never sent again by
// itself and the user is asked to check first.
QString unknownOutcomeText();
// True when the failure is SocialError::unknownOutcome.
bool isUnknownOutcome(const std::exception_ptr &error);

} // namespace publication

} // namespace vesko
