#pragma once
// The sheet of one existing post: header (project, status, date, close), a card with the internal title, the
// platforms, one text per enabled platform with its publish result, the date, the media and the pre-flight advice,
// and the action bar (delete, duplicate, schedule or back to draft, publish now). Edits go straight into the post;
// the actions that end the sheet (delete, duplicate) and those that change the status save at once, and a save that
// fails keeps the sheet open with the reason. The date goes in once its edit ends (Return, leaving the field, a day
// picked in the popup, closing the sheet).
//
// Publishing goes through the scheduler, which owns the publication: closing the sheet does not stop it.
// "Supprimer" and "Publier maintenant" wait while the post is being published (by the sheet or by the scheduler);
// "Planifier" waits for a date; "Publier maintenant" needs a project. Scheduling and publishing make a proposal the
// user's own post. Window-modal; open it with open().
//
// Above the action bar, out of the scrolling card so that it is always in view, the post's sentence (postSentence():
// what the publisher, the scheduler or the server made of it) follows the stored post, whatever its status: the
// scheduled post the server publishes, a take-back or an answer the server did not confirm, a draft's earlier fate.
#include "backend/WallClock.h"
#include "model/SocialPlatform.h"
#include "model/store/PersistentIdentifier.h"
#include "publishing/PublishingCollaborators.h"

#include <QCoroTask>
#include <QDialog>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <optional>

QT_BEGIN_NAMESPACE
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
QT_END_NAMESPACE

namespace vesko {

class ModelContext;
class PlatformChip;
class Post;
class PostDetailHeader;
class PostMediaSection;
class PostVariant;
class PreflightBanners;
class PublishScheduler;
class Settings;
class StatusBanner;
class VariantEditor;

// What the sheet needs of the application; every reference must outlive the sheet.
struct PostDetailServices {
    using UsageEventSink = std::function<void(const QString &, const QMap<QString, QString> &)>;
    ModelContext &context;
    const Settings &settings;
    PublishScheduler &scheduler;
    UsageEventSink usageEvents; // may be empty
    WallClock clock = systemWallClock();
};

class PostDetailSheet : public QDialog {
    Q_OBJECT
public:
    PostDetailSheet(PostDetailServices services, PersistentIdentifier postID, QWidget *parent = nullptr);
    ~PostDetailSheet() override;

    Post *post() const;
    // For each selectable platform in order, the post's first enabled variant of it.
    QList<PostVariant *> enabledVariants() const;
    PostVariant *selectedVariant() const;
    std::optional<SocialPlatform> selectedPlatform() const { return m_selectedPlatform; }
    // The post's first variant of the platform, made (disabled, with the body) when it has none.
    PostVariant *variant(SocialPlatform platform);

    void togglePlatform(SocialPlatform platform);
    void selectPlatform(SocialPlatform platform);
    void schedule();
    void backToDraft();
    void publishNow();
    // The selected variant's unknown outcome, settled by the user: it went out (nothing is sent), or send it again.
    void markSelectedPublished();
    void publishSelectedAgain();
    void duplicate();
    // Asks first (window-modal); confirmDelete() is the confirmed action.
    void requestDelete();
    void confirmDelete();

    bool isPublishing() const;
    QString errorText() const;

    PostDetailHeader *header() const { return m_header; }
    PlatformChip *chip(SocialPlatform platform) const;
    VariantEditor *variantEditor() const { return m_editor; }
    QLabel *resultLine() const { return m_result; }
    // Shown while the selected variant's outcome is unknown: "Déjà publié" and "Publier à nouveau".
    QWidget *settleRow() const { return m_settle; }
    QPushButton *alreadyPublishedButton() const { return m_alreadyPublished; }
    QPushButton *publishAgainButton() const { return m_publishAgain; }
    PreflightBanners *banners() const { return m_banners; }
    PostMediaSection *mediaSection() const { return m_media; }
    QLineEdit *titleField() const { return m_title; }
    QDateTimeEdit *dateField() const { return m_date; }
    // Why the date typed was refused (a past date on a scheduled post); hidden otherwise.
    QLabel *dateError() const { return m_dateError; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *duplicateButton() const { return m_duplicate; }
    QPushButton *statusButton() const { return m_statusButton; }
    QPushButton *publishButton() const { return m_publish; }
    // Why "Planifier" or "Publier maintenant" is refused (no date, no network); hidden otherwise.
    QLabel *scheduleHint() const { return m_hint; }
    // The post's sentence; hidden when it has none.
    StatusBanner *sentenceBanner() const { return m_sentence; }
    QMessageBox *deleteConfirmation() const { return m_confirmation; }

Q_SIGNALS:
    void duplicated(const vesko::PersistentIdentifier &copy);

protected:
    void done(int result) override;

private:
    QCoro::Task<> runPublish(PersistentIdentifier post);
    QCoro::Task<> runSettle(SocialPlatform platform, UnknownOutcomeAnswer answer);
    // Saves now; on failure shows the reason and returns false.
    bool saveOrReport(const QString &what);
    void setError(const QString &message);
    void refresh();
    void refreshActions();
    void editText(SocialPlatform platform, const QString &text);
    // Stores the date once its edit has ended; a past date on a scheduled post is refused with a line.
    void commitDate(const QDateTime &chosen);

    PostDetailServices m_services;
    PersistentIdentifier m_post;
    std::optional<SocialPlatform> m_selectedPlatform;
    bool m_publishing = false;
    bool m_refreshing = false;
    bool m_dateEdited = false; // the field holds a date the user has not finished editing

    PostDetailHeader *m_header;
    QLineEdit *m_title;
    QList<PlatformChip *> m_chips;
    QWidget *m_variantsSection;
    VariantEditor *m_editor;
    QLabel *m_result;
    QWidget *m_settle;
    QPushButton *m_alreadyPublished;
    QPushButton *m_publishAgain;
    QDateTimeEdit *m_date;
    QLabel *m_dateError;
    PostMediaSection *m_media;
    PreflightBanners *m_banners;
    StatusBanner *m_sentence;
    QLabel *m_error;
    QLabel *m_hint;
    QPushButton *m_delete;
    QPushButton *m_duplicate;
    QPushButton *m_statusButton;
    QPushButton *m_publish;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace vesko
