#pragma once
// What the scheduler asks of the cloud publishing service and of the Telegram service. Both are optional: the
// start-up wiring hands them in when they exist, the scheduler holds them weakly (QPointer) and skips the part of
// a pass that needs one while it is absent.
#include <QCoroTask>
#include <QObject>

namespace vesko {

class ModelContext;

class CloudPublishing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isActive() const = 0;
    // Mirrors the store to the backend; keeps its own failures, never throws.
    virtual QCoro::Task<> syncAll(ModelContext &context) = 0;
};

class ProposalImport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Imports the Telegram bot's proposals as posts; failures are dropped, never thrown.
    virtual QCoro::Task<> importProposals(ModelContext &context) = 0;
};

} // namespace vesko
