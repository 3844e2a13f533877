#pragma once
// What the scheduler asks of the cloud publishing service and of the Telegram service. Both are optional: the
// start-up wiring hands them in when they exist, the scheduler holds them weakly (QPointer) and skips the part of
// a pass that needs one while it is absent.
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace vesko {

class ModelContext;

class CloudPublishing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isActive() const = 0;
    // Mirrors the store to the backend; keeps its own failures, never throws.
    virtual QCoro::Task<> syncAll(ModelContext &context) = 0;
    // Registers a connected account with the backend, so that it publishes with it; keeps its own failures.
    virtual QCoro::Task<> syncConnection(PersistentIdentifier account)
    {
        Q_UNUSED(account);
        co_return;
    }
    // Asks the backend to forget a connection no account names any more; keeps its own failures.
    virtual QCoro::Task<> removeConnection(SocialPlatform platform, QString externalID)
    {
        Q_UNUSED(platform);
        Q_UNUSED(externalID);
        co_return;
    }
    // Takes back the posts mirrored to the backend before the cloud is switched off or the user signs out;
    // returns how many could not be withdrawn.
    virtual QCoro::Task<int> withdrawMirrored(ModelContext &context)
    {
        Q_UNUSED(context);
        co_return 0;
    }
};

class ProposalImport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Imports the Telegram bot's proposals as posts; failures are dropped, never thrown.
    virtual QCoro::Task<> importProposals(ModelContext &context) = 0;
};

} // namespace vesko
