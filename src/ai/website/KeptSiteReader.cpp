#include "ai/website/KeptSiteReader.h"

#include "ai/website/SiteReaderProtocol.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

namespace vesko::keptSiteReader {

namespace {

// Asks a helper to end (the end of its input), then ends it.
void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.closeWriteChannel();
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

// The kept helper, owned by the application object.
class Kept : public QObject {
public:
    Kept(std::unique_ptr<QProcess> process, QString program)
        : QObject(QCoreApplication::instance())
        , program(std::move(program))
        , process(std::move(process))
    {
        QProcess *p = this->process.get();
        // Whatever it says between snapshots is nobody's; a helper that ends or cannot start is no longer kept.
        connect(p, &QProcess::readyReadStandardOutput, this, [p] { p->readAllStandardOutput(); });
        connect(p, &QProcess::readyReadStandardError, this, [p] { p->readAllStandardError(); });
        connect(p, &QProcess::finished, this, &QObject::deleteLater);
        connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart || error == QProcess::Crashed)
                deleteLater();
        });
    }
    ~Kept() override
    {
        if (process) {
            disconnect(process.get(), nullptr, this, nullptr);
            endProcess(*process);
        }
    }
    // Hands the process over, unhooked from this holder, which goes.
    std::unique_ptr<QProcess> release()
    {
        disconnect(process.get(), nullptr, this, nullptr);
        deleteLater();
        return std::move(process);
    }

    const QString program;
    std::unique_ptr<QProcess> process;
};

QPointer<Kept> g_kept;

std::unique_ptr<QProcess> start(const QString &program)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments({QString::fromLatin1(siteReaderServeArgument)});
    // The helper checks this against its parent at start, so one whose application is already gone ends at once.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(siteReaderParentVariable),
                       QString::number(QCoreApplication::applicationPid()));
    process->setProcessEnvironment(environment);
    process->start();
    return process;
}

// A helper that died since it was kept may not have been noticed yet: waiting without time notices it now.
bool usable(const Kept *kept, const QString &program)
{
    return kept && kept->process && kept->program == program && kept->process->state() != QProcess::NotRunning
           && !kept->process->waitForFinished(0) && kept->process->state() != QProcess::NotRunning;
}

} // namespace

std::unique_ptr<QProcess> take(const QString &program, bool *kept)
{
    if (kept)
        *kept = false;
    if (usable(g_kept, program)) {
        if (kept)
            *kept = true;
        Kept *holder = g_kept;
        g_kept = nullptr;
        return holder->release();
    }
    return start(program);
}

void keep(std::unique_ptr<QProcess> process, const QString &program)
{
    if (!process || process->state() == QProcess::NotRunning || !QCoreApplication::instance())
        return;
    delete g_kept.data();
    g_kept = new Kept(std::move(process), program);
}

void prepare(const QString &program)
{
    if (usable(g_kept, program) || !QCoreApplication::instance())
        return;
    keep(start(program), program);
}

qint64 processId()
{
    return g_kept && g_kept->process ? g_kept->process->processId() : 0;
}

void end()
{
    delete g_kept.data();
}

} // namespace vesko::keptSiteReader
