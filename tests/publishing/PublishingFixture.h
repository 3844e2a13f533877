/*
 * Sets up a publishing test bed where SocialPublisher reaches Facebook and Instagram through the
 * real Graph client and reaches LinkedIn and X through callbacks into this fixture. The
 * constructor first points each platform client at its fake service. It then attaches four
 * accounts to one project and saves, under each account's key, the token its fake service accepts.
 * clients() gives SocialPublisher lambdas that capture this fixture, so the fixture must outlive
 * any publishing it starts. Each LinkedIn or X publication passes through recordCall, which logs
 * it, may wait on the gate, runs the duringCall hook, may throw the refusal set in failures, and
 * only then calls the real client.
 */
#pragma once
// A store in memory with one project connected to Facebook, Instagram, LinkedIn and X, its tokens in an in-memory
// keyring, the real platform clients talking to the fake Graph, LinkedIn and X services, and a backend client.
// LinkedIn and X publications go through a recorder that can hold them (a gate) or refuse them before they leave,
// so races and failures are set up in one line. Posts are built with the variants a test names.
#include "../publishing/platforms/BackendFixture.h"
#include "../publishing/platforms/PlatformFixture.h"

#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "model/VeskoSchema.h"
#include "model/social/SocialError.h"
#include "model/store/ModelContext.h"
#include "publishing/SocialPublisher.h"
#include "publishing/platforms/LinkedInAPIClient.h"
#include "publishing/platforms/MetaGraphClient.h"
#include "publishing/platforms/XAPIClient.h"
#include "publishing/platforms/XServerAuth.h"
#include "publishing/platforms/XToken.h"
#include "support/FakeGraphApi.h"
#include "support/FakeLinkedInApi.h"
#include "support/FakeXApi.h"
#include "support/ImageBytes.h"

#include <QCoroSignal>
#include <QImage>
#include <QPointer>
#include <functional>

