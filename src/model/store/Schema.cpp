/*
 * Checks every relationship when the schema is built and stores, for each entity, the target and
 * inverse index of each relationship. The list keeps the order in which the relationships are
 * declared. It also orders dotted version strings.
 */
#include "model/store/Schema.h"

#include <stdexcept>

namespace vesko {

Schema::Schema(QString version, QList<const EntityDescriptor *> entities)
    : m_version(std::move(version))
    , m_entities(std::move(entities))
{
    for (const EntityDescriptor *e : std::as_const(m_entities)) {
        if (e->fields.size() + e->relations.size() > 64)
            throw std::logic_error("a model class has more than 64 fields and relationships");
        QList<ResolvedRelation> resolved;
        for (const RelationDescriptor &r : e->relations) {
            // The lookup searches all entities, so a relationship may name an entity that is
            // listed after its own.
            const EntityDescriptor *target = entity(r.targetEntity);
            const int inverse = target ? target->relationIndex(r.inverse) : -1;
            if (!target || inverse < 0)
                throw std::logic_error("a relationship names an unknown entity or inverse");
            const RelationDescriptor &back = target->relations[inverse];
            // The two sides must name each other, both by relationship and by entity. At most one
            // side may hold the column, and the side that holds it must be to-one.
            if (back.inverse != r.name || back.targetEntity != e->name || (r.holdsColumn && back.holdsColumn)
                || (r.holdsColumn && r.kind != RelationKind::toOne))
                throw std::logic_error("relationship inverses disagree");
            resolved.append({target, inverse});
        }
        // The list follows the index order of e->relations, so relation() takes the same index the
        // descriptor uses.
        m_relations.insert(e, resolved);
    }
}

const EntityDescriptor *Schema::entity(const QString &name) const
{
    for (const EntityDescriptor *e : m_entities) {
        if (e->name == name)
            return e;
    }
    return nullptr;
}

const Schema::ResolvedRelation &Schema::relation(const EntityDescriptor *entity, int relationIndex) const
{
    return m_relations.find(entity).value().at(relationIndex);
}

int Schema::compareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    // Missing parts and parts that are not numbers count as zero. So "1.2" equals "1.2.0", and
    // "1.10" is newer than "1.9" because 10 > 9.
    for (int i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const int x = i < pa.size() ? pa[i].toInt() : 0;
        const int y = i < pb.size() ? pb[i].toInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace vesko
