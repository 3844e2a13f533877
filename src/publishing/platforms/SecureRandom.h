#pragma once
// Where the hand-offs take their unguessable bytes from. Injectable so that tests can make the source fail.
#include <QByteArray>

#include <functional>
#include <optional>

namespace vesko {

// `count` bytes from a secure random source, or nothing when the source failed.
using SecureRandom = std::function<std::optional<QByteArray>(qsizetype count)>;

// The kernel's random source (getrandom); nothing when it reports an error or gives fewer bytes than asked.
SecureRandom systemSecureRandom();

} // namespace vesko
