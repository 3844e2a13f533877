#pragma once
// A throw-away PostgreSQL cluster started in a temporary folder, listening on a Unix socket there only, for the
// server's tests that run on PostgreSQL too. It is stopped and removed with the object, and also when a failure
// ends the run early (an exception nobody caught), so no server outlives the test.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <exception>

namespace vesko::test {

class ThrowawayPostgres {
public:
    static inline const QString bin = QStringLiteral("/usr/lib/postgresql/15/bin");

    // Starts the cluster when the server programs are installed; running() says whether it did.
    ThrowawayPostgres()
    {
        if (!QFile::exists(bin + QStringLiteral("/initdb")) || !m_dir.isValid())
            return;
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                | QFileDevice::ExeOther);
        folder() = m_dir.path();
        std::set_terminate([] {
            stop();
            std::abort();
        });
        std::atexit(stop);
        const QString data = m_dir.filePath(QStringLiteral("data"));
        // Nothing of a throw-away cluster needs to reach the disk: no flush at creation nor later.
        m_running = run({bin + QStringLiteral("/initdb"), QStringLiteral("--no-sync"), QStringLiteral("-D"), data,
                         QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("--auth=trust")})
                    && run({bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-w"),
                            QStringLiteral("-t"), QStringLiteral("600"), QStringLiteral("-o"),
                            QStringLiteral("-c fsync=off -c synchronous_commit=off -c listen_addresses='' -k ")
                                + m_dir.path(),
                            QStringLiteral("-l"), m_dir.filePath(QStringLiteral("log")), QStringLiteral("start")});
    }
    ~ThrowawayPostgres() { stop(); }

    bool running() const { return m_running; }
    // The socket folder, the server's "host".
    QString host() const { return m_dir.path(); }
    bool createDatabase(const QString &name) const
    {
        // A plain copy of the template's files (with fsync off, its checkpoints cost nothing) is about twice as quick
        // as the default copy through the write-ahead log.
        return run({bin + QStringLiteral("/createdb"), QStringLiteral("--strategy=file_copy"), QStringLiteral("-h"),
                    host(), name});
    }
    bool dropDatabase(const QString &name) const
    {
        return run({bin + QStringLiteral("/dropdb"), QStringLiteral("-h"), host(), name});
    }

private:
    // Runs a PostgreSQL program as the "postgres" user. On a machine whose cores are all busy, making or starting
    // a cluster can take minutes: the wait is the test's own time limit.
    static bool run(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + arguments);
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    static QString &folder()
    {
        static QString running;
        return running;
    }
    static void stop()
    {
        const QString cluster = std::exchange(folder(), QString());
        if (cluster.isEmpty())
            return;
        run({bin + QStringLiteral("/pg_ctl"), QStringLiteral("-D"), cluster + QStringLiteral("/data"),
             QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
        QDir(cluster).removeRecursively();
    }

    QTemporaryDir m_dir;
    bool m_running = false;
};

} // namespace vesko::test
