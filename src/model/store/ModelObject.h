#pragma once
// Base of every persistent model class. Values live in typed slots described by the class's EntityDescriptor;
// setters record the change with the owning ModelContext, which notifies observers and saves. An object is either
// unmanaged (just built, holding its values) or owned by one context. Relationships are set only between objects
// of the same context. A deleted object stays readable but ignores writes, so pointers kept across a wait never
// dangle: check isDeleted(). Main thread only, like the context that owns it: hand other threads copied values.
#include "model/store/EntityDescriptor.h"
#include "model/store/PersistentIdentifier.h"

#include <QByteArrayList>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace vesko {

class ModelContext;

class ModelObject {
public:
    virtual ~ModelObject();
    ModelObject(const ModelObject &) = delete;
    ModelObject &operator=(const ModelObject &) = delete;

    const EntityDescriptor &entity() const { return *m_entity; }
    ModelContext *modelContext() const { return m_context; }
    // Invalid until the object is inserted into a context.
    PersistentIdentifier persistentModelID() const;
    bool isDeleted() const { return m_deleted; }

    // Whether an external bytes field (a medium's data, a logo) holds what was stored, or reads empty because it
    // could not be read: a damaged page of the file, or an object whose deletion was saved before its bytes were
    // ever read. Reads the bytes if they are not loaded yet; never throws.
    enum class BytesState { readable, damaged, deleted };
    BytesState bytesState(int field) const;

protected:
    explicit ModelObject(const EntityDescriptor &entity);
    // For objects the store is about to fill from a record: no values are prepared.
    struct ForLoading {};
    ModelObject(const EntityDescriptor &entity, ForLoading);

    // Raw access by field index; external bytes are loaded on first read, and read empty when they cannot be
    // (see bytesState()). Setting a value above ModelContext::maxValueSize() throws StoreError::tooLarge and
    // changes nothing.
    const QVariant &value(int field) const
    {
        if (!(m_unloaded & (quint64(1) << field))) [[likely]]
            return m_values[size_t(field)];
        return loadValue(field);
    }
    void setValue(int field, const QVariant &value);
    // The bytes, or nothing when they could not be read (see bytesState()).
    std::optional<QByteArray> readableBytes(int field) const;

    // Read in place, without a copy: fetch predicates read such fields on thousands of objects. The reference is
    // valid until the field is set again; an absent text reads as the empty text.
    const QString &textValue(int field) const
    {
        static const QString empty;
        const QString *text = heldAs<QString>(value(field));
        return text ? *text : empty;
    }
    std::optional<QString> optionalText(int field) const;
    bool boolValue(int field) const
    {
        const QVariant &v = value(field);
        const bool *held = heldAs<bool>(v);
        return held ? *held : v.toBool();
    }
    qint64 integerValue(int field) const { return value(field).toLongLong(); }
    double realValue(int field) const { return value(field).toDouble(); }
    QDateTime dateTimeValue(int field) const { return value(field).toDateTime(); }
    std::optional<QDateTime> optionalDateTime(int field) const;
    // Whether the field holds a date at or before this moment; an absent date never is. Compared in place.
    bool dateTimeAtOrBefore(int field, const QDateTime &moment) const
    {
        const QVariant &v = value(field);
        if (const QDateTime *held = heldAs<QDateTime>(v))
            return *held <= moment;
        return v.isValid() && v.toDateTime() <= moment;
    }
    QByteArray bytesValue(int field) const { return value(field).toByteArray(); }
    std::optional<QByteArray> optionalBytes(int field) const;
    QStringList textListValue(int field) const { return value(field).toStringList(); }
    QByteArrayList bytesListValue(int field) const { return value(field).value<QByteArrayList>(); }

    void setOptional(int field, const std::optional<QString> &v) { setValue(field, v ? QVariant(*v) : QVariant()); }
    void setOptional(int field, const std::optional<QDateTime> &v);
    void setOptional(int field, const std::optional<QByteArray> &v);

    ModelObject *toOne(int relation) const
    {
        if (m_unlinked & (quint64(1) << relation)) [[unlikely]]
            waitForLinks(relation);
        return m_relations[size_t(relation)].one;
    }
    const QList<ModelObject *> &toMany(int relation) const
    {
        if (m_unlinked & (quint64(1) << relation)) [[unlikely]]
            waitForLinks(relation);
        return m_relations[size_t(relation)].many;
    }
    // Keeps the inverse in step. Throws std::logic_error when the objects belong to different contexts or
    // this object is unmanaged.
    void setToOne(int relation, ModelObject *target);
    void setToMany(int relation, const QList<ModelObject *> &targets);
    void appendToMany(int relation, ModelObject *target);

    template <typename T>
    QList<T *> toManyAs(int relation) const
    {
        QList<T *> out;
        out.reserve(toMany(relation).size());
        for (ModelObject *o : toMany(relation))
            out.append(static_cast<T *>(o));
        return out;
    }

private:
    friend class ModelContext;
    friend class StoreLoader;
    friend class StoreWriter;
    friend class StoreWriterAccess;

    // The value itself when the slot holds a V, else null. Qt's own types share one type record across libraries,
    // so the usual case is one pointer comparison rather than a call into QVariant.
    template <typename V>
    static const V *heldAs(const QVariant &v)
    {
        const QtPrivate::QMetaTypeInterface *type = v.data_ptr().typeInterface();
        if (type == QMetaType::fromType<V>().iface() || (type && v.metaType() == QMetaType::fromType<V>()))
            return static_cast<const V *>(v.constData());
        return nullptr;
    }
    // Reads an external field's bytes on first use; see value().
    const QVariant &loadValue(int field) const;
    // Waits for the rows read in the background that the relationships marked in m_unlinked still miss: those of
    // one relationship, or all.
    void waitForLinks(int relation) const;
    void waitForLinks() const;

    struct RelationSlot {
        ModelObject *one = nullptr;
        QList<ModelObject *> many;
    };

    // Relationship edits without the deleted-object guard; both ends are updated by the callers.
    void linkOne(int relation, ModelObject *target);
    void noteRelationChanged(int relation);
    void checkSameContext(const ModelObject *other) const;
    int columnBit(int relation) const { return int(m_entity->fields.size()) + relation; }

    const EntityDescriptor *m_entity;
    ModelContext *m_context = nullptr;
    qint64 m_primaryKey = 0;
    bool m_deleted = false;
    bool m_persisted = false;
    quint64 m_dirty = 0;            // one bit per field, then per relationship column
    mutable quint64 m_unloaded = 0; // external fields not read yet
    mutable quint64 m_damaged = 0;  // external fields whose reading failed
    quint64 m_unlinked = 0;         // relationships whose members are still being read in the background
    quint64 m_gone = 0;             // external fields not read before the object's deletion was saved
    mutable std::vector<QVariant> m_values;
    std::vector<RelationSlot> m_relations;
};

} // namespace vesko
