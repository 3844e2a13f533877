#pragma once
// The database of one row of a server test: a SQLite file in the test's folder, or a database of its own on a
// throw-away PostgreSQL cluster, made before each test and dropped after it.
#include "LocalServerConfig.h"
#include "ThrowawayPostgres.h"

#include <QTest>

#include <optional>

namespace vesko::test {

class ServerTestDatabase {
public:
    explicit ServerTestDatabase(QString prefix)
        : m_prefix(std::move(prefix))
    {
    }

    // The rows of initTestCase_data, in the "driver" column.
    static void addDrivers()
    {
        QTest::addColumn<QString>("driver");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }
    // Starts the cluster, when its programs are installed (initTestCase).
    void start() { m_postgres.emplace(); }
    // Whether the driver's rows can run here.
    bool runs(const QString &driver) const
    {
        return driver != QStringLiteral("postgresql") || (m_postgres && m_postgres->running());
    }
    // Makes the test's database; false when it could not be made.
    bool create(const QString &driver)
    {
        if (driver != QStringLiteral("postgresql"))
            return true;
        ++m_counter;
        m_created = m_postgres->createDatabase(name());
        return m_created;
    }
    void drop()
    {
        if (std::exchange(m_created, false))
            m_postgres->dropDatabase(name());
    }
    void use(ServerConfig &config, const QString &driver, const QString &folder) const
    {
        useDatabase(config, driver, folder, m_postgres ? m_postgres->host() : QString(), name());
    }

private:
    QString name() const { return m_prefix + QLatin1Char('_') + QString::number(m_counter); }

    QString m_prefix;
    std::optional<ThrowawayPostgres> m_postgres;
    int m_counter = 0;
    bool m_created = false;
};

} // namespace vesko::test
