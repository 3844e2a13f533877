#pragma once
// A signed-in account store on a fake backend with the cloud and Telegram functions mounted, a store (in memory, or
// in a file a test names) with one project linked to Facebook, Instagram, LinkedIn and X (tokens in an in-memory
// keyring), temporary settings, and the two services wired to them. Posts are made with the variants a test names
// and a date relative to now.
#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/Settings.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "publishing/cloud/TelegramService.h"
#include "publishing/platforms/XToken.h"
#include "support/FakeBackend.h"
#include "support/FakeCloudFunctions.h"
#include "support/ImageBytes.h"
#include "support/InMemorySecretStore.h"
#include "support/StartedTask.h"
#include "support/TemporarySettings.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace vesko::test {

inline QByteArray cloudPng(int width = 60, int height = 40)
{
    return filledPng(QSize(width, height), QColor(30, 140, 90));
}

struct CloudFixture {
    // The store in memory, or in the file at `storePath` with its automatic save off, so that what reaches the
    // file is what the services save themselves.
    explicit CloudFixture(const QString &storePath = {})
        : functions(backend)
        , settings(settingsFile.settings())
        , context(storePath.isEmpty() ? ModelContext::openInMemory(veskoSchema())
                                      : ModelContext::open(storePath, veskoSchema()))
    {
        if (!storePath.isEmpty())
            context->setAutosaveEnabled(false);
        network.setProxy(QNetworkProxy::NoProxy);
        makeServices();
        project = context->insert(std::make_unique<Project>(u"Nova"_qs, u"Café"_qs, QString(), u"5B5CF6"_qs));
        addAccount(SocialPlatform::facebook, u"Nova Page"_qs, u"page-1"_qs, u"social.facebook.page-1"_qs);
        addAccount(SocialPlatform::instagram, u"nova"_qs, u"ig-1"_qs, u"social.instagram.ig-1"_qs);
        addAccount(SocialPlatform::linkedin, u"Léa"_qs, u"urn:li:person:abc"_qs, u"social.linkedin.abc"_qs);
        addAccount(SocialPlatform::x, u"@nova_cafe"_qs, u"x-1"_qs, u"social.x.x-1"_qs);
        keychain.save(u"page-token"_qs, u"social.facebook.page-1"_qs);
        keychain.save(u"ig-token"_qs, u"social.instagram.ig-1"_qs);
        keychain.save(u"li-token"_qs, u"social.linkedin.abc"_qs);
        XToken::save(keychain,
                     XToken{u"x-access"_qs, u"x-refresh"_qs, QDateTime(QDate(2026, 5, 4), QTime(16, 0), Qt::UTC)},
                     u"social.x.x-1"_qs);
        userA = backend.addUser(u"lea@example.fr"_qs, u"secret-pass"_qs);
        userB = backend.addUser(u"marc@example.fr"_qs, u"secret-pass"_qs);
    }

    ~CloudFixture()
    {
        telegram.reset();
        cloud.reset();
        account.reset();
        services = {};
    }

    // A launch: the backend services, the account store and both services made anew over the same keyring,
    // settings and store.
    void makeServices()
    {
        telegram.reset();
        cloud.reset();
        account.reset();
        services = {};
        services = makeBackendServices(SupabaseConfig{u"abcd"_qs, QString::fromLatin1(FakeBackend::publishableKey)},
                                       sessionKeychain, settings, network, backend.baseUrl());
        account = std::make_unique<AccountStore>(services, settings);
        cloud = std::make_unique<CloudPublishingService>(settings, keychain);
        cloud->setAccount(account.get());
        cloud->setContext(context.get());
        telegram = std::make_unique<TelegramService>(settings, keychain);
        telegram->setAccount(account.get());
    }

    bool signIn(const QString &email = u"lea@example.fr"_qs)
    {
        return finish(account->signIn(email, u"secret-pass"_qs));
    }
    void signOut() { finish(account->signOut()); }

    SocialAccount *addAccount(SocialPlatform platform, const QString &name, const QString &id, const QString &key,
                              Project *owner = nullptr)
    {
        auto *linked = context->insert(std::make_unique<SocialAccount>(platform, name, id, key));
        linked->setProject(owner ? owner : project);
        return linked;
    }

    Post *makePost(const QList<SocialPlatform> &enabled, qint64 secondsAhead = 600, Project *owner = nullptr,
                   const QString &title = u"Lancement"_qs)
    {
        auto *post = context->insert(std::make_unique<Post>(title, u"Le nouveau café ouvre."_qs,
                                                            QDateTime::currentDateTimeUtc().addSecs(secondsAhead),
                                                            PostStatus::scheduled));
        post->setProject(owner ? owner : project);
        QList<PostVariant *> variants;
        for (SocialPlatform platform : SocialPlatforms::selectable())
            variants.append(
                context->insert(std::make_unique<PostVariant>(platform, QString(), enabled.contains(platform))));
        post->setVariants(variants);
        return post;
    }

    PostMedia *addImage(Post *post, const QByteArray &bytes = cloudPng())
    {
        auto *medium = context->insert(
            std::make_unique<PostMedia>(bytes, u"image/png"_qs, MediaKind::image, QString()));
        post->addMedia(medium);
        return medium;
    }

    void sync() { finish(cloud->syncAll(*context)); }

    QList<FakeRequest> requests(const QByteArray &method, const QString &function) const
    {
        return functions.requests(method, function);
    }
    // The functions' requests in order, as "METHOD function", uploads included, authentication left out.
    QStringList calls()
    {
        QStringList out;
        for (const FakeRequest &request : backend.server().requests()) {
            if (request.path.startsWith(u"/functions/v1/"_qs))
                out.append(QString::fromLatin1(request.method) + u' ' + request.path.mid(14));
        }
        return out;
    }
    void clearRequests() { backend.server().clearRequests(); }

    FakeBackend backend;
    FakeCloudFunctions functions;
    QNetworkAccessManager network;
    InMemorySecretStore keychain;
    InMemorySecretStore sessionKeychain;
    TemporarySettings settingsFile;
    Settings settings;
    std::unique_ptr<ModelContext> context;
    BackendServices services;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<CloudPublishingService> cloud;
    std::unique_ptr<TelegramService> telegram;
    Project *project = nullptr;
    QString userA;
    QString userB;
};

} // namespace vesko::test
