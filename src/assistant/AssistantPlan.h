#pragma once
// The plan a model returns to the assistant: a message for the user, questions, and the proposed posts. Decoded
// strictly (every key required with its type, unknown keys ignored); a failure throws JsonDecodeError, which
// decodeJSONReply turns into AIProviderError::invalidResponse.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace vesko {

struct AssistantPlan {
    struct Question {
        QString id;
        QString question;
        QStringList options;

        static Question fromJson(const QJsonValue &value, const QString &path = {});
        QJsonObject toJson() const;
        friend bool operator==(const Question &, const Question &) = default;
    };

    struct PlannedPost {
        struct Variant {
            QString platform; // a SocialPlatform raw value as the model wrote it
            QString text;

            static Variant fromJson(const QJsonValue &value, const QString &path = {});
            QJsonObject toJson() const;
            friend bool operator==(const Variant &, const Variant &) = default;
        };

        QString projectName;
        QString date; // meant as "yyyy-MM-dd"
        QString time; // meant as "HH:mm"
        QString title;
        QStringList platforms;
        QList<Variant> variants;
        QStringList hashtags;

        static PlannedPost fromJson(const QJsonValue &value, const QString &path = {});
        QJsonObject toJson() const;
        friend bool operator==(const PlannedPost &, const PlannedPost &) = default;
    };

    QString message;
    QList<Question> questions;
    QList<PlannedPost> posts;

    static AssistantPlan fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    friend bool operator==(const AssistantPlan &, const AssistantPlan &) = default;
};

} // namespace vesko
