/*
 * Builds the publishing settings page: a cloud card (badge, switch, sync status, error and
 * withdrawal banners), a card of four setting rows, a banner for refused settings, and a journal
 * of the scheduler's recent events. What is shown is derived from the services: refreshCloud
 * rereads the stored switch, the cloud service, the session and the scheduler, and refreshJournal
 * rebuilds the journal cards; each runs on the matching signals and on theme changes. Turning the
 * cloud off first stores the choice, then withdraws the mirrored posts with the switch greyed, and
 * names the posts left unconfirmed in an orange banner that a throttling timer keeps current. The
 * settings other than launch at login are written through SettingsKit::keepChoice, given the
 * banner for their errors and a lambda that resets the control from the stored value.
 */
#include "ui/settings/PublishingSettingsSection.h"

#include "assistant/AssistantStore.h"
#include "backend/AccountStore.h"
#include "model/Settings.h"
#include "publishing/AutoVisualSetting.h"
#include "publishing/LaunchAtLogin.h"
#include "publishing/PublishScheduler.h"
#include "publishing/cloud/CloudPublishingService.h"
#include "ui/common/AccountSignOut.h"
#include "ui/common/Stepper.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsKit.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/ThemedButton.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// How often, at most, the banner naming the posts not taken back follows the service's confirmations: one layout per
// answer would freeze the window for the whole burst. Laying out a text that names thousands of posts takes a good
// part of a second (bench_withdrawal_banner): the next update then waits a few times as long as the last one took,
// so that the banner never holds more than a quarter of the main thread.
constexpr std::chrono::milliseconds kWithdrawalBannerInterval{250};
// The factor applied to the last update's duration: an update that took 200 ms waits 600 ms before
// the next one, while up to 83 ms keeps the 250 ms floor.
constexpr int kWithdrawalBannerSpacing = 3;

// Only the time of day is shown, converted to local time and in the system locale's short format;
// the date is dropped.
QString publishingSectionTime(const QDateTime &when)
{
    return QLocale::system().toString(when.toLocalTime().time(), QLocale::ShortFormat);
}

// The round cloud badge: success-tinted with "icloud.fill" while the cloud is active, else the line colour with
// "icloud.slash".
class PublishingCloudBadge : public QWidget {
public:
    explicit PublishingCloudBadge(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
        // Colours are read from the theme on every paint, so a theme change only needs a repaint.
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }
    void setActive(bool active)
    {
        m_active = active;
        setAccessibleName(active ? u"Cloud actif"_s : u"Cloud inactif"_s);
        update();
    }
    bool isActive() const { return m_active; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_active ? withOpacity(themeColor(ColorToken::success), 0.15) : themeColor(ColorToken::line));
        painter.drawEllipse(QRectF(0, 0, 40, 40));
        const QColor tint = themeColor(m_active ? ColorToken::success : ColorToken::inkMuted);
        const QPixmap icon = Symbols::pixmap(m_active ? u"icloud.fill" : u"icloud.slash", 18, tint,
                                             devicePixelRatioF());
        // 11 + 18 + 11 = 40: the 18 px icon drawn at (11, 11) sits centred in the 40 px circle.
        painter.drawPixmap(QPointF(11, 11), icon);
    }

private:
    bool m_active = false;
};

QLabel *publishingSectionIcon(const QString &symbol, const QColor &tint, int size, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setPixmap(Symbols::pixmap(symbol, size, tint, parent->devicePixelRatioF()));
    icon->setFixedSize(size, size);
    return icon;
}

} // namespace

