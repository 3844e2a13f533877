// The account bounds tests' common ground: a server on SQLite or on a throw-away PostgreSQL cluster, a clock the
// tests can move, and the calls they make to it as a user, as an anonymous client or through a trusted proxy.
#pragma once

#include "LocalServerConfig.h"
#include "ThrowawayPostgres.h"
#include "backend/http/HttpClient.h"
#include "server/BackendServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <optional>

namespace vesko::test::bounds {

using namespace Qt::StringLiterals;

inline const QString kBoundsKey = u"sb_publishable_bounds-key-0123456789"_s;
inline const QString kBoundsPassword = u"motdepasse-solide"_s;

struct Answer {
    int status = 0;
    QJsonObject json;
    QString error() const { return json.value(u"error"_s).toString(); }
};

inline QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline QByteArray jpegBytes(qsizetype size)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(size - 4, 'j');
}

// Qt Test runs the slots of a base class too: every test class built on this one gets both databases, a cluster
// started once and a fresh folder per case.
class AccountBoundsFixture : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();

protected:
    ServerConfig config() const;
    std::unique_ptr<BackendServer> started(const ServerConfig &config);
    // `from` is the client's address as a trusted proxy on 127.0.0.1 forwards it, when set.
    Answer call(const QByteArray &method, const QString &path, const QJsonObject &body, const QString &token = {},
                const QByteArray &from = {});
    // A POST with the key, the bearer and the body's type; the answer as it came.
    HttpResponse post(const QString &path, const QByteArray &body, const QString &token, const QByteArray &type);
    // A request's head for a raw connection: the key, the bearer when given, the type and the body's length.
    QByteArray rawHead(const QString &path, qint64 length, const QString &token, const QByteArray &type) const;
    // A new account's access token.
    QString signUp(const QString &email);
    // A usage event's status; `from` as in call().
    int usageEvent(const QString &installId, const QJsonObject &properties = {}, const QByteArray &from = {});
    int count(const QString &table);
    // The counts a bounded table keeps, and those of its rows.
    QVariantList keptCounts(const QString &table);
    QVariantList rowCounts(const QString &table);
    QString userIdOf(const QString &email);
    // The bytes of the upload bodies being written to disk as they arrive.
    qint64 incomingBytes() const;
    Answer push(const QString &token, const QString &id, const QString &title, const QString &text, bool enabled,
                const QJsonArray &media = {});

    std::optional<ThrowawayPostgres> m_postgres;
    int m_databaseCounter = 0;
    bool m_databaseCreated = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<BackendServer> m_server;
    int m_clockOffset = 0; // seconds added to the servers' clock
};

} // namespace vesko::test::bounds