namespace vesko::test {

// Holds the stand-in publications until the test opens it, so a test can act while one is in flight.
class Gate : public QObject {
    Q_OBJECT
public:
    // recordCall reads this flag so that a call arriving after open() does not wait for a signal
    // that has already been emitted.
    bool isOpen = false;
    void open()
    {
        // The flag is set before the signal so that code resumed by the signal already sees the
        // gate open.
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// Every call encodes the image again, so tests can ask for other sizes; 40 by 30 is the default.
inline QByteArray pngBytes(int width = 40, int height = 30)
{
    return filledPng(QSize(width, height), QColor(200, 40, 90));
}

struct PublishingFixture {
    // A call is logged before the gate and the failure check, so held and refused publications are
    // counted too; media holds only the number of items.
    struct Call {
        QString platform;
        QString account;
        QString token;
        QString text;
        int media = 0;
    };

    PublishingFixture()
        : context(ModelContext::openInMemory(veskoSchema()))
    {
        // The fake Graph must know the page token, since the keyring gives that same token to both
        // the Facebook and Instagram accounts.
        graph.addToken(FakeGraphApi::pageToken);
        MetaGraphEndpoints endpoints{graph.graphBase(), graph.videoBase()};
        graphClient = std::make_unique<MetaGraphClient>(net.http, endpoints, RecordingSleeper().sleeper());
        linkedInClient = std::make_unique<LinkedInAPIClient>(net.http, LinkedInEndpoints{linkedIn.restBase()},
                                                             RecordingSleeper().sleeper());
        xClient = std::make_unique<XAPIClient>(net.http, XEndpoints{x.apiBase()}, RecordingSleeper().sleeper());
        // X authentication reads from backend.keychain, the same store that keychain() returns, so
        // it finds the XToken saved below.
        xAuth = std::make_unique<XServerAuth>(*backend.client, backend.keychain);

        // The project must exist before addAccount runs, because addAccount attaches each account
        // to it.
        project = context->insert(std::make_unique<Project>(u"Nova"_qs, u"Café"_qs, QString(), u"5B5CF6"_qs));
        addAccount(SocialPlatform::facebook, u"Nova Page"_qs, u"page-1"_qs, u"social.facebook.page-1"_qs);
        addAccount(SocialPlatform::instagram, u"nova"_qs, u"ig-1"_qs, u"social.instagram.ig-1"_qs);
        addAccount(SocialPlatform::linkedin, u"Léa"_qs, u"urn:li:person:abc"_qs, u"social.linkedin.abc"_qs);
        addAccount(SocialPlatform::x, u"@nova_cafe"_qs, u"x-1"_qs, u"social.x.x-1"_qs);
        keychain().save(FakeGraphApi::pageToken, u"social.facebook.page-1"_qs);
        keychain().save(FakeGraphApi::pageToken, u"social.instagram.ig-1"_qs);
        keychain().save(FakeLinkedInApi::memberToken, u"social.linkedin.abc"_qs);
        // The X token expires one day after the fixture is built.
        XToken::save(keychain(),
                     XToken{FakeXApi::userToken, u"x-refresh"_qs, QDateTime::currentDateTimeUtc().addDays(1)},
                     u"social.x.x-1"_qs);
    }

    InMemorySecretStore &keychain() { return backend.keychain; }

    SocialAccount *addAccount(SocialPlatform platform, const QString &name, const QString &id, const QString &key)
    {
        auto *account = context->insert(std::make_unique<SocialAccount>(platform, name, id, key));
        account->setProject(project);
        return account;
    }

    SocialPublisher::Clients clients()
    {
        SocialPublisher::Clients c;
        c.keychain = &keychain();
        c.graph = graphClient.get();
        c.xAuth = xAuth.get();
        // Each lambda captures this, so recorded calls, the gate and failures can be changed after
        // clients() has been called.
        c.linkedIn = [this](QString author, QString token, QString text, QList<PublishableMedia> media) {
            return recordCall(u"linkedin"_qs, author, token, text, media);
        };
        c.x = [this](QString token, QString text, QList<PublishableMedia> media) {
            // X publications have no author, so they are logged with an empty account.
            return recordCall(u"x"_qs, QString(), token, text, media);
        };
        // The SupabaseClient argument is ignored, and no upload ever touches the network.
        c.uploadMedia = [this](SupabaseClient &, PublishableMedia medium) { return recordUpload(medium); };
        return c;
    }

    QCoro::Task<QString> recordCall(QString platform, QString account, QString token, QString text,
                                    QList<PublishableMedia> media)
    {
        calls.append({platform, account, token, text, int(media.size())});
        if (gate && !gate->isOpen) {
            QPointer<Gate> waitingOn = gate.get();
            co_await qCoro(waitingOn.data(), &Gate::opened);
        }
        if (duringCall)
            duringCall(platform);
        // The key is "linkedin" or "x", and an empty value means no refusal. The check comes after
        // the gate, so a held call can still be refused once the gate opens.
        if (const auto failure = failures.value(platform); !failure.isEmpty())
            throw SocialError::graph(failure);
        if (platform == u"linkedin") {
            QString urn = co_await linkedInClient->post(account, token, text, media);
            co_return urn;
        }
        // Any platform other than "linkedin" reaches this line and is sent to the X client.
        QString id = co_await xClient->post(token, text, media);
        co_return id;
    }

    QCoro::Task<QUrl> recordUpload(PublishableMedia medium)
    {
        uploads.append(medium);
        // The address is numbered by the upload count, so the first upload gives media/1.jpg and
        // the second gives media/2.jpg.
        co_return QUrl(u"https://cdn.example.com/media/%1.jpg"_qs.arg(uploads.size()));
    }

    // Variants are added with enabled ones first, then disabled ones, and a platform listed twice
    // gets two variants. When owner is null the post goes to the fixture's project.
    Post *makePost(const QList<SocialPlatform> &enabled, const QList<SocialPlatform> &disabled = {},
                   Project *owner = nullptr)
    {
        auto *post = context->insert(std::make_unique<Post>(u"Lancement"_qs, u"Le nouveau café ouvre."_qs,
                                                            QDateTime::currentDateTimeUtc(), PostStatus::scheduled));
        post->setProject(owner ? owner : project);
        auto add = [&](SocialPlatform platform, bool on) {
            auto *variant = context->insert(std::make_unique<PostVariant>(platform, QString(), on));
            variant->setPost(post);
        };
        for (SocialPlatform p : enabled)
            add(p, true);
        for (SocialPlatform p : disabled)
            add(p, false);
        return post;
    }

    PostMedia *addImage(Post *post, const QByteArray &bytes = pngBytes())
    {
        auto *medium = context->insert(
            std::make_unique<PostMedia>(bytes, u"image/png"_qs, MediaKind::image, QString()));
        medium->setPost(post);
        return medium;
    }

    // Returns the first variant for the platform, or nullptr when the post has none.
    static PostVariant *variant(Post *post, SocialPlatform platform)
    {
        for (PostVariant *v : post->variants()) {
            if (v->platform() == platform)
                return v;
        }
        return nullptr;
    }

    BackendFixture backend;
    NetworkFixture net;
    FakeGraphApi graph;
    FakeLinkedInApi linkedIn;
    FakeXApi x;
    std::unique_ptr<MetaGraphClient> graphClient;
    std::unique_ptr<LinkedInAPIClient> linkedInClient;
    std::unique_ptr<XAPIClient> xClient;
    std::unique_ptr<XServerAuth> xAuth;
    std::unique_ptr<ModelContext> context;
    Project *project = nullptr;
    QList<Call> calls;
    QList<PublishableMedia> uploads;
    QHash<QString, QString> failures; // platform -> the refusal it answers with
    // The hook runs after the gate has opened and before any refusal, so a test can change state
    // while a publication is in flight.
    std::function<void(const QString &)> duringCall;
    // When the gate is null, publications are never held.
    std::unique_ptr<Gate> gate;
};

} // namespace vesko::test
