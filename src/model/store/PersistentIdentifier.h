#pragma once
// The identity of one stored object across launches: the store it lives in, its entity and its row. Equal and
// hashed by identity; encodes to bytes (the calendar's drag payload carries it) and back.
#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <QUuid>
#include <optional>

namespace vesko {

class PersistentIdentifier {
public:
    PersistentIdentifier() = default;
    PersistentIdentifier(QUuid storeID, QString entityName, qint64 primaryKey);

    bool isValid() const { return m_primaryKey > 0; }
    const QUuid &storeID() const { return m_storeID; }
    const QString &entityName() const { return m_entityName; }
    qint64 primaryKey() const { return m_primaryKey; }

    // "vesko-id/1/<store uuid>/<entity>/<row>" in UTF-8.
    QByteArray encoded() const;
    // Nothing for bytes that are no encoded identifier.
    static std::optional<PersistentIdentifier> decode(const QByteArray &bytes);

    QString toString() const { return QString::fromUtf8(encoded()); }

    friend bool operator==(const PersistentIdentifier &a, const PersistentIdentifier &b)
    {
        return a.m_primaryKey == b.m_primaryKey && a.m_entityName == b.m_entityName && a.m_storeID == b.m_storeID;
    }
    friend bool operator!=(const PersistentIdentifier &a, const PersistentIdentifier &b) { return !(a == b); }
    friend size_t qHash(const PersistentIdentifier &id, size_t seed = 0)
    {
        return qHashMulti(seed, id.m_storeID, id.m_entityName, id.m_primaryKey);
    }

private:
    QUuid m_storeID;
    QString m_entityName;
    qint64 m_primaryKey = 0;
};

} // namespace vesko
