#pragma once
// The answer of the post-draft task: an internal title, one text per platform, hashtags and an English image
// prompt. Decoded strictly: every key is required with its type (JsonDecodeError otherwise).
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace vesko {

struct PostDraft {
    struct Variant {
        QString platform; // a SocialPlatform raw value as the model wrote it; not validated here
        QString text;
        bool operator==(const Variant &) const = default;
    };

    QString title;
    QList<Variant> variants;
    QStringList hashtags;
    QString imagePrompt;

    static PostDraft fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    bool operator==(const PostDraft &) const = default;
};

} // namespace vesko
