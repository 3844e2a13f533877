#pragma once
// Where the user reads what became of a post: its sheet (the post's sentence, each network's outcome line and the
// question of an unknown outcome) and its card in the project's « Publications » list (its sentence). Opened over the
// test's store and scheduler, as the application opens them; CloudSentenceTest is CloudRaceTest with them.
#include "CloudRaceTest.h"
#include "model/Post.h"
#include "model/store/ModelContext.h"
#include "publishing/PublishScheduler.h"
#include "ui/common/SeenInWindow.h"
#include "ui/postdetail/PostDetailSheet.h"
#include "ui/projects/ProjectPostsModel.h"
#include "ui/projects/ProjectPostsView.h"
#include "ui/theme/StatusBanner.h"

#include <QLabel>
#include <QTest>

#include <memory>

namespace vesko::test {

class PostSentenceViews {
public:
    PostSentenceViews(ModelContext &context, const Settings &settings, PublishScheduler &scheduler, const Post &post)
        : m_post(post.persistentModelID())
    {
        m_sheet = std::make_unique<PostDetailSheet>(PostDetailServices{context, settings, scheduler, {}}, m_post);
        m_sheet->resize(720, 860);
        m_sheet->show();
        m_card = std::make_unique<ProjectPostsView>(ProjectPostsServices{context, &scheduler, {}, {}},
                                                    post.project()->persistentModelID());
        m_card->resize(760, 560);
        m_card->show();
        if (!QTest::qWaitForWindowExposed(m_sheet.get()) || !QTest::qWaitForWindowExposed(m_card.get()))
            qWarning() << "the sheet or the list was not exposed";
    }

    PostDetailSheet &sheet() const { return *m_sheet; }
    // The sentence the sheet shows and the user sees; empty when none.
    QString sheetSentence() const
    {
        StatusBanner *banner = m_sheet->sentenceBanner();
        return isSeen(banner) ? banner->text() : QString();
    }
    // The sentence the card of the post, or of `post`, shows; empty when none.
    QString cardSentence() const { return cardSentenceOf(m_post); }
    QString cardSentence(const Post &post) const { return cardSentenceOf(post.persistentModelID()); }
    // The outcome line the sheet shows for `platform`, selected; empty when none.
    QString outcomeLine(SocialPlatform platform) const
    {
        m_sheet->selectPlatform(platform);
        QLabel *line = m_sheet->resultLine();
        return isSeen(line) ? line->text() : QString();
    }
    // Whether the sheet asks the user about `platform`'s outcome (« Déjà publié », « Publier à nouveau »).
    bool asks(SocialPlatform platform) const
    {
        m_sheet->selectPlatform(platform);
        return isSeen(m_sheet->settleRow());
    }

private:
    QString cardSentenceOf(const PersistentIdentifier &post) const
    {
        const ProjectPostsModel *model = m_card->model();
        return model->sentenceAt(model->rowOf(post));
    }

    PersistentIdentifier m_post;
    std::unique_ptr<PostDetailSheet> m_sheet;
    std::unique_ptr<ProjectPostsView> m_card;
};

class CloudSentenceTest : public CloudRaceTest {
protected:
    // init and cleanup of a test class.
    void setUpViews() { setUpScheduler(); }
    void tearDownViews()
    {
        m_views.reset();
        tearDownScheduler();
    }
    // Opens the sheet of `post` and its project's list, closing those open.
    void openViews(const Post &post)
    {
        m_views.reset();
        m_views = std::make_unique<PostSentenceViews>(*m_context, *m_settings, *m_scheduler, post);
    }

    std::unique_ptr<PostSentenceViews> m_views;
};

} // namespace vesko::test
