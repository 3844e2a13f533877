/*
 * Builds the project's accounts tab as one card holding a row per selectable platform, with
 * one-pixel rules between rows, above a hidden error banner and a note on where access tokens are
 * kept. refresh throws every row away and builds it again from the store whenever a change touches
 * accounts, posts or projects, after a successful unlink, and after any reuse attempt. Each row
 * shows the project's own account on that platform; failing that, an account another project has
 * that this one may reuse; failing that, a plain connect button. The linked name recorded per row
 * lets refresh animate only the rows whose linked account changed.
 */
#include "ui/projects/ProjectAccountsView.h"

#include "model/Color.h"
#include "model/Post.h"
#include "model/Project.h"
#include "model/PublishingActivity.h"
#include "model/SocialAccount.h"
#include "model/store/ChangeSet.h"
#include "model/store/ModelContext.h"
#include "ui/networks/AvatarView.h"
#include "ui/networks/ConnectPieces.h"
#include "ui/networks/NetworkAccounts.h"
#include "ui/networks/NetworkConnectTarget.h"
#include "ui/projects/ProjectTabColumn.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Pill.h"
#include "ui/theme/ReadableTint.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Returns the first of the project's accounts on the platform, or null when it has none there;
// makeRow uses this to choose between a linked row and an unlinked one.
SocialAccount *projectAccountOn(const Project &project, SocialPlatform platform)
{
    for (SocialAccount *account : project.accounts()) {
        if (account->platform() == platform)
            return account;
    }
    return nullptr;
}

} // namespace

ProjectAccountsView::ProjectAccountsView(ConnectServices services, PersistentIdentifier project, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_project(std::move(project))
{
    // projectTabColumn returns the column layout; its parent widget is the content that the card,
    // the banner and the note are parented to.
    QVBoxLayout *column = projectTabColumn(this, u"Réseaux"_s, 14);
    QWidget *content = column->parentWidget();
    auto *card = new CardFrame(18, false, content);
    m_rows = card->contentLayout();
    // Zero spacing because each row carries its own 12-pixel top and bottom margins and the rules
    // between rows must sit flush against them.
    m_rows->setSpacing(0);
    column->addWidget(card);
    m_error = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red, content);
    m_error->hide();
    m_error->alignWithCards();
    column->addWidget(m_error);
    QLabel *keys = connectLabel(u"Les jetons d'accès sont gardés dans le trousseau de clés de cet ordinateur. Avec "
                                u"la publication dans le cloud, une copie chiffrée permet de publier même "
                                u"ordinateur éteint."_s,
                                Theme::systemFont(11), true, content);
    insetLikeCards(keys);
    column->addWidget(keys);
    column->addStretch(1);

    // Only changes touching one of these three entity kinds rebuild the rows; any other store
    // change leaves them as they are.
    connect(&m_services.context, &ModelContext::didChange, this, [this](const ChangeSet &changes) {
        if (changes.touches(SocialAccount::entityDescriptor().name) || changes.touches(Post::entityDescriptor().name)
            || changes.touches(Project::entityDescriptor().name))
            refresh();
    });
    refresh();
}

void ProjectAccountsView::refresh()
{
    // Snapshot of the linked account name per platform taken before the rebuild; a platform whose
    // name differs afterwards (linked, unlinked or switched) is the one that animates.
    const QHash<SocialPlatform, QString> before = m_rowNames;
    // No rows yet means this is the first build, from the constructor, which must not animate.
    const bool rebuilt = !m_rowWidgets.isEmpty();
    // Takes every item out of the card layout, rows and rules alike; widgets are deleted later
    // rather than at once because a click on one of their own buttons (unlink, reuse) may be what
    // led to this refresh.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    m_rowWidgets.clear();
    m_rowNames.clear();
    const QList<SocialPlatform> platforms = SocialPlatforms::selectable();
    for (qsizetype i = 0; i < platforms.size(); ++i) {
        QWidget *row = makeRow(platforms[i]);
        m_rows->addWidget(row);
        m_rowWidgets.insert(platforms[i], row);
        // A rule goes only between two rows, so three platforms give two rules and the last row
        // has none below it.
        if (i + 1 < platforms.size()) {
            auto *rule = new QFrame(this);
            rule->setFixedHeight(1);
            rule->setAutoFillBackground(true);
            QPalette palette = rule->palette();
            palette.setColor(QPalette::Window, themeColor(ColorToken::line));
            rule->setPalette(palette);
            m_rows->addWidget(rule);
        }
    }
    // A row whose account was linked or unlinked springs into its new state.
    if (!rebuilt || !isVisible())
        return;
    // before.value gives an empty string for a platform that had no linked account, so a platform
    // going from no account to "Acme" differs and springs in, while rows whose name is unchanged
    // are skipped.
    for (auto it = m_rowWidgets.constBegin(); it != m_rowWidgets.constEnd(); ++it) {
        if (before.value(it.key()) == m_rowNames.value(it.key()))
            continue;
        // The row is shown before the spring starts, so the new widget is visible while it moves
        // from the given MotionStart values.
        it.value()->show();
        enterWithSpring(it.value(), MotionStart{0.3, 0, 0.96}, Spring::app);
    }
}

