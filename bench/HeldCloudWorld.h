#pragma once
// What the benchmarks of held posts share: a store of upcoming posts mirrored to a signed-in user's backend and held
// for it, with the cloud service watching it, and two readings of the main thread (its processor time, and the
// longest stretch it spent away from its event loop).
#include "SignedInCloud.h"

#include "backend/LocalAccountService.h"
#include "model/Post.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/SocialAccount.h"
#include "publishing/cloud/CloudHeldPosts.h"
#include "publishing/cloud/CloudPostFormat.h"
#include "publishing/cloud/CloudPublishingService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <memory>

namespace vesko::bench {

// The posts a row works on: the full count, a few dozen in the smoke run.
inline int scaled(qint64 count)
{
    return int(sized<qint64>(count, count / 250));
}

// The processor time this thread has used.
inline double threadSeconds()
{
    timespec spent{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

// The longest stretch the main thread spends away from its event loop while this object lives: a timer due at every
// turn of the loop notes how long each turn took to come.
class StallWatch {
public:
    StallWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
        m_clock.start();
        m_timer.start(0);
    }
    // Ends the watch; the longest stretch seen.
    double longestSeconds()
    {
        m_timer.stop();
        return longestSoFar();
    }
    // Forgets what was seen up to now: stretches are counted from here.
    void restart()
    {
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    // The longest stretch seen up to now, the one that ends now included.
    double longestSoFar()
    {
        tick();
        return double(m_longest) / 1e9;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// `count` upcoming posts of one project linked to Facebook and LinkedIn, each with its cloud id; when `mirrored`,
// marked mirrored and held for the signed-in user, with the cloud on and the backend up to date; otherwise the cloud
// is switched off and nothing is held. Saved, with the cloud service watching the store.
struct HeldWorld : SignedInCloud {
    QList<Post *> posts;
    std::unique_ptr<CloudPublishingService> cloud;

    HeldWorld(const UploadSink &sink, int count, bool mirrored)
        : SignedInCloud(sink.url(QString()))
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto *project = context->insert(
            std::make_unique<Project>(QStringLiteral("Projet"), QString(), QString(), QStringLiteral("1877F2")));
        for (SocialPlatform platform : {SocialPlatform::facebook, SocialPlatform::linkedin}) {
            auto *linked = context->insert(std::make_unique<SocialAccount>(platform, QStringLiteral("Compte"),
                                                                           QStringLiteral("ext"), QStringLiteral("k")));
            linked->setProject(project);
            linked->setCloudSyncedAt(now);
        }
        QJsonObject held;
        for (int i = 0; i < count; ++i) {
            auto *post = context->insert(std::make_unique<Post>(QStringLiteral("Publication %1").arg(i),
                                                                QStringLiteral("Un texte."), now.addDays(1 + i % 90),
                                                                PostStatus::scheduled));
            post->setProject(project);
            giveFacebookAndLinkedInVariants(*context, *post);
            post->setCloudID(mirroredCloudID(i));
            if (mirrored) {
                post->setCloudSyncedAt(now);
                post->setCloudFingerprint(makeCloudFingerprint(*post));
                held.insert(mirroredCloudID(i), QStringLiteral("user-1"));
            }
            posts.append(post);
        }
        settings.setValue(CloudHeldPosts::settingsKey,
                          QString::fromUtf8(QJsonDocument(held).toJson(QJsonDocument::Compact)));
        settings.setValue(CloudPublishingService::projectsHashKey,
                          sha256Hex(projectSyncBody({project}, currentMarketRegion())));
        settings.setValue(CloudPublishingService::mirrorUserKey, QStringLiteral("user-1"));
        settings.setValue(CloudPublishingService::enabledKey, mirrored);
        context->save();
        cloud = std::make_unique<CloudPublishingService>(settings, secrets);
        cloud->setAccount(account.get());
        cloud->setContext(context.get());
        QCoreApplication::processEvents();
    }

    // Waits for events until no take-back is on its way (at most 60 s), without spinning: the main thread works only
    // when something arrives.
    void drainTakeBacks()
    {
        QCoreApplication::processEvents();
        bool bound = false;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &deadline, [&bound] { bound = true; });
        deadline.start(60'000);
        while (cloud->isTakingBack() && !bound)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
};

} // namespace vesko::bench
