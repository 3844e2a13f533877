#pragma once
// Every sentence a post says of the copy the backend may hold of it, and which one goes with what this computer knows
// of that copy. The cloud publishing service decides what it knows; the scheduler, the sign-out and the views only
// show what it chose.
#include <QString>
#include <QStringList>

namespace vesko {

class CloudSentences {
public:
    // Marked mirrored: the backend publishes it, and this computer sends nothing for it.
    static inline const QString leftToServerText = QStringLiteral(
        "Cette publication est confiée au serveur VeskoDesk : rien n'a été publié depuis cet "
        "ordinateur.");
    // Held because a request that may have left the copy on the backend went unanswered (a push, a put-back, or the
    // take-back of a post planned from Telegram that an import asked for): the backend may hold it or not.
    static inline const QString sendingUnansweredText = QStringLiteral(
        "Le serveur VeskoDesk n'a pas répondu : il détient peut-être cette publication et peut la publier à sa date. "
        "L'application le lui demande avant de la publier depuis cet ordinateur.");
    // The same while nobody, or another user, is signed in: nothing can ask that backend until the user signs in.
    static inline const QString sendingUnansweredSignedOutText = QStringLiteral(
        "Le serveur VeskoDesk n'a pas répondu : il détient peut-être cette publication et peut la publier à sa date. "
        "Rien n'en partira de cet ordinateur avant que tu te reconnectes à ton compte VeskoDesk : l'application le "
        "lui demandera alors.");
    // Held because the user asked for its withdrawal (« Publier maintenant », switching the cloud off, signing out)
    // and the backend has not confirmed it.
    static inline const QString withdrawalUnconfirmedText = QStringLiteral(
        "Le serveur VeskoDesk n'a pas confirmé le retrait de cette publication : rien n'a été publié depuis cet "
        "ordinateur, et rien n'en partira tant que le serveur peut encore la publier.");
    static inline const QString withdrawalUnconfirmedSignedOutText = QStringLiteral(
        "Le serveur VeskoDesk n'a pas confirmé le retrait de cette publication : il peut encore la publier. Rien n'en "
        "partira de cet ordinateur avant que tu te reconnectes à ton compte VeskoDesk, qui lui redemandera alors son "
        "retrait.");
    // A post the user took back, while the backend has not confirmed its withdrawal: its request failed, or has been
    // on its way for a while. The backend may still publish it at its date.
    static inline const QString takeBackUnconfirmedText = QStringLiteral(
        "Le serveur VeskoDesk n'a pas encore confirmé le retrait de cette publication : il peut encore la publier à "
        "sa date. L'application lui redemande ce retrait tant qu'il ne l'a pas confirmé.");
    static inline const QString takeBackUnconfirmedSignedOutText = QStringLiteral(
        "Le serveur VeskoDesk n'a pas confirmé le retrait de cette publication : il peut encore la publier à sa date. "
        "Connecte-toi au compte VeskoDesk qui l'y a envoyée pour que l'application lui redemande ce retrait.");

    // What this computer knows of a copy the backend may hold.
    enum class CopyState {
        leftToServer,          // marked mirrored
        sendingUnanswered,     // held: a request that may have left it there was not answered
        withdrawalUnconfirmed, // held: the user asked for its withdrawal, not confirmed
        takeBackUnconfirmed,   // held, and the post taken back: its withdrawal not confirmed
    };

    // `askable`: the user whose backend may hold the copy is the one signed in, so the application can ask it.
    static const QString &sentence(CopyState state, bool askable)
    {
        switch (state) {
        case CopyState::leftToServer:
            return leftToServerText;
        case CopyState::sendingUnanswered:
            return askable ? sendingUnansweredText : sendingUnansweredSignedOutText;
        case CopyState::withdrawalUnconfirmed:
            return askable ? withdrawalUnconfirmedText : withdrawalUnconfirmedSignedOutText;
        case CopyState::takeBackUnconfirmed:
            break;
        }
        return askable ? takeBackUnconfirmedText : takeBackUnconfirmedSignedOutText;
    }
    static bool isCloudSentence(const QString &text)
    {
        static const QStringList all{leftToServerText,
                                     sendingUnansweredText,
                                     sendingUnansweredSignedOutText,
                                     withdrawalUnconfirmedText,
                                     withdrawalUnconfirmedSignedOutText,
                                     takeBackUnconfirmedText,
                                     takeBackUnconfirmedSignedOutText};
        return all.contains(text);
    }
    static bool isTakeBackSentence(const QString &text)
    {
        return text == takeBackUnconfirmedText || text == takeBackUnconfirmedSignedOutText;
    }
};

} // namespace vesko
