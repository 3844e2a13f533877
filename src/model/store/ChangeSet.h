#pragma once
// What changed in one batch of edits: identifiers of inserted, updated and deleted objects, and for each updated
// object the names of its changed fields and relationships.
#include "model/store/PersistentIdentifier.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

namespace vesko {

struct ChangeSet {
    QList<PersistentIdentifier> inserted;
    QList<PersistentIdentifier> updated;
    QList<PersistentIdentifier> deleted;
    QHash<PersistentIdentifier, QSet<QString>> changedFields;

    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
    // True when an object of this entity was inserted, updated or deleted.
    bool touches(const QString &entityName) const;
};

} // namespace vesko

Q_DECLARE_METATYPE(vesko::ChangeSet)
