#pragma once
// The scheduled posts ("scheduled" status, exactly), earliest first, kept up to date from the store's change
// batches: after the first load, a batch costs in proportion to the posts it touched, not to the store's size.
// Posts without a date come last. Main thread only.
#include "model/store/PersistentIdentifier.h"

#include <QDateTime>
#include <QObject>

#include <set>
#include <unordered_map>

namespace vesko {

class ModelContext;
class Post;
struct ChangeSet;

class UpcomingPosts : public QObject {
    Q_OBJECT
public:
    // `store` must outlive this object.
    explicit UpcomingPosts(ModelContext &store, QObject *parent = nullptr);

    qsizetype count() const { return qsizetype(m_order.size()); }
    // The first `limit` posts, earliest first.
    QList<Post *> first(int limit) const;

Q_SIGNALS:
    void changed();

private:
    struct Key {
        bool undated;
        qint64 time;
        qint64 row;
        friend auto operator<=>(const Key &, const Key &) = default;
    };
    void apply(const ChangeSet &changes);
    // True when the entry changed.
    bool update(const PersistentIdentifier &id);

    ModelContext &m_store;
    std::set<Key> m_order;
    std::unordered_map<qint64, Key> m_keyOfRow;
};

} // namespace vesko
