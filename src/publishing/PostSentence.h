#pragma once
// What a post says to the user about what happens to it, wherever it is shown (its sheet, its card): the sentence the
// publisher, the scheduler or the cloud wrote in its lastError (its failed networks, what the server does with it,
// why an answer or a take-back was not confirmed), as long as it is not published: a published post has nothing
// left to say. Whatever its status otherwise: a post left to the server stays scheduled while it tells why nothing
// leaves this computer.
#include <QString>

#include <optional>

namespace vesko {

class Post;

// Nothing when the post is published or holds no sentence.
std::optional<QString> postSentence(const Post &post);

// The lines of postSentence() that the post's failed networks do not already show beside their own error (a line
// "<Réseau> : <message>" written from a failed switched-on variant's message), in order; nothing when none is left.
std::optional<QString> postSentenceBeyondNetworks(const Post &post);

} // namespace vesko
