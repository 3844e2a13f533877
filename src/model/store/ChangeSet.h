#pragma once
// What changed in one batch of edits: identifiers of inserted, updated and deleted objects, for each updated object
// the names of its changed fields and relationships, and the deleted objects themselves with the values they held.
#include "model/store/ModelObject.h"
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
    // Each object of `deleted`: it reads what it held when it was deleted (its relationships unlinked) for as long
    // as its context lives, so an observer learns what went without a pass over what is left.
    QHash<PersistentIdentifier, const ModelObject *> deletedObjects;

    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
    // True when an object of this entity was inserted, updated or deleted.
    bool touches(const QString &entityName) const;
    // The deleted object with this identifier as a T; null when it is none of `deleted`, or no T.
    template <typename T>
    const T *deletedAs(const PersistentIdentifier &id) const
    {
        const ModelObject *object = deletedObjects.value(id);
        return object && &object->entity() == &T::entityDescriptor() ? static_cast<const T *>(object) : nullptr;
    }
};

} // namespace vesko

Q_DECLARE_METATYPE(vesko::ChangeSet)
