#pragma once
// What the desktop's cloud benchmarks share: a user signed in to a backend at `backend` (a loopback sink), with its
// settings in a temporary file, secrets in memory and an in-memory store.
#include "BenchSupport.h"
#include "app/ShotSecrets.h"

#include "backend/AccountStore.h"
#include "backend/BackendServices.h"
#include "backend/SupabaseSession.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Settings.h"
#include "model/VeskoSchema.h"
#include "model/store/ModelContext.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace vesko::bench {

inline QCoro::Task<int> benchCloudDone(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return 0;
}

inline void runToEnd(QCoro::Task<> task)
{
    runTask(benchCloudDone(std::move(task)));
}

// Gives `post` a variant of each selectable network, those of Facebook and LinkedIn switched on.
inline void giveFacebookAndLinkedInVariants(ModelContext &context, Post &post)
{
    QList<PostVariant *> variants;
    for (SocialPlatform platform : SocialPlatforms::selectable())
        variants.append(context.insert(std::make_unique<PostVariant>(platform, QStringLiteral("Texte"),
                                                                     platform == SocialPlatform::facebook
                                                                         || platform == SocialPlatform::linkedin)));
    post.setVariants(variants);
}

// The cloud id of the `n`th mirrored post of a benchmark's store.
inline QString mirroredCloudID(int n)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// The backend's answer to the state request for the first `count` mirrored posts: each scheduled, its Facebook and
// LinkedIn variants pending.
inline QByteArray mirroredStatesAnswer(int count)
{
    QByteArray body = R"({"posts":[)";
    for (int n = 0; n < count; ++n) {
        if (n > 0)
            body += ',';
        body += R"({"id":")" + mirroredCloudID(n).toLatin1()
                + R"(","status":"scheduled","last_error":null,"variants":[{"platform":"facebook","state":"pending"},)"
                  R"({"platform":"linkedin","state":"pending"}]})";
    }
    return body + "]}";
}

struct SignedInCloud {
    QTemporaryDir dir;
    QSettings backing{dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat};
    Settings settings{backing};
    ShotSecrets secrets;
    QNetworkAccessManager network;
    BackendServices services;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<ModelContext> context = ModelContext::openInMemory(veskoSchema());

    explicit SignedInCloud(const QUrl &backend)
    {
        network.setProxy(QNetworkProxy::NoProxy);
        SupabaseSession session;
        session.accessToken = QStringLiteral("access");
        session.refreshToken = QStringLiteral("refresh");
        session.expiresAt = QDateTime::currentDateTimeUtc().addDays(30);
        session.user.id = QStringLiteral("user-1");
        session.user.email = QStringLiteral("lea@example.fr");
        secrets.save(QString::fromUtf8(session.toStoredJson()), QStringLiteral("supabase.session"));
        services = makeBackendServices(SupabaseConfig{QStringLiteral("abcd"), QStringLiteral("sb_publishable_bench")},
                                       secrets, settings, network, backend);
        account = std::make_unique<AccountStore>(services, settings);
        runToEnd(account->restore());
    }
};

} // namespace vesko::bench
