/*
 * Implements the out-of-line parts of ModelObject. Value slots are built from the entity's field
 * list, and external fields are read lazily through the owning context. Setters skip unchanged
 * values and, before the slot changes, ask the context to check the size and update its indexes,
 * then note the change. Relationship edits keep both ends in step. Per-field state lives in
 * quint64 bit masks (unloaded, damaged, dirty, gone), with relationship columns taking the bits
 * after the fields. Relationship setters first wait for every background row, so neither end's
 * list changes while it is incomplete.
 */
#include "model/store/ModelObject.h"

#include "model/store/ModelContext.h"
#include "model/store/StoreLog.h"

#include <stdexcept>

namespace vesko {

// Each slot starts as the empty value of its field's type, so an unmanaged object reads sensibly
// before any setter runs.
ModelObject::ModelObject(const EntityDescriptor &entity)
    : m_entity(&entity)
    , m_relations(size_t(entity.relations.size()))
{
    m_values.reserve(size_t(entity.fields.size()));
    for (const FieldDescriptor &f : entity.fields)
        m_values.push_back(EntityDescriptor::emptyValue(f.type));
}

// Slots stay as invalid QVariants; the loader is expected to fill every one.
ModelObject::ModelObject(const EntityDescriptor &entity, ForLoading)
    : m_entity(&entity)
    , m_values(size_t(entity.fields.size()))
    , m_relations(size_t(entity.relations.size()))
{
}

ModelObject::~ModelObject() = default;

PersistentIdentifier ModelObject::persistentModelID() const
{
    if (!m_context)
        return {};
    return PersistentIdentifier(m_context->storeID(), m_entity->name, m_primaryKey);
}

const QVariant &ModelObject::loadValue(int field) const
{
    const quint64 bit = quint64(1) << field;
    std::optional<QVariant> loaded = m_context->loadExternal(this, field);
    // The unloaded bit is cleared whether or not the read succeeds, so a failed read is not
    // retried. Later reads return the empty value, and m_damaged keeps the failure for
    // bytesState().
    m_unloaded &= ~bit;
    if (loaded) {
        m_values[size_t(field)] = std::move(*loaded);
    } else {
        m_values[size_t(field)] = EntityDescriptor::emptyValue(m_entity->fields[field].type);
        m_damaged |= bit;
    }
    return m_values[size_t(field)];
}

ModelObject::BytesState ModelObject::bytesState(int field) const
{
    const quint64 bit = quint64(1) << field;
    // Forces the lazy read first, so m_damaged reflects the real outcome before the bits are
    // tested.
    value(field);
    if (m_damaged & bit)
        return BytesState::damaged;
    if (m_gone & bit) {
        qCWarning(lcStore) << "bytes of a deleted" << m_entity->name << "were never read before its deletion was saved";
        return BytesState::deleted;
    }
    return BytesState::readable;
}

std::optional<QByteArray> ModelObject::readableBytes(int field) const
{
    const QVariant &v = value(field);
    if (bytesState(field) != BytesState::readable)
        return std::nullopt;
    return v.toByteArray();
}

void ModelObject::setValue(int field, const QVariant &newValue)
{
    if (m_deleted)
        return;
    const quint64 bit = quint64(1) << field;
    const bool unloaded = m_unloaded & bit;
    // Validity is compared as well as the value, so an absent value and a present empty one never
    // count as equal. An unloaded field is always written, since its slot does not yet hold the
    // stored value.
    if (!unloaded && m_values[size_t(field)].isValid() == newValue.isValid() && m_values[size_t(field)] == newValue)
        return;
    if (m_context) {
        // The size check comes before any change, so a tooLarge throw leaves the object untouched.
        // The index move runs while the slot still holds the old value.
        m_context->checkValueSize(this, field, newValue);
        m_context->noteValueChanging(this, field, m_values[size_t(field)], newValue);
    }
    m_values[size_t(field)] = newValue;
    m_unloaded &= ~bit;
    // A newly set value replaces unreadable bytes, so the field is no longer reported damaged.
    m_damaged &= ~bit;
    m_dirty |= bit;
    if (m_context)
        m_context->noteUpdated(this, m_entity->fields[field].name);
}

std::optional<QString> ModelObject::optionalText(int field) const
{
    const QVariant &v = value(field);
    return !v.isValid() ? std::nullopt : std::optional<QString>(v.toString());
}

std::optional<QDateTime> ModelObject::optionalDateTime(int field) const
{
    const QVariant &v = value(field);
    if (const QDateTime *held = heldAs<QDateTime>(v)) // read in place: no conversion on the fetch paths
        return *held;
    return !v.isValid() ? std::nullopt : std::optional<QDateTime>(v.toDateTime());
}

std::optional<QByteArray> ModelObject::optionalBytes(int field) const
{
    const QVariant &v = value(field);
    return !v.isValid() ? std::nullopt : std::optional<QByteArray>(v.toByteArray());
}

void ModelObject::setOptional(int field, const std::optional<QDateTime> &v)
{
    // Dates are stored converted to UTC.
    setValue(field, v ? QVariant(v->toUTC()) : QVariant());
}

void ModelObject::setOptional(int field, const std::optional<QByteArray> &v)
{
    setValue(field, v ? QVariant(*v) : QVariant());
}

void ModelObject::checkSameContext(const ModelObject *other) const
{
    if (!m_context)
        throw std::logic_error("insert a model object into its context before relating it");
    if (other && other->m_context != m_context)
        throw std::logic_error("related model objects must belong to the same context");
}

void ModelObject::noteRelationChanged(int relation)
{
    // A relationship that holds a column marks the bit after the field bits. For example, with 5
    // fields, relation 2 marks bit 7, so the next save writes its key.
    if (m_entity->relations[relation].holdsColumn)
        m_dirty |= quint64(1) << columnBit(relation);
    if (m_context)
        m_context->noteUpdated(this, m_entity->relations[relation].name);
}

// Points this object's to-one end at target and keeps both inverses in step.
void ModelObject::linkOne(int relation, ModelObject *target)
{
    RelationSlot &slot = m_relations[size_t(relation)];
    ModelObject *old = slot.one;
    // Relinking to the current target returns before any inverse is touched or any change is
    // noted.
    if (old == target)
        return;
    const int inverse = m_context->schema().relation(m_entity, relation).inverse;
    const bool inverseIsMany = m_context->schema().relation(m_entity, relation).target->relations[inverse].kind
                               == RelationKind::toMany;
    if (old) {
        RelationSlot &back = old->m_relations[size_t(inverse)];
        if (inverseIsMany)
            back.many.removeOne(this);
        else
            back.one = nullptr;
        old->noteRelationChanged(inverse);
    }
    slot.one = target;
    noteRelationChanged(relation);
    if (target) {
        RelationSlot &back = target->m_relations[size_t(inverse)];
        if (inverseIsMany) {
            back.many.append(this);
        } else {
            // A one-to-one end can hold one object: the previous holder loses it.
            if (back.one && back.one != this) {
                back.one->m_relations[size_t(relation)].one = nullptr;
                back.one->noteRelationChanged(relation);
            }
            back.one = this;
        }
        target->noteRelationChanged(inverse);
    }
}

void ModelObject::waitForLinks(int relation) const
{
    if (m_context)
        m_context->settleBackgroundRows(*m_context->schema().relation(m_entity, relation).target);
}

void ModelObject::waitForLinks() const
{
    if (m_context)
        m_context->settleBackgroundRead();
}

void ModelObject::setToOne(int relation, ModelObject *target)
{
    // Both ends' lists must be whole before they change.
    waitForLinks();
    if (m_deleted || (target && target->m_deleted))
        return;
    checkSameContext(target);
    linkOne(relation, target);
}

void ModelObject::setToMany(int relation, const QList<ModelObject *> &targets)
{
    waitForLinks();
    if (m_deleted)
        return;
    checkSameContext(nullptr);
    for (ModelObject *t : targets)
        checkSameContext(t);
    const int inverse = m_context->schema().relation(m_entity, relation).inverse;
    // The list is copied because linkOne(inverse, nullptr) removes each old member from this very
    // list during the loop.
    const QList<ModelObject *> old = m_relations[size_t(relation)].many;
    for (ModelObject *o : old) {
        if (!targets.contains(o))
            o->linkOne(inverse, nullptr);
    }
    QList<ModelObject *> ordered;
    // Deleted targets and repeats are skipped. For example, [a, b, a] with b deleted yields [a].
    for (ModelObject *t : targets) {
        if (t->m_deleted || ordered.contains(t))
            continue;
        t->linkOne(inverse, this);
        ordered.append(t);
    }
    // The list is replaced so members follow the caller's order; linkOne only appended new members
    // at the end.
    m_relations[size_t(relation)].many = ordered;
    noteRelationChanged(relation);
}

void ModelObject::appendToMany(int relation, ModelObject *target)
{
    waitForLinks();
    if (m_deleted || !target || target->m_deleted)
        return;
    checkSameContext(target);
    // Linking through the target's to-one end appends the target here via the inverse. A target
    // already related stays where it is.
    target->linkOne(m_context->schema().relation(m_entity, relation).inverse, this);
}

} // namespace vesko