PublishingSettingsSection::PublishingSettingsSection(const SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    QVBoxLayout *column = SettingsKit::pageColumn(this);
    column->addWidget(buildCloudCard());
    // buildSettingsCard creates m_launchAtLogin and the other setting controls, which the end of
    // the constructor reads.
    column->addWidget(buildSettingsCard());
    m_settingsError = SettingsKit::errorBanner(this);
    m_settingsError->alignWithCards();
    column->addWidget(m_settingsError);
    m_journalLabel = SettingsKit::sectionLabel(u"Journal"_s, this);
    column->addWidget(m_journalLabel);
    m_journal = new QWidget(this);
    m_journalLayout = new QVBoxLayout(m_journal);
    m_journalLayout->setContentsMargins(0, 0, 0, 0);
    m_journalLayout->setSpacing(8);
    column->addWidget(m_journal);

    // The cloud signals and the throttling timer exist only with a cloud service; without it
    // m_followWithdrawals stays null, which followUnconfirmedWithdrawals checks.
    if (CloudPublishingService *cloud = m_services.cloud) {
        // Any change in the cloud's state redraws the whole cloud card through refreshCloud.
        for (auto signal : {&CloudPublishingService::isSyncingChanged, &CloudPublishingService::syncedPostCountChanged,
                            &CloudPublishingService::lastSyncChanged, &CloudPublishingService::lastErrorChanged,
                            &CloudPublishingService::accountChanged})
            connect(cloud, signal, this, &PublishingSettingsSection::refreshCloud);
        // Each confirmation changes the list; the banner says it again at most once per interval, so that a burst of
        // answers lays the long text out a few times, not once per answer. The last one left goes at once.
        m_followWithdrawals = new QTimer(this);
        m_followWithdrawals->setSingleShot(true);
        m_followWithdrawals->setInterval(kWithdrawalBannerInterval);
        connect(m_followWithdrawals, &QTimer::timeout, this, &PublishingSettingsSection::followUnconfirmedWithdrawals);
        connect(cloud, &CloudPublishingService::unconfirmedWithdrawalsChanged, this, [this] {
            // The list is followed only while the banner names unconfirmed posts from an earlier
            // turn-off and no withdrawal is running; otherwise the signal is ignored.
            if (!m_namesUnconfirmed || m_withdrawing || !m_services.cloud)
                return;
            // The timer is started only when idle, never restarted, so a steady stream of answers
            // still updates the banner once per interval instead of postponing it forever.
            if (m_services.cloud->unconfirmedWithdrawals().isEmpty())
                followUnconfirmedWithdrawals();
            else if (!m_followWithdrawals->isActive())
                m_followWithdrawals->start();
        });
    }
    // Signing in or out changes the status line, so it also redraws the cloud card.
    if (m_services.account)
        connect(m_services.account, &AccountStore::sessionChanged, this, &PublishingSettingsSection::refreshCloud);
    if (m_services.scheduler) {
        connect(m_services.scheduler, &PublishScheduler::recentEventsChanged, this,
                &PublishingSettingsSection::refreshJournal);
        connect(m_services.scheduler, &PublishScheduler::lastRunChanged, this,
                &PublishingSettingsSection::refreshJournal);
        // The scheduler's own syncing counts as syncing for the badge pulse and the sync button.
        connect(m_services.scheduler, &PublishScheduler::isSyncingChanged, this,
                &PublishingSettingsSection::refreshCloud);
    }
    // Icons are pixmaps coloured when they are made, so a theme change remakes the cloud card's
    // icons and every journal card.
    connect(&Theme::instance(), &Theme::changed, this, [this] {
        refreshCloud();
        refreshJournal();
    });
    // Launch at login is read from its entry, not from the settings; showEvent reads it again each
    // time the page appears.
    m_launchAtLogin->setCheckedSilently(readLaunchAtLogin());
    refreshCloud();
    refreshJournal();
}

