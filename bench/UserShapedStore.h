#pragma once
// A store shaped like a user's after some time with the application: 50 projects; posts an hour apart around now,
// each with a variant for each of the five networks, the past half published everywhere, the rest drafts and
// scheduled posts to come; a medium on every tenth post. Optionally, posts overdue for Instagram alone, without
// media, in a project with no account linked: each needs its automatic visual when it is published.
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vesko::bench {

// A small stand-in for a picture: media bytes load only when read, so their size matters to the file, not the start.
inline QByteArray userMediumBytes(int seed)
{
    QByteArray bytes(16 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + seed) & 0xFF);
    return bytes;
}

inline void buildUserShapedStore(const QString &path, int posts, const QDateTime &now, int overdueInstagram = 0)
{
    using namespace Qt::StringLiterals;
    auto ctx = ModelContext::open(path, veskoSchema());
    ctx->setAutosaveEnabled(false);
    QList<Project *> projects;
    for (int p = 0; p < 50; ++p)
        projects.append(
            ctx->insert(std::make_unique<Project>(u"Projet %1"_s.arg(p), u"Slogan"_s, u"⭐"_s, u"1877F2"_s)));
    for (int i = 0; i < posts; ++i) {
        const QDateTime when = now.addSecs(qint64(i - posts / 2) * 3600);
        const bool past = when < now;
        const PostStatus status = past ? PostStatus::published : i % 3 == 0 ? PostStatus::scheduled : PostStatus::draft;
        Post *post = ctx->insert(
            std::make_unique<Post>(u"Publication %1"_s.arg(i),
                                   u"Texte de la publication %1, sur deux lignes.\n#marque"_s.arg(i), when, status));
        post->setProject(projects[i % 50]);
        for (SocialPlatform platform : SocialPlatforms::selectable()) {
            auto *variant = ctx->insert(std::make_unique<PostVariant>(platform, u"Texte pour le réseau"_s, true));
            if (past) {
                variant->setPublishStateRaw(u"published"_s);
                variant->setExternalID(u"%1-%2"_s.arg(rawValue(platform)).arg(i));
                variant->setPermalink(u"https://example.com/%1/%2"_s.arg(rawValue(platform)).arg(i));
                variant->setPublishedAt(when);
            }
            variant->setPost(post);
        }
        if (i % 10 == 0)
            post->addMedia(ctx->insert(
                std::make_unique<PostMedia>(userMediumBytes(i), u"image/jpeg"_s, MediaKind::image, QString())));
        if (i % 5000 == 4999)
            ctx->save();
    }
    for (int i = 0; i < overdueInstagram; ++i) {
        Post *post = ctx->insert(std::make_unique<Post>(u"Annonce %1"_s.arg(i),
                                                        u"Une nouveauté à découvrir.\nÀ très vite en boutique."_s,
                                                        now.addSecs(-3600 - i * 60), PostStatus::scheduled));
        post->setProject(projects[i % 50]);
        for (SocialPlatform platform : SocialPlatforms::selectable()) {
            auto *variant = ctx->insert(std::make_unique<PostVariant>(platform, u"Texte pour le réseau"_s,
                                                                      platform == SocialPlatform::instagram));
            variant->setPost(post);
        }
    }
    ctx->save();
}

} // namespace vesko::bench
