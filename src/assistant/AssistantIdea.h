#pragma once
// One idea card of the empty conversation: a ready-made request for the assistant. Also the element of the
// model's answer to the ideas request, decoded strictly (every key required).
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

namespace vesko {

struct AssistantIdea {
    QString title;
    QString prompt; // the complete request sent when the card is picked
    QString symbol; // icon name drawn on the card
    QString projectName;

    // A card's identity: its title followed directly by its prompt.
    QString id() const { return title + prompt; }

    static AssistantIdea fromJson(const QJsonValue &value, const QString &path = {});
    QJsonObject toJson() const;
    friend bool operator==(const AssistantIdea &, const AssistantIdea &) = default;
};

// The model's answer to the ideas request: {"ideas": [...]}.
struct AssistantIdeaEnvelope {
    QList<AssistantIdea> ideas;
    static AssistantIdeaEnvelope fromJson(const QJsonValue &value);
};

} // namespace vesko

Q_DECLARE_METATYPE(vesko::AssistantIdea)