QWidget *PublishingSettingsSection::buildCloudCard()
{
    auto *card = new CardFrame(16, false, this);
    QVBoxLayout *content = card->contentLayout();
    content->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_badge = new PublishingCloudBadge(card);
    m_badgePulse = new MotionPulse(m_badge);
    header->addWidget(m_badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(SettingsKit::label(u"Publication dans le cloud"_s, 14, QFont::DemiBold, ColorToken::ink, card));
    texts->addWidget(SettingsKit::wrappingLabel(
        u"Tes publications Facebook, Instagram, LinkedIn et X partent à l'heure prévue, même ordinateur éteint. "
        u"Les jetons sont chiffrés sur le serveur VeskoDesk."_s,
        12, QFont::Normal, ColorToken::inkMuted, card));
    header->addLayout(texts, 1);
    m_cloudSwitch = new ToggleSwitch(card);
    m_cloudSwitch->setAccessibleName(u"Publication dans le cloud"_s);
    // An unset key shows the cloud as switched on, the same default refreshCloud uses.
    m_cloudSwitch->setCheckedSilently(m_services.settings.boolean(CloudPublishingService::enabledKey, true));
    connect(m_cloudSwitch, &ToggleSwitch::switchedByUser, this, &PublishingSettingsSection::setCloudEnabled);
    header->addWidget(m_cloudSwitch, 0, Qt::AlignVCenter);
    content->addLayout(header);

    m_statusRow = new QWidget(card);
    auto *status = new QHBoxLayout(m_statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(6);
    m_statusIcon = new QLabel(m_statusRow);
    m_statusIcon->setFixedSize(13, 13);
    status->addWidget(m_statusIcon);
    m_statusLabel = SettingsKit::label(QString(), 11, QFont::Normal, ColorToken::inkMuted, m_statusRow);
    status->addWidget(m_statusLabel);
    m_lastSync = SettingsKit::label(QString(), 11, QFont::Normal, ColorToken::inkMuted, m_statusRow);
    status->addWidget(m_lastSync);
    status->addStretch(1);
    m_sync = new ThemedButton(u"Synchroniser"_s, ButtonKind::secondary, true, m_statusRow);
    connect(m_sync, &QAbstractButton::clicked, this, [this] {
        // With no scheduler there is nothing to ask; refreshCloud also keeps the button disabled
        // in that case.
        if (!m_services.scheduler)
            return;
        // The scheduler owns the work; nothing comes back to the page.
        QCoro::connect(m_services.scheduler->syncNow(), this, [] {});
    });
    status->addWidget(m_sync);
    content->addWidget(m_statusRow);

    // Red banner for the cloud's last error, shown by refreshCloud only while the switch is on.
    m_cloudError = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red, card);
    content->addWidget(m_cloudError);
    // Orange banner for the posts whose withdrawal was not confirmed, shown once
    // showUnconfirmedWithdrawals gets a count above zero; it also receives the error of a refused
    // cloud switch.
    m_withdrawal = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::orange, card);
    m_withdrawal->hide();
    content->addWidget(m_withdrawal);
    return card;
}

QWidget *PublishingSettingsSection::buildSettingsCard()
{
    m_autoPublish = new ToggleSwitch;
    m_autoPublish->setAccessibleName(u"Publication automatique"_s);
    m_autoPublish->setCheckedSilently(m_services.settings.boolean(PublishScheduler::autoPublishingKey, true));
    connect(m_autoPublish, &ToggleSwitch::switchedByUser, this, [this](bool on) {
        // On a refused write the settings banner shows the error and the lambda resets the switch
        // to what is stored.
        SettingsKit::keepChoice(m_services.settings, PublishScheduler::autoPublishingKey, on, m_settingsError, [this] {
            m_autoPublish->setCheckedSilently(m_services.settings.boolean(PublishScheduler::autoPublishingKey, true));
        });
    });

    m_autoVisual = new ToggleSwitch;
    m_autoVisual->setAccessibleName(u"Visuel automatique pour Instagram"_s);
    m_autoVisual->setCheckedSilently(m_services.settings.boolean(autoVisualEnabledKey, true));
    connect(m_autoVisual, &ToggleSwitch::switchedByUser, this, [this](bool on) {
        SettingsKit::keepChoice(m_services.settings, autoVisualEnabledKey, on, m_settingsError, [this] {
            m_autoVisual->setCheckedSilently(m_services.settings.boolean(autoVisualEnabledKey, true));
        });
    });

    m_maxPosts = new Stepper(maxPostsMinimum, maxPostsMaximum);
    m_maxPosts->setAccessibleName(u"Limite de l'assistant"_s);
    // The stored limit is clamped into the stepper's range, so a value stored above
    // maxPostsMaximum shows as maxPostsMaximum; the same lambda puts the stepper back after a
    // refused edit.
    const auto storedMaxPosts = [this] {
        return int(std::clamp<qint64>(m_services.settings.integer(AssistantStore::maxPostsKey, maxPostsDefault),
                                      maxPostsMinimum, maxPostsMaximum));
    };
    m_maxPosts->setValue(storedMaxPosts());
    connect(m_maxPosts, &Stepper::valueEdited, this, [this, storedMaxPosts](int value) {
        SettingsKit::keepChoice(m_services.settings, AssistantStore::maxPostsKey, value, m_settingsError,
                                [this, storedMaxPosts] { m_maxPosts->setValue(storedMaxPosts()); });
    });

    // Its state is not set here: it comes from the launch-at-login entry, read at the end of the
    // constructor.
    m_launchAtLogin = new ToggleSwitch;
    m_launchAtLogin->setAccessibleName(u"Lancer à l'ouverture de session"_s);
    connect(m_launchAtLogin, &ToggleSwitch::switchedByUser, this, &PublishingSettingsSection::setLaunchAtLogin);

    return SettingsKit::dividedCard(
        {new SettingRow(u"Publication automatique"_s,
                        u"VeskoDesk publie les posts planifiés à l'heure prévue, tant que l'app tourne."_s,
                        m_autoPublish),
         new SettingRow(u"Visuel automatique pour Instagram"_s,
                        u"Si une publication Instagram n'a ni image ni vidéo, VeskoDesk crée un visuel aux couleurs du "
                        u"projet au lieu d'échouer."_s,
                        m_autoVisual),
         new SettingRow(u"Limite de l'assistant"_s,
                        u"Nombre maximum de publications créées par demande. L'assistant ne planifie jamais deux "
                        u"publications le même jour pour un projet."_s,
                        m_maxPosts),
         new SettingRow(u"Lancer à l'ouverture de session"_s, u"Recommandé pour ne jamais rater une publication."_s,
                        m_launchAtLogin)},
        this);
}

void PublishingSettingsSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Read again each time the page appears, so the switch matches the entry even if it changed
    // while the page was hidden.
    m_launchAtLogin->setCheckedSilently(readLaunchAtLogin());
}

void PublishingSettingsSection::setCloudEnabled(bool enabled)
{
    // The switch is stored before anything follows from it: a refusal leaves it as it was and withdraws nothing.
    const bool kept = SettingsKit::keepChoice(m_services.settings, CloudPublishingService::enabledKey, enabled,
                                              m_withdrawal, [this] { refreshCloud(); });
    // The banner now says what became of this change.
    m_namesUnconfirmed = false;
    // A refusal shows in the withdrawal banner and refreshCloud puts the switch back to the stored
    // value; nothing else happens. With the flag cleared, the change handler and
    // followUnconfirmedWithdrawals ignore the old list until showUnconfirmedWithdrawals sets the
    // flag again.
    if (!kept)
        return;
    // Turning the cloud on, or having no cloud service, needs no withdrawal: the card is only
    // redrawn.
    if (enabled || !m_services.cloud) {
        refreshCloud();
        return;
    }
    // The backend would go on publishing the mirrored posts that this computer publishes from now on: they are
    // taken back, the switch disabled meanwhile.
    m_withdrawing = true;
    // With m_withdrawing set, refreshCloud treats the cloud as off and greys the switch until the
    // withdrawal ends.
    refreshCloud();
    // Bounded like a sign-out: the switch is never left greyed for minutes by a server that does not answer.
    QCoro::connect(withdrawMirroredWithinBound(m_services.account, m_services.store, *m_services.cloud), this,
                   [this](int failures) {
                       // failures is the number of posts not confirmed as withdrawn, and zero
                       // hides the banner; the flag is cleared before refreshCloud so that the
                       // switch becomes usable again.
                       m_withdrawing = false;
                       showUnconfirmedWithdrawals(failures);
                       refreshCloud();
                   });
}

void PublishingSettingsSection::followUnconfirmedWithdrawals()
{
    // A direct call, as when the list has just become empty, also drops any throttled update still
    // pending.
    if (m_followWithdrawals)
        m_followWithdrawals->stop();
    if (!m_namesUnconfirmed || m_withdrawing || !m_services.cloud)
        return;
    QElapsedTimer took;
    took.start();
    // The count passed is the size of the list itself, so the banner's number and the names it
    // lists agree.
    showUnconfirmedWithdrawals(int(m_services.cloud->unconfirmedWithdrawals().size()));
    // The new text is laid out by the events this update posted, which the loop delivers before it comes back to its
    // timers: the time is read then.
    QTimer::singleShot(0, this, [this, took] {
        // The next wait is three times the measured duration, with 250 ms as the floor: an update
        // that took 200 ms gives 600 ms, one that took 50 ms gives 250 ms.
        if (m_followWithdrawals)
            m_followWithdrawals->setInterval(std::max<std::chrono::milliseconds>(
                kWithdrawalBannerInterval, std::chrono::milliseconds(took.elapsed() * kWithdrawalBannerSpacing)));
    });
}

