#pragma once
// One image or video attached to a post. Its bytes are kept outside the post records and load only when read.
#include "model/MediaKind.h"
#include "model/store/ModelObject.h"

namespace vesko {

class Post;

class PostMedia : public ModelObject {
    Q_GADGET
public:
    PostMedia(const QByteArray &data, const QString &mimeType, MediaKind kind, const QString &prompt);
    static const EntityDescriptor &entityDescriptor();

    // Reads the bytes from the store on first use.
    QByteArray data() const { return bytesValue(Data); }
    // The bytes, or nothing when they could not be read (damaged in the store, or deleted before being read).
    std::optional<QByteArray> readableData() const { return readableBytes(Data); }
    void setData(const QByteArray &v) { setValue(Data, v); }
    QString mimeType() const { return textValue(MimeType); }
    void setMimeType(const QString &v) { setValue(MimeType, v); }
    QString kindRaw() const { return textValue(KindRaw); }
    void setKindRaw(const QString &v) { setValue(KindRaw, v); }
    // Video only for exactly "video"; image for anything else.
    MediaKind kind() const { return kindRaw() == u"video" ? MediaKind::video : MediaKind::image; }
    QString prompt() const { return textValue(Prompt); }
    void setPrompt(const QString &v) { setValue(Prompt, v); }
    QDateTime createdAt() const { return dateTimeValue(CreatedAt); }
    std::optional<QString> remoteURL() const { return optionalText(RemoteURL); }
    void setRemoteURL(const std::optional<QString> &v) { setOptional(RemoteURL, v); }

    Post *post() const;
    void setPost(Post *post);

    // Positions of the values and relationships in entityDescriptor(), in its order.
    enum Field { Data, MimeType, KindRaw, Prompt, CreatedAt, RemoteURL };
    Q_ENUM(Field)
    enum Relation { PostRelation };
    Q_ENUM(Relation)

private:
    struct Blank {};
    explicit PostMedia(Blank);
};

} // namespace vesko
