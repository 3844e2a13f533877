#pragma once
// The AI generations of design systems, one per brand kit at a time. A generation outlives the page that started
// it: it belongs to this object, which the application keeps for its whole life, so a page rebuilt meanwhile (another
// project chosen and back) sees it running and cannot start a second one. When the draft arrives the project and
// its kit are fetched again by identifier: the draft is applied and the store saved only when both still exist and
// the kit is still the project's. A failed save is ignored (the automatic saving writes later). Main thread only.
#include "model/store/PersistentIdentifier.h"

#include <QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>

namespace vesko {

class ModelContext;
class Project;
struct DesignSystemDraft;

class DesignSystemGenerations : public QObject {
    Q_OBJECT
public:
    // Asks the model for a draft; throws vesko::Error (or any std::exception) on failure.
    using Generate = std::function<QCoro::Task<DesignSystemDraft>(const Project &, QString)>;

    // `store` must outlive this object.
    DesignSystemGenerations(ModelContext &store, Generate generate, QObject *parent = nullptr);

    bool isRunning(const PersistentIdentifier &kit) const { return m_running.contains(kit); }
    // Starts a generation for the project's kit; false (nothing started) when one is running for that kit, or the
    // project or its kit is gone.
    bool start(const PersistentIdentifier &project, const QString &instructions);

Q_SIGNALS:
    // `error` is empty after a success (draft applied, or nothing left to apply it to).
    void finished(const vesko::PersistentIdentifier &kit, const QString &error);

private:
    QCoro::Task<> run(PersistentIdentifier project, PersistentIdentifier kit, QString instructions);
    ModelContext &m_store;
    Generate m_generate;
    QSet<PersistentIdentifier> m_running;
};

} // namespace vesko
