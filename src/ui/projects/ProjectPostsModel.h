#pragma once
// The posts of one project as the "Publications" tab lists them: proposals left out, dated posts first (earliest
// first), undated ones last, in a stable order. A change to one post (its status, a variant's outcome, its sentence)
// refreshes that row only (with `OutcomeLinesRole` among the changed roles when its number of outcome lines or its
// sentence, and so its height, changed); a post moved in time takes its new place, the rows it passes shifting by
// one (their heights laid out again only when their outcome lines or sentences differ); a post added or removed, or
// turned into a proposal, re-sorts the list.
#include "model/store/PersistentIdentifier.h"

#include <QAbstractListModel>
#include <QHash>

namespace vesko {

class ModelContext;
class Post;
class PostVariant;
class Project;
struct ChangeSet;

class ProjectPostsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PostIdRole = Qt::UserRole + 1, OutcomeLinesRole };

    ProjectPostsModel(ModelContext &context, PersistentIdentifier project, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The listed posts' identifiers, in order.
    const QList<PersistentIdentifier> &posts() const { return m_posts; }
    // The post of a row, or null when it is gone.
    Post *postAt(int row) const;
    int rowOf(const PersistentIdentifier &post) const { return m_rows.value(post, -1); }
    // How many outcome lines the row's card shows, kept with the row so that measuring a card reads no post.
    int outcomeLinesAt(int row) const { return row >= 0 && row < m_lines.size() ? m_lines[row] : 0; }
    // The sentence the row's card shows under its outcome lines (postSentenceBeyondNetworks()), empty when none; kept
    // with the row for the same reason.
    QString sentenceAt(int row) const { return row >= 0 && row < m_sentences.size() ? m_sentences[row] : QString(); }
    // True when some row shows a sentence: its height then depends on the list's width.
    bool hasSentences() const { return m_sentenceCount > 0; }

    // The listing rule, for a project's posts.
    static QList<Post *> listed(const Project &project);
    // The variants that show an outcome line: switched on, and whose publication started.
    static QList<const PostVariant *> startedVariants(const Post &post);

private:
    void rebuild();
    void apply(const ChangeSet &changes);
    // Moves a listed post whose date changed to its new row; false when it cannot (not listed, gone).
    bool moveInTime(const PersistentIdentifier &post);

    ModelContext &m_context;
    PersistentIdentifier m_project;
    QList<PersistentIdentifier> m_posts;
    QHash<PersistentIdentifier, int> m_rows;
    QList<int> m_lines;
    QList<QString> m_sentences;
    int m_sentenceCount = 0;
};

} // namespace vesko
