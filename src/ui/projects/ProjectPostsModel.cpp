/*
 * Keeps a flat copy of one project's listed posts (identifiers, a row index, outcome-line counts
 * and card sentences) so that views can measure rows without reading posts. The constructor
 * subscribes to the context's didChange and builds the rows. From then on, apply() turns each
 * change set either into a full rebuild or into per-row dataChanged signals. A lone date change
 * goes through moveInTime(), which relocates that row by binary search among the others. m_posts,
 * m_lines and m_sentences stay parallel, and m_rows maps each identifier to its index in them.
 */
#include "ui/projects/ProjectPostsModel.h"

#include "model/Post.h"
#include "model/PostMedia.h"
#include "model/PostVariant.h"
#include "model/Project.h"
#include "model/store/ChangeSet.h"
#include "model/store/ModelContext.h"
#include "publishing/PostSentence.h"

#include <algorithm>

namespace vesko {

namespace {

// Fields whose change moves a post in or out of the list, or elsewhere in it.
const QSet<QString> &orderingFields()
{
    // apply() intersects a post's changed fields with this set: only scheduledAt is handled by
    // moving a row; any other member forces a rebuild.
    static const QSet<QString> fields{QStringLiteral("scheduledAt"), QStringLiteral("isProposal"),
                                      QStringLiteral("project")};
    return fields;
}

// What the card says under its outcome lines; empty when nothing.
QString cardSentence(const Post &post)
{
    // No sentence is stored as an empty string, which is what sentenceAt() returns and
    // hasSentences() counts against.
    return postSentenceBeyondNetworks(post).value_or(QString());
}

} // namespace

ProjectPostsModel::ProjectPostsModel(ModelContext &context, PersistentIdentifier project, QObject *parent)
    : QAbstractListModel(parent)
    , m_context(context)
    , m_project(std::move(project))
{
    // Connected before the first build, so every later change set reaches apply().
    connect(&m_context, &ModelContext::didChange, this, &ProjectPostsModel::apply);
    rebuild();
}

QList<Post *> ProjectPostsModel::listed(const Project &project)
{
    QList<Post *> posts;
    for (Post *post : project.posts()) {
        if (!post->isProposal())
            posts.append(post);
    }
    // Dated posts sort before undated ones, two undated posts compare equal, and stable_sort keeps
    // the project's order for equal keys. For example, A undated, B at 9:00 and C at 8:00 come out
    // as C, B, A.
    std::stable_sort(posts.begin(), posts.end(), [](const Post *a, const Post *b) {
        const std::optional<QDateTime> da = a->scheduledAt();
        const std::optional<QDateTime> db = b->scheduledAt();
        if (!da || !db)
            return da.has_value() && !db.has_value();
        return *da < *db;
    });
    return posts;
}

QList<const PostVariant *> ProjectPostsModel::startedVariants(const Post &post)
{
    QList<const PostVariant *> out;
    for (const PostVariant *variant : post.variants()) {
        // Pending variants have no outcome yet, so they add no line; disabled ones are never
        // shown.
        if (variant->isEnabled() && variant->publishState() != PublishState::pending)
            out.append(variant);
    }
    return out;
}

void ProjectPostsModel::rebuild()
{
    beginResetModel();
    m_posts.clear();
    m_rows.clear();
    m_lines.clear();
    m_sentences.clear();
    m_sentenceCount = 0;
    // A missing project leaves the model empty, with no rows.
    if (const Project *project = m_context.model<Project>(m_project)) {
        for (const Post *post : listed(*project)) {
            m_rows.insert(post->persistentModelID(), int(m_posts.size()));
            m_posts.append(post->persistentModelID());
            m_lines.append(int(startedVariants(*post).size()));
            m_sentences.append(cardSentence(*post));
            // m_sentenceCount is the number of non-empty sentences; apply() keeps it by adding or
            // removing one per row change.
            m_sentenceCount += m_sentences.constLast().isEmpty() ? 0 : 1;
        }
    }
    endResetModel();
}

void ProjectPostsModel::apply(const ChangeSet &changes)
{
    const QString postEntity = Post::entityDescriptor().name;
    bool reorder = false;
    for (const PersistentIdentifier &id : changes.inserted)
        reorder = reorder || id.entityName() == postEntity;
    for (const PersistentIdentifier &id : changes.deleted)
        reorder = reorder || id.entityName() == postEntity || id.entityName() == Project::entityDescriptor().name;
    static const QSet<QString> dateOnly{QStringLiteral("scheduledAt")};
    QList<PersistentIdentifier> touched;
    QList<PersistentIdentifier> movedInTime;
    for (const PersistentIdentifier &id : changes.updated) {
        if (id.entityName() == postEntity) {
            // For example, {title, scheduledAt} leaves {scheduledAt} and moves the row;
            // {scheduledAt, isProposal} forces a rebuild; {title} alone only refreshes the row.
            const QSet<QString> ordering = changes.changedFields.value(id) & orderingFields();
            // A post moved in time keeps its place in the list's rule: only the rows it passes shift.
            if (ordering == dateOnly)
                movedInTime.append(id);
            else if (!ordering.isEmpty())
                reorder = true;
            touched.append(id);
        } else if (id.entityName() == PostVariant::entityDescriptor().name) {
            // A variant's update refreshes its post's row, since outcome lines come from the
            // variants.
            if (const PostVariant *variant = m_context.model<PostVariant>(id); variant && variant->post())
                touched.append(variant->post()->persistentModelID());
        }
    }
    // Media and variants added or removed change a row's lines.
    for (const auto *list : {&changes.inserted, &changes.deleted}) {
        for (const PersistentIdentifier &id : *list) {
            if (id.entityName() == PostMedia::entityDescriptor().name
                || id.entityName() == PostVariant::entityDescriptor().name)
                reorder = true;
        }
    }
    // One post at a time: the others must hold their places for the search of its own.
    reorder = reorder || movedInTime.size() > 1 || (movedInTime.size() == 1 && !moveInTime(movedInTime.first()));
    if (reorder) {
        rebuild();
        return;
    }
    // touched may hold unlisted posts (proposals, other projects), which rowOf() skips, and the
    // same post twice when it and a variant both changed.
    for (const PersistentIdentifier &id : std::as_const(touched)) {
        const int row = rowOf(id);
        if (row < 0)
            continue;
        const Post *post = postAt(row);
        const int lines = post ? int(startedVariants(*post).size()) : 0;
        const QString sentence = post ? cardSentence(*post) : QString();
        QList<int> roles{Qt::DisplayRole};
        if (lines != m_lines[row] || sentence != m_sentences[row]) {
            // For example, an empty old sentence and a new non-empty one add 1; the reverse
            // subtracts 1.
            m_sentenceCount += (sentence.isEmpty() ? 0 : 1) - (m_sentences[row].isEmpty() ? 0 : 1);
            m_lines[row] = lines;
            m_sentences[row] = sentence;
            roles.append(OutcomeLinesRole);
        }
        // DisplayRole alone makes the list repaint the row; OutcomeLinesRole also makes it lay
        // rows out again.
        Q_EMIT dataChanged(index(row), index(row), roles);
    }
}

bool ProjectPostsModel::moveInTime(const PersistentIdentifier &id)
{
    const Project *project = m_context.model<Project>(m_project);
    const Post *post = m_context.model<Post>(id);
    // Each false leads apply() to rebuild instead.
    if (!project || !post || post->project() != project || post->isProposal())
        return false;
    const int from = rowOf(id);
    if (from < 0)
        return false;
    // Where the listing rule puts it among the others, which stay in order: dated before undated, earliest first,
    // ties in the project's order.
    const QList<Post *> &inProject = project->posts();
    // Same order as listed(), with the stable tie rule spelled out as the posts' positions in the
    // project.
    const auto before = [&](const Post *a, const Post *b) {
        const std::optional<QDateTime> da = a->scheduledAt();
        const std::optional<QDateTime> db = b->scheduledAt();
        if (da.has_value() != db.has_value())
            return da.has_value();
        if (da && *da != *db)
            return *da < *db;
        return inProject.indexOf(a) < inProject.indexOf(b);
    };
    // The row's cached values are copied before removal so they can be reinserted at the new
    // place.
    const int lines = m_lines[from];
    const QString sentence = m_sentences[from];
    m_posts.removeAt(from);
    m_lines.removeAt(from);
    m_sentences.removeAt(from);
    // Lower-bound search over the remaining rows: it finds the first row whose post is not before
    // the moved one. For rows at 8:00, 9:00 and 11:00, a post moved to 10:00 lands at row 2. A row
    // whose post is gone counts as not before.
    int low = 0;
    int high = int(m_posts.size());
    while (low < high) {
        const int middle = (low + high) / 2;
        const Post *other = m_context.model<Post>(m_posts[middle]);
        if (other && before(other, post))
            low = middle + 1;
        else
            high = middle;
    }
    const int to = low;
    m_posts.insert(to, id);
    m_lines.insert(to, lines);
    m_sentences.insert(to, sentence);
    // Only rows between the old and new places change index, so only their m_rows entries are
    // rewritten.
    const int first = std::min(from, to);
    const int last = std::max(from, to);
    bool sameHeights = true;
    for (int row = first; row <= last; ++row) {
        m_rows.insert(m_posts[row], row);
        sameHeights = sameHeights && m_lines[row] == lines && m_sentences[row] == sentence;
    }
    // The rows in between show other posts now; their heights change only when their outcome lines or sentences
    // differ.
    QList<int> roles{Qt::DisplayRole};
    if (!sameHeights)
        roles.append(OutcomeLinesRole);
    // One dataChanged over the span rather than a row move: the rows keep their count, and each
    // row in the span now shows another post.
    Q_EMIT dataChanged(index(first), index(last), roles);
    return true;
}

int ProjectPostsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : int(m_posts.size());
}

QVariant ProjectPostsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_posts.size())
        return {};
    // Rows expose the encoded identifier, not the post itself.
    if (role == PostIdRole)
        return QVariant::fromValue(m_posts[index.row()].encoded());
    if (role == OutcomeLinesRole)
        return m_lines[index.row()];
    if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole) {
        const Post *post = postAt(index.row());
        return post ? post->title() : QString();
    }
    return {};
}

Post *ProjectPostsModel::postAt(int row) const
{
    // Out-of-range rows give null, like a post that is gone from the context.
    if (row < 0 || row >= m_posts.size())
        return nullptr;
    return m_context.model<Post>(m_posts[row]);
}

} // namespace vesko