void PublishingSettingsSection::showUnconfirmedWithdrawals(int failures)
{
    // The flag records whether the banner now names unconfirmed posts, which is what lets the
    // signal handler keep it current.
    m_namesUnconfirmed = failures > 0;
    // Without a cloud service the text is built with an empty list of names.
    if (failures > 0)
        m_withdrawal->show(withdrawalFailureText(failures, m_services.cloud ? m_services.cloud->unconfirmedWithdrawals()
                                                                            : QStringList()),
                           u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::orange);
    else
        m_withdrawal->hide();
}

bool PublishingSettingsSection::readLaunchAtLogin() const
{
    // The scheduler, when present, answers for the entry; otherwise a LaunchAtLogin is made just
    // for the read.
    if (m_services.scheduler)
        return m_services.scheduler->isLaunchAtLoginEnabled();
    return LaunchAtLogin().isEnabled();
}

void PublishingSettingsSection::setLaunchAtLogin(bool enabled)
{
    // The scheduler or a LaunchAtLogin writes the entry; a success hides any earlier error in the
    // settings banner.
    try {
        if (m_services.scheduler)
            m_services.scheduler->setLaunchAtLogin(enabled);
        else
            LaunchAtLogin().setEnabled(enabled);
        m_settingsError->hide();
    } catch (const Error &error) {
        m_settingsError->show(error.message(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red);
    } catch (const std::exception &error) {
        m_settingsError->show(QString::fromLocal8Bit(error.what()), u"exclamationmark.triangle.fill"_s,
                              StatusBanner::Tint::red);
    }
    // The entry is the record: the switch shows what it says now, so a refusal springs back.
    m_launchAtLogin->setCheckedSilently(readLaunchAtLogin());
}

void PublishingSettingsSection::refreshCloud()
{
    // During a withdrawal the cloud counts as off whatever the setting says, which also hides the
    // status row and the error banner.
    const bool enabled = m_withdrawing ? false : m_services.settings.boolean(CloudPublishingService::enabledKey, true);
    // The switch is not touched during a withdrawal, and otherwise it is set only when it
    // disagrees with the stored value.
    if (!m_withdrawing && m_cloudSwitch->isChecked() != enabled)
        m_cloudSwitch->setCheckedSilently(enabled);
    m_cloudSwitch->setEnabled(!m_withdrawing);

    CloudPublishingService *cloud = m_services.cloud;
    const bool active = cloud && cloud->isActive();
    // The scheduler's step waits on the Telegram import before the service's run starts: the whole step is the
    // synchronisation the user asked for.
    const bool syncing = (cloud && cloud->isSyncing()) || (m_services.scheduler && m_services.scheduler->isSyncing());
    // Two separate states: the badge shows whether the cloud is active, the pulse whether any
    // synchronisation is running.
    static_cast<PublishingCloudBadge *>(m_badge)->setActive(active);
    m_badgePulse->setActive(syncing);

    // Signed in only if the account store exists and holds a session.
    const bool signedIn = m_services.account && m_services.account->session().has_value();
    // The status row and the error banner come and go with the switch, fading with the spring.
    setVisibleWithMotion(m_statusRow, enabled, MotionStart{0}, Spring::app);
    // Signed out: an orange warning replaces the post count and the last sync time is hidden.
    if (!signedIn) {
        m_statusIcon->setPixmap(Symbols::pixmap(
            u"person.crop.circle.badge.exclamationmark", 13,
            StatusBanner::statusColor(StatusBanner::Tint::orange, Theme::instance().scheme()), devicePixelRatioF()));
        m_statusLabel->setText(u"Connecte-toi pour activer le cloud"_s);
        SettingsKit::setLabelColor(m_statusLabel,
                                   StatusBanner::statusColor(StatusBanner::Tint::orange, Theme::instance().scheme()));
        m_lastSync->hide();
    } else {
        m_statusIcon->setPixmap(
            Symbols::pixmap(u"arrow.triangle.2.circlepath", 13, themeColor(ColorToken::inkMuted), devicePixelRatioF()));
        // Without a cloud service the count reads 0.
        const int count = cloud ? cloud->syncedPostCount() : 0;
        m_statusLabel->setText(QString::number(count) + u" publication(s) synchronisée(s)"_s);
        SettingsKit::setLabelColor(m_statusLabel, themeColor(ColorToken::inkMuted));
        const bool synced = cloud && cloud->lastSync().has_value();
        m_lastSync->setVisible(synced);
        if (synced)
            m_lastSync->setText(u"· Dernière synchro "_s + publishingSectionTime(*cloud->lastSync()));
    }
    // Sync is offered only when it can run now: the cloud is active, nothing is syncing and a
    // scheduler exists to do the work.
    m_sync->setEnabled(active && !syncing && m_services.scheduler);

    // An error shows only while the cloud is switched on; when it is hidden the text is not
    // updated, so the old text stays while the banner fades out.
    const bool showError = enabled && cloud && cloud->lastError().has_value();
    if (showError)
        m_cloudError->setText(*cloud->lastError());
    setVisibleWithMotion(m_cloudError, showError, MotionStart{0}, Spring::app);
}

void PublishingSettingsSection::refreshJournal()
{
    const PublishScheduler *scheduler = m_services.scheduler;
    const QDateTime lastRun = scheduler ? scheduler->lastRun() : QDateTime();
    // The section label's trailing text is the last run time, or nothing when there is no
    // scheduler or no valid last run.
    m_journalLabel->setTrailing(lastRun.isValid() ? std::optional(publishingSectionTime(lastRun)) : std::nullopt);

    // Every earlier item and its widget is deleted before rebuilding, so each call shows exactly
    // the current events.
    while (QLayoutItem *item = m_journalLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<PublishScheduler::Event> events = scheduler ? scheduler->recentEvents()
                                                            : QList<PublishScheduler::Event>();
    // No scheduler and no events both give the same placeholder text.
    if (events.isEmpty()) {
        QLabel *empty = SettingsKit::wrappingLabel(u"Aucune publication depuis le lancement de VeskoDesk."_s, 12,
                                                   QFont::Normal, ColorToken::inkMuted, m_journal);
        // Under its section label, where the cards' faces start.
        empty->setContentsMargins(CardFrame::shadowMargin, 0, CardFrame::shadowMargin, 0);
        m_journalLayout->addWidget(empty);
        return;
    }
    for (const PublishScheduler::Event &event : events) {
        auto *card = new CardFrame(12, false, m_journal);
        card->setObjectName(u"journalEvent"_s);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        // Success uses the theme's success colour, failure the red status colour of the current
        // scheme.
        const QColor tint = event.success
                                ? themeColor(ColorToken::success)
                                : StatusBanner::statusColor(StatusBanner::Tint::red, Theme::instance().scheme());
        QLabel *icon = publishingSectionIcon(event.success ? u"checkmark.circle.fill"_s : u"xmark.octagon.fill"_s, tint,
                                             16, card);
        icon->setObjectName(event.success ? u"journalSuccess"_s : u"journalFailure"_s);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(SettingsKit::wrappingLabel(event.title, 13, QFont::Medium, ColorToken::ink, card));
        // The detail line is added only when there is one, so a card with a title alone stays
        // short.
        if (!event.detail.isEmpty())
            texts->addWidget(SettingsKit::wrappingLabel(event.detail, 11, QFont::Normal, ColorToken::inkMuted, card));
        row->addLayout(texts, 1);
        QLabel *time = SettingsKit::label(publishingSectionTime(event.date), 11, QFont::DemiBold, ColorToken::inkMuted,
                                          card);
        // The time's font is then replaced by the appKicker font, overriding the size and weight
        // given to SettingsKit::label.
        time->setFont(Theme::font(FontToken::appKicker));
        row->addWidget(time, 0, Qt::AlignTop);
        card->contentLayout()->addLayout(row);
        m_journalLayout->addWidget(card);
    }
}

} // namespace vesko
