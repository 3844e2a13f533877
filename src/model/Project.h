#pragma once
// One brand or business the user plans posts for: its identity, short profile, backend identifier, and the
// accounts, posts and video records that belong to it. Deleting a project deletes all of them.
#include "model/store/ModelObject.h"

namespace vesko {

class BrandKit;
class Post;
class SocialAccount;
class VideoRender;

class Project : public ModelObject {
    Q_GADGET
public:
    Project(const QString &name, const QString &tagline, const QString &emoji, const QString &colorHex);
    static const EntityDescriptor &entityDescriptor();

    QString name() const { return textValue(Name); }
    void setName(const QString &v) { setValue(Name, v); }
    QString tagline() const { return textValue(Tagline); }
    void setTagline(const QString &v) { setValue(Tagline, v); }
    QString emoji() const { return textValue(Emoji); }
    void setEmoji(const QString &v) { setValue(Emoji, v); }
    QString colorHex() const { return textValue(ColorHex); }
    void setColorHex(const QString &v) { setValue(ColorHex, v); }
    QDateTime createdAt() const { return dateTimeValue(CreatedAt); }
    QString summary() const { return textValue(Summary); }
    void setSummary(const QString &v) { setValue(Summary, v); }
    QString offering() const { return textValue(Offering); }
    void setOffering(const QString &v) { setValue(Offering, v); }
    QString market() const { return textValue(Market); }
    void setMarket(const QString &v) { setValue(Market, v); }
    QString websiteURL() const { return textValue(WebsiteURL); }
    void setWebsiteURL(const QString &v) { setValue(WebsiteURL, v); }
    // A lower-case UUID, set at creation: the project's identity towards the backend. Replaced only by the cloud
    // mirror, for a project whose identifier is empty or taken by an older project.
    QString cloudID() const { return textValue(CloudID); }
    void setCloudID(const QString &v) { setValue(CloudID, v); }

    BrandKit *brandKit() const;
    void setBrandKit(BrandKit *kit);
    QList<SocialAccount *> accounts() const;
    QList<Post *> posts() const;
    // The project's render history; its records go with the project, their files stay.
    QList<VideoRender *> videoRenders() const;

    // True when the summary, trimmed, has at least 20 user-perceived characters.
    bool hasProfile() const;

    // Positions of the values and relationships in entityDescriptor(), in its order.
    enum Field { Name, Tagline, Emoji, ColorHex, CreatedAt, Summary, Offering, Market, WebsiteURL, CloudID };
    Q_ENUM(Field)
    enum Relation { BrandKitRelation, Accounts, Posts, VideoRenders };
    Q_ENUM(Relation)

private:
    struct Blank {};
    explicit Project(Blank);
};

// A new random UUID in lower case, the form project identifiers take.
QString newLowercaseUuid();

} // namespace vesko
