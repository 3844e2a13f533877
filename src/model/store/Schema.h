#pragma once
// The set of model classes a store holds, with its version, and the links between their relationships resolved
// once: target entity and inverse index of every relationship.
#include "model/store/EntityDescriptor.h"

#include <QList>
#include <QString>

namespace vesko {

class Schema {
public:
    // Throws std::logic_error when a relationship names an unknown entity or inverse (a programming error).
    Schema(QString version, QList<const EntityDescriptor *> entities);

    const QString &version() const { return m_version; }
    const QList<const EntityDescriptor *> &entities() const { return m_entities; }
    const EntityDescriptor *entity(const QString &name) const;

    struct ResolvedRelation {
        const EntityDescriptor *target = nullptr;
        int inverse = -1;
    };
    const ResolvedRelation &relation(const EntityDescriptor *entity, int relationIndex) const;

    // Compares dotted versions numerically: negative, zero or positive as a is older, equal or newer than b.
    static int compareVersions(const QString &a, const QString &b);

private:
    QString m_version;
    QList<const EntityDescriptor *> m_entities;
    QHash<const EntityDescriptor *, QList<ResolvedRelation>> m_relations;
};

} // namespace vesko
