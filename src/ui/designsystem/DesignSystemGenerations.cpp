/*
 * Runs AI design-system generations as coroutines, keyed by brand kit. start checks the project,
 * its kit and the generator, marks the kit as running and launches run. run awaits the draft,
 * applies it and reports the outcome through finished.
 */
#include "ui/designsystem/DesignSystemGenerations.h"

#include "model/BrandKit.h"
#include "model/DesignSystemDraft.h"
#include "model/Project.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace vesko {

DesignSystemGenerations::DesignSystemGenerations(ModelContext &store, Generate generate, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_generate(std::move(generate))
{
}

bool DesignSystemGenerations::start(const PersistentIdentifier &projectID, const QString &instructions)
{
    const Project *project = m_store.model<Project>(projectID);
    const BrandKit *kit = project ? project->brandKit() : nullptr;
    if (!kit || !m_generate)
        return false;
    const PersistentIdentifier kitID = kit->persistentModelID();
    // A second start for a kit that is already generating is refused.
    if (m_running.contains(kitID))
        return false;
    // The kit is marked before run begins. If it were marked afterwards, a generation that
    // finishes without suspending would remove the mark first and leave the kit marked for good.
    m_running.insert(kitID);
    run(projectID, kitID, instructions);
    return true;
}

QCoro::Task<> DesignSystemGenerations::run(PersistentIdentifier projectID, PersistentIdentifier kitID,
                                           QString instructions)
{
    QPointer<DesignSystemGenerations> self(this);
    std::optional<DesignSystemDraft> draft;
    QString error;
    try {
        const Project *project = m_store.model<Project>(projectID);
        // If the project is gone before the request, there is no draft and no error, so finished
        // reports an empty error.
        if (project) {
            DesignSystemDraft reply = co_await m_generate(*project, instructions);
            draft = std::move(reply);
        }
    } catch (const Error &e) {
        error = e.message();
    } catch (const std::exception &) {
        error = u"La génération du design system a échoué."_s;
    }
    // If this object was destroyed during the await, nothing is touched and nothing is emitted.
    if (!self)
        co_return;
    // The kit is cleared before finished is emitted, so a listener that calls isRunning or start
    // sees it free.
    m_running.remove(kitID);
    if (draft) {
        // The objects held before the request may be gone: only the ones the identifiers still name are written.
        Project *project = m_store.model<Project>(projectID);
        BrandKit *kit = m_store.model<BrandKit>(kitID);
        if (project && kit && kit->project() == project) {
            try {
                kit->applyDraft(*draft);
                m_store.save();
            } catch (const StoreError &) {
                // The applied values stay in memory; the automatic saving writes them later.
            }
        }
    }
    Q_EMIT finished(kitID, error);
}

} // namespace vesko
