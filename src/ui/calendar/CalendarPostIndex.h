#pragma once
// The calendar's posts ordered by date, so that a period's posts are found without scanning the store: the dated
// posts that are not proposals, kept up to date from the store's change batches. Finding the posts of a period
// costs a binary search plus the posts found, whatever the size of the store.
//
// Posts still being read in the background when the index is made are indexed as soon as they are in, and
// changed() is emitted then; the index is empty until then.
//
// Owns no post: it holds the store's pointers, which stay readable until the store goes away, and drops a post
// as soon as a batch says it was deleted. Main thread only.
#include "model/store/ChangeSet.h"
#include "model/store/PersistentIdentifier.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <vector>

namespace vesko {

class ModelContext;
class Post;

class CalendarPostIndex : public QObject {
    Q_OBJECT
public:
    explicit CalendarPostIndex(ModelContext &context, QObject *parent = nullptr);

    ModelContext &context() const { return m_context; }
    // The posts dated in [start, end), by date, posts of the same instant in the order they were created.
    QList<Post *> posts(const QDateTime &start, const QDateTime &end) const;
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool hasProjects() const;

Q_SIGNALS:
    // Posts were added, moved, changed or removed (or their projects changed).
    void changed();

private:
    struct Entry {
        qint64 msecs;
        qint64 key;
        Post *post;
        bool operator<(const Entry &other) const
        {
            return msecs != other.msecs ? msecs < other.msecs : key < other.key;
        }
    };

    void rebuild();
    void apply(const ChangeSet &changes);
    void remove(const PersistentIdentifier &id);
    void add(Post *post);

    ModelContext &m_context;
    std::vector<Entry> m_entries;
    // Each indexed post's date by its primary key (every entry is a post of this one store).
    QHash<qint64, qint64> m_dates;
    // Set once the constructor is over: an index built later says so.
    bool m_constructed = false;
};

} // namespace vesko