QWidget *ProjectAccountsView::makeRow(SocialPlatform platform)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(14);
    // The project is looked up again for every row; if it no longer exists the row is built as
    // unconnected with no reuse candidate.
    const Project *project = m_services.context.model<Project>(m_project);
    const SocialAccount *account = project ? projectAccountOn(*project, platform) : nullptr;
    const QColor color = readableTint(vesko::color(platform));

    auto *avatar = new AvatarView(30, symbolName(platform), color, 20, row);
    if (account)
        avatar->setAddress(account->avatarURL(), m_services.network);
    layout->addWidget(avatar);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(connectLabel(displayName(platform), Theme::systemFont(13, QFont::DemiBold), false, row));
    // The status text is the account's display name when the row is linked, otherwise "Non
    // connecté".
    QLabel *status = connectLabel(account ? account->displayName() : u"Non connecté"_s, Theme::systemFont(11), !account,
                                  row);
    if (account) {
        QPalette palette = status->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::success));
        status->setPalette(palette);
        // Only linked rows record a name, so accountNameOf returns an empty string for an unlinked
        // platform.
        m_rowNames.insert(platform, account->displayName());
    }
    texts->addWidget(status);
    layout->addLayout(texts, 1);

    if (account) {
        layout->addWidget(new Pill(u"Connecté"_s, themeColor(ColorToken::success), row));
        auto *disconnect = new ThemedButton(u"Déconnecter"_s, ButtonKind::ghost, false, row);
        // Disconnecting is disabled only while the publishing activity reports this project as
        // publishing; when no publishing activity is supplied the button stays enabled.
        const bool publishing = m_services.publishing && m_services.publishing->isProjectPublishing(m_project);
        disconnect->setEnabled(!publishing);
        if (publishing)
            disconnect->setToolTip(u"Une publication de ce projet est en cours : réessaie quand elle sera terminée."_s);
        // The click handler captures the persistent identifier rather than the account pointer,
        // and unlink resolves it only when the button is clicked.
        const PersistentIdentifier id = account->persistentModelID();
        connect(disconnect, &QAbstractButton::clicked, this, [this, id]() { unlink(id); });
        layout->addWidget(disconnect);
        return row;
    }

    // Picks the first account on this platform among those linkableAccounts allows for this
    // project, taken from all accounts ordered by connection date.
    const SocialAccount *candidate = nullptr;
    if (project) {
        for (const SocialAccount *linkable :
             NetworkAccounts::linkableAccounts(NetworkAccounts::allByConnectionDate(m_services.context), *project)) {
            if (linkable->platform() == platform) {
                candidate = linkable;
                break;
            }
        }
    }
    // A reuse candidate gives two buttons, one to reuse it and one to connect another account;
    // without a candidate there is a single "Connecter" button.
    if (candidate) {
        auto *use = new ThemedButton(u"Utiliser "_s + candidate->displayName(), ButtonKind::primary, false, row);
        use->setIcon(Symbols::icon(u"link", themeColor(ColorToken::surface)));
        use->setToolTip(u"Ce compte est déjà connecté sur un autre projet : pas besoin de te reconnecter."_s);
        const PersistentIdentifier id = candidate->persistentModelID();
        connect(use, &QAbstractButton::clicked, this, [this, id]() { reuse(id); });
        layout->addWidget(use);
        auto *other = new ThemedButton(u"Autre compte"_s, ButtonKind::ghost, false, row);
        connect(other, &QAbstractButton::clicked, this, [this, platform]() { connectNew(platform); });
        layout->addWidget(other);
    } else {
        auto *connectButton = new ThemedButton(u"Connecter"_s, ButtonKind::secondary, true, row);
        connect(connectButton, &QAbstractButton::clicked, this, [this, platform]() { connectNew(platform); });
        layout->addWidget(connectButton);
    }
    return row;
}

// Returns an empty list when the platform has no row, for example one that is not among the
// selectable platforms.
QList<ThemedButton *> ProjectAccountsView::buttonsOf(SocialPlatform platform) const
{
    QWidget *row = m_rowWidgets.value(platform);
    return row ? row->findChildren<ThemedButton *>() : QList<ThemedButton *>();
}

QString ProjectAccountsView::accountNameOf(SocialPlatform platform) const
{
    return m_rowNames.value(platform);
}

void ProjectAccountsView::connectNew(SocialPlatform platform)
{
    // Any platform other than LinkedIn, TikTok and X uses the meta target.
    NetworkConnectTarget target = NetworkConnectTarget::meta;
    if (platform == SocialPlatform::linkedin)
        target = NetworkConnectTarget::linkedin;
    else if (platform == SocialPlatform::tiktok)
        target = NetworkConnectTarget::tiktok;
    else if (platform == SocialPlatform::x)
        target = NetworkConnectTarget::x;
    // The connect flow is presented over the top-level window rather than over this tab.
    NetworkConnectTargets::present(target, m_services, m_project, window());
}

void ProjectAccountsView::unlink(const PersistentIdentifier &accountID)
{
    // The helper reports any failure through m_error; the rows are rebuilt here only when it
    // succeeds.
    if (unlinkAccountShowingErrors(m_services, accountID, m_project, m_error))
        refresh();
}

void ProjectAccountsView::reuse(const PersistentIdentifier &accountID)
{
    Project *project = m_services.context.model<Project>(m_project);
    const SocialAccount *account = m_services.context.model<SocialAccount>(accountID);
    // Either object may have been deleted since the row was built; in that case the click does
    // nothing.
    if (!project || !account)
        return;
    // An empty failure string means success and hides any earlier error; otherwise the banner
    // shows the reason after a fixed prefix.
    const QString failure = NetworkAccounts::linkAccount(*account, *project, m_services.context);
    if (failure.isEmpty()) {
        m_error->hide();
    } else {
        m_error->setText(u"Le compte n'a pas pu être enregistré : "_s + failure);
        m_error->show();
    }
    // The rows are rebuilt even on failure, so each row shows whatever state the link attempt left
    // behind.
    refresh();
}

} // namespace vesko
