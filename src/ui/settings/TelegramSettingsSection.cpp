/*
 * Builds the Telegram section's widgets once in the constructor: a header, three step cards, the
 * bot settings and history cards, and the error and info banners. Service, account and controller
 * signals all lead to refresh, which reads a TelegramSnapshot and passes it to apply. apply asks
 * TelegramSettingsRules::steps what to show, fills labels and QR codes, then calls
 * refreshProviders and updateEnabledStates. User actions go only to the controller, and the
 * widgets follow the status that comes back. m_snapshot is the state shared by apply,
 * refreshProviders, updateEnabledStates and the button spinner, so it must be stored before any of
 * them read it.
 */
#include "ui/settings/TelegramSettingsSection.h"

#include "backend/AccountService.h"
#include "backend/AccountStore.h"
#include "publishing/cloud/TelegramService.h"
#include "ui/common/Stepper.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/settings/Divided.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/SettingsServices.h"
#include "ui/settings/StepCard.h"
#include "ui/settings/TelegramHistoryView.h"
#include "ui/settings/TelegramText.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SoftShadow.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Fill of the header disc; the next colour fills the QR code's centre badge.
const QColor kTelegramSectionBlue(0x2A, 0xAB, 0xEE);
const QColor kTelegramSectionBadgeBlue(0x22, 0x9E, 0xD9);

// An arc turning with `angle`, the spinner of the buttons and of the pairing wait.
QPixmap telegramSectionSpinnerFrame(int size, qreal angle, const QColor &color, qreal ratio)
{
    // The pixmap holds size × ratio device pixels but paints at the logical size: 12 at ratio 2
    // gives 24×24 pixels drawn as 12×12.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen width and inset are both size / 7, so the stroke, centred on the arc, stays inside the
    // pixmap: for 12 that is about 1.7 each, an arc box near 8.6 wide, and half the pen, about
    // 0.86, falls within the inset.
    painter.setPen(QPen(color, size / 7.0, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = size / 7.0;
    // Qt arc angles are in sixteenths of a degree. The start is −angle, so the arc moves clockwise
    // as angle grows, and the 270° span leaves a quarter-turn gap.
    painter.drawArc(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), int(-angle * 16), 270 * 16);
    return pixmap;
}

// Returns a bare row widget and hands back its zero-margin horizontal layout through `layout`, so
// the caller can fill it.
QWidget *telegramSectionRow(QWidget *parent, int spacing, QHBoxLayout **layout)
{
    auto *row = new QWidget(parent);
    auto *made = new QHBoxLayout(row);
    made->setContentsMargins(0, 0, 0, 0);
    made->setSpacing(spacing);
    *layout = made;
    return row;
}

// A label with a leading symbol, both in one colour.
QWidget *telegramSectionSymbolLabel(const QString &symbol, qreal size, QFont::Weight weight, ColorToken token,
                                    QLabel **text, QWidget *parent)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = telegramSectionRow(parent, 6, &layout);
    auto *icon = new QLabel(row);
    // The symbol is two units larger than the text size. It is redrawn on every theme change, and
    // the connection has `icon` as its context, so it ends when the icon is destroyed.
    const auto paint = [icon, symbol, size, token]() {
        icon->setPixmap(Symbols::pixmap(symbol, int(size + 2), themeColor(token), icon->devicePixelRatioF()));
    };
    paint();
    QObject::connect(&Theme::instance(), &Theme::changed, icon, paint);
    layout->addWidget(icon);
    *text = SettingsKit::label(QString(), size, weight, token, row);
    layout->addWidget(*text);
    layout->addStretch(1);
    return row;
}

} // namespace

// A QR code drawn crisp on a white rounded square, with an optional Telegram badge in its centre.
class TelegramQRCode : public QWidget {
public:
    // `shownSide` is the drawn side and `renderedSide` the QR bitmap's resolution. The widget adds
    // the white margin and the shadow room on both sides: 104 becomes 104 + 16 + 12 = 132.
    TelegramQRCode(int shownSide, int renderedSide, qreal cornerRadius, bool badge, QWidget *parent)
        : QWidget(parent)
        , m_shown(shownSide)
        , m_rendered(renderedSide)
        , m_radius(cornerRadius)
        , m_badge(badge)
    {
        setFixedSize(shownSide + 2 * kMargin + 2 * kShadowRoom, shownSide + 2 * kMargin + 2 * kShadowRoom);
    }

    // False (and nothing drawn) when no code could be made of the text.
    bool setText(const QString &text)
    {
        // The same text is not rendered again. m_text starts empty, so setting an empty text first
        // returns false and changes nothing.
        if (text == m_text)
            return !m_image.isNull();
        m_text = text;
        // An empty text or a failed encoding leaves a null image, and paintEvent then draws
        // nothing.
        m_image = text.isEmpty() ? QImage() : qrCodeImage(text, m_rendered);
        update();
        return !m_image.isNull();
    }
    bool hasCode() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // With no code, not even the white square is drawn.
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The square sits kShadowRoom in from each edge, which leaves room for the shadow.
        const QRectF square(kShadowRoom, kShadowRoom, m_shown + 2 * kMargin, m_shown + 2 * kMargin);
        // Only the badged variant gets a shadow.
        if (m_badge)
            paintSoftShadow(painter, square, m_radius, ShadowLook{QColor(0, 0, 0, 20), 8, QPointF(0, 3)});
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(square, m_radius, m_radius);
        // Modules stay square: no smoothing when the bitmap is scaled down to its place.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRectF code = square.adjusted(kMargin, kMargin, -kMargin, -kMargin);
        painter.drawImage(code, m_image);
        if (!m_badge)
            return;
        // The badge is a white disc of radius 12 under a blue disc of radius 11, which leaves a
        // one-pixel white ring. The 12-pixel plane is offset by about half its size to sit at the
        // centre.
        const QPointF centre = code.center();
        painter.setBrush(Qt::white);
        painter.drawEllipse(centre, 12, 12);
        painter.setBrush(kTelegramSectionBadgeBlue);
        painter.drawEllipse(centre, 11, 11);
        const QPixmap plane = Symbols::pixmap(u"paperplane.fill", 12, Qt::white, devicePixelRatioF());
        painter.drawPixmap(QPointF(centre.x() - 6.5, centre.y() - 6), plane);
    }

private:
    static constexpr int kMargin = 8;
    static constexpr int kShadowRoom = 6;
    int m_shown;
    int m_rendered;
    qreal m_radius;
    bool m_badge;
    QString m_text;
    QImage m_image;
};

namespace {

// The 46-pixel Telegram disc of the header, its paper plane turned a little anticlockwise.
class TelegramSectionDisc : public QWidget {
public:
    explicit TelegramSectionDisc(QWidget *parent)
        : QWidget(parent)
    {
        // The 46-pixel side matches the translation to (23, 23) below, so the rotation turns
        // around the disc's centre.
        setFixedSize(46, 46);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kTelegramSectionBlue);
        painter.drawEllipse(rect());
        painter.translate(23, 23);
        // With y pointing down, a negative rotation in Qt turns anticlockwise on screen. The
        // 20-pixel plane is then drawn at (−10, −10) so its centre stays on the disc's centre.
        painter.rotate(-12);
        const QPixmap plane = Symbols::pixmap(u"paperplane.fill", 20, Qt::white, devicePixelRatioF());
        painter.drawPixmap(QPointF(-10, -10), plane);
    }
};

// The turning arc beside "En attente de l'appairage…".
class TelegramSectionWait : public QWidget {
public:
    explicit TelegramSectionWait(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(12, 12);
        // Each 80 ms tick adds 30°, so a full turn takes 12 ticks, 960 ms. fmod keeps the angle
        // within [0, 360).
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            m_angle = std::fmod(m_angle + 30, 360);
            update();
        });
    }

protected:
    // The timer runs only while the widget is shown, so a hidden pairing row costs no repaints.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(
            0, 0, telegramSectionSpinnerFrame(12, m_angle, themeColor(ColorToken::inkMuted), devicePixelRatioF()));
    }

private:
    QTimer m_timer;
    qreal m_angle = 0;
};

} // namespace

// The controller is a child of the section. The make* calls must come before the connections
// below, which use m_connect, m_share, m_maxPosts and m_token.
TelegramSettingsSection::TelegramSettingsSection(TelegramSettingsServices services, QWidget *parent)
    : QWidget(parent)
    , m_controller(new TelegramSettingsController(std::move(services), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(makeHeader());

    m_signIn = new StatusBanner(u"Connecte-toi à ton compte VeskoDesk pour utiliser Telegram."_s,
                                u"person.crop.circle.badge.exclamationmark"_s, StatusBanner::Tint::orange, this);
    m_signIn->alignWithCards();
    column->addWidget(m_signIn);

    m_step1 = new StepCard(1, u"Crée ton bot"_s, makeStep1(), this);
    column->addWidget(m_step1);
    m_step2 = new StepCard(2, u"Appaire ton compte Telegram"_s, makeStep2(), this);
    column->addWidget(m_step2);
    m_step3 = new StepCard(3, u"Confie une clé IA au bot"_s, makeStep3(), this);
    column->addWidget(m_step3);
    m_botSettings = makeBotSettings();
    column->addWidget(m_botSettings);

    auto *historyCard = new CardFrame(16, false, this);
    m_history = new TelegramHistoryView(m_controller, historyCard);
    historyCard->contentLayout()->addWidget(m_history);
    m_historyCard = historyCard;
    column->addWidget(historyCard);

    m_error = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red, this);
    m_error->alignWithCards();
    column->addWidget(m_error);
    m_info = new StatusBanner(QString(), u"checkmark.circle.fill"_s, ColorToken::success, this);
    m_info->alignWithCards();
    column->addWidget(m_info);

    // One timer drives the spinner icon of both Connecter and Confier la clé. The lambda keeps its
    // own angle between ticks.
    auto *spin = new QTimer(this);
    spin->setInterval(80);
    connect(spin, &QTimer::timeout, this, [this, angle = qreal(0)]() mutable {
        angle = std::fmod(angle + 30, 360);
        const QPixmap frame = telegramSectionSpinnerFrame(12, angle, Theme::instance().onBrand(), devicePixelRatioF());
        // The working flag is checked again, so a tick that lands after work has ended clears the
        // icon instead of drawing a frame.
        for (ThemedButton *button : {m_connect, m_share})
            button->setIcon(m_snapshot.working ? QIcon(frame) : QIcon());
    });
    // Stopping the timer also clears both icons, since no later tick will run to do it.
    auto followWork = [this, spin]() {
        if (m_snapshot.working) {
            spin->start();
            return;
        }
        spin->stop();
        m_connect->setIcon(QIcon());
        m_share->setIcon(QIcon());
    };

    // Without a service, no service signal is connected, and refresh fills only remote and
    // signedIn.
    if (TelegramService *telegram = m_controller->telegram()) {
        // Each of these changes simply rebuilds the whole section from a fresh snapshot.
        for (auto signal : {&TelegramService::statusChanged, &TelegramService::pairingChanged,
                            &TelegramService::messagesChanged, &TelegramService::hasMoreHistoryChanged,
                            &TelegramService::lastErrorChanged, &TelegramService::infoChanged})
            connect(telegram, signal, this, &TelegramSettingsSection::refresh);
        // refresh runs first so that m_snapshot.working is current when followWork decides whether
        // to start or stop the spinner.
        connect(telegram, &TelegramService::isWorkingChanged, this, [this, followWork]() {
            refresh();
            followWork();
        });
    }
    // The account store may be absent, in which case session changes are not followed.
    if (AccountStore *account = m_controller->services().account)
        connect(account, &AccountStore::sessionChanged, this, &TelegramSettingsSection::refresh);
    connect(m_controller, &TelegramSettingsController::maxPostsChanged, this,
            [this]() { m_maxPosts->setValue(m_controller->maxPosts()); });
    // Only the provider picker depends on the chosen AI kind, so only it is rebuilt.
    connect(m_controller, &TelegramSettingsController::aiKindChanged, this, &TelegramSettingsSection::refreshProviders);
    // The typed token is cleared once the controller reports it accepted; on failure it stays for
    // another try.
    connect(m_controller, &TelegramSettingsController::tokenAccepted, this, [this]() { m_token->clear(); });
    // Initial values, because no signal has fired yet.
    m_maxPosts->setValue(m_controller->maxPosts());
    refresh();
}

TelegramSettingsSection::~TelegramSettingsSection() = default;

// Copies the six services the section uses out of the wider settings services.
TelegramSettingsServices TelegramSettingsSection::servicesFrom(const SettingsServices &services)
{
    return TelegramSettingsServices{services.telegram, services.account, services.secrets,
                                    services.settings, services.store,   services.openUrl};
}

QWidget *TelegramSettingsSection::makeHeader()
{
    auto *card = new CardFrame(18, false, this);
    QHBoxLayout *row = nullptr;
    QWidget *content = telegramSectionRow(card, 14, &row);
    row->addWidget(new TelegramSectionDisc(content), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *title = SettingsKit::label(u"Planifie depuis Telegram"_s, 20, QFont::DemiBold, ColorToken::ink, content);
    title->setFont(Theme::font(FontToken::appHeadline));
    texts->addWidget(title);
    texts->addWidget(SettingsKit::wrappingLabel(
        u"Envoie un message à ton propre bot, même en vacances : il propose les publications et tu valides chacune "
        u"d'un bouton. Tout est gardé dans l'historique."_s,
        12, QFont::Normal, ColorToken::inkMuted, content));
    // Stretch 1 lets the text column take all the width left beside the disc.
    row->addLayout(texts, 1);
    card->contentLayout()->addWidget(content);
    return card;
}

// Step 1 holds two alternatives: the connected bot's row and the token form. apply shows exactly
// one of them, from m_steps.tokenForm.
QWidget *TelegramSettingsSection::makeStep1()
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QHBoxLayout *botLayout = nullptr;
    m_botRow = telegramSectionRow(content, 8, &botLayout);
    botLayout->addWidget(telegramSectionSymbolLabel(u"checkmark.seal.fill"_s, 13, QFont::DemiBold, ColorToken::success,
                                                    &m_botName, m_botRow));
    botLayout->addStretch(1);
    m_disconnect = new ThemedButton(u"Déconnecter"_s, ButtonKind::ghost, false, m_botRow);
    botLayout->addWidget(m_disconnect);
    column->addWidget(m_botRow);

    m_tokenForm = new QWidget(content);
    auto *form = new QVBoxLayout(m_tokenForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    QHBoxLayout *scanLayout = nullptr;
    QWidget *scan = telegramSectionRow(m_tokenForm, 16, &scanLayout);
    // A 104-pixel code rendered at 240 pixels, with corner radius 14 and the badge.
    m_botFatherCode = new TelegramQRCode(104, 240, 14, true, scan);
    m_botFatherCode->setToolTip(u"Scanne avec l'appareil photo de ton téléphone"_s);
    // The code is hidden when the link could not be encoded.
    m_botFatherCode->setText(TelegramLinks::botFather().toString());
    m_botFatherCode->setVisible(m_botFatherCode->hasCode());
    scanLayout->addWidget(m_botFatherCode);
    auto *explain = new QVBoxLayout;
    explain->setSpacing(6);
    QLabel *scanTitle = nullptr;
    explain->addWidget(
        telegramSectionSymbolLabel(u"iphone.gen3"_s, 13, QFont::DemiBold, ColorToken::ink, &scanTitle, scan));
    scanTitle->setText(u"Scanne pour ouvrir @BotFather sur ton téléphone"_s);
    explain->addWidget(SettingsKit::wrappingLabel(
        u"Dans Telegram, ouvre @BotFather, envoie /newbot, choisis un nom et un identifiant finissant par « bot », "
        u"puis copie le jeton qu'il te donne."_s,
        12, QFont::Normal, ColorToken::inkMuted, scan));
    explain->addWidget(SettingsKit::wrappingLabel(
        u"Astuce : ouvre @BotFather dans Telegram sur cet ordinateur et colle le jeton ici."_s, 11, QFont::Normal,
        ColorToken::brand, scan));
    explain->addStretch(1);
    scanLayout->addLayout(explain, 1);
    form->addWidget(scan);

    QHBoxLayout *entryLayout = nullptr;
    QWidget *entry = telegramSectionRow(m_tokenForm, 8, &entryLayout);
    m_openBotFather = new ThemedButton(u"Ouvrir @BotFather"_s, ButtonKind::secondary, true, entry);
    m_openBotFather->setIcon(Symbols::icon(u"arrow.up.right.square", themeColor(ColorToken::ink)));
    entryLayout->addWidget(m_openBotFather);
    m_token = new QLineEdit(entry);
    // Password echo keeps the bot token unreadable on screen.
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setPlaceholderText(u"123456789:AAH4k…"_s);
    m_token->setAccessibleName(u"Jeton du bot"_s);
    entryLayout->addWidget(m_token, 1);
    m_connect = new ThemedButton(u"Connecter"_s, ButtonKind::primary, true, entry);
    entryLayout->addWidget(m_connect);
    form->addWidget(entry);
    column->addWidget(m_tokenForm);

    connect(m_disconnect, &QAbstractButton::clicked, m_controller, &TelegramSettingsController::disconnectBot);
    connect(m_openBotFather, &QAbstractButton::clicked, m_controller, [this]() { m_controller->openBotFather(); });
    // Each keystroke runs canConnect again through updateEnabledStates.
    connect(m_token, &QLineEdit::textChanged, this, &TelegramSettingsSection::updateEnabledStates);
    // Return in the field goes through the same enabled check as the button, so it cannot start a
    // connection the button would refuse.
    const auto submit = [this]() {
        if (m_connect->isEnabled())
            m_controller->connectBot(m_token->text());
    };
    connect(m_connect, &QAbstractButton::clicked, this, submit);
    connect(m_token, &QLineEdit::returnPressed, this, submit);
    return content;
}

// Step 2 switches between the paired row, the button that creates a pairing, and the pending
// pairing's QR code and code, all chosen in apply.
QWidget *TelegramSettingsSection::makeStep2()
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    QHBoxLayout *pairedLayout = nullptr;
    m_pairedRow = telegramSectionRow(content, 8, &pairedLayout);
    pairedLayout->addWidget(
        telegramSectionSymbolLabel(u"link"_s, 13, QFont::Medium, ColorToken::success, &m_pairedName, m_pairedRow));
    pairedLayout->addStretch(1);
    m_sendTest = new ThemedButton(u"Envoyer un test"_s, ButtonKind::secondary, true, m_pairedRow);
    pairedLayout->addWidget(m_sendTest);
    column->addWidget(m_pairedRow);

    m_createPairing = new ThemedButton(u"Générer un lien d'appairage"_s, ButtonKind::primary, true, content);
    column->addWidget(m_createPairing, 0, Qt::AlignLeft);

    QHBoxLayout *pairingLayout = nullptr;
    m_pairingRow = telegramSectionRow(content, 18, &pairingLayout);
    pairingLayout->setAlignment(Qt::AlignTop);
    // A 132-pixel code rendered at 220 pixels, with no badge and therefore no shadow.
    m_pairingCodeImage = new TelegramQRCode(132, 220, 12, false, m_pairingRow);
    pairingLayout->addWidget(m_pairingCodeImage, 0, Qt::AlignTop);
    auto *explain = new QVBoxLayout;
    explain->setSpacing(10);
    explain->addWidget(SettingsKit::wrappingLabel(
        u"Scanne le QR code avec ton téléphone, ou ouvre le lien sur cet ordinateur, puis appuie sur « Démarrer » "
        u"dans Telegram."_s,
        12, QFont::Normal, ColorToken::inkMuted, m_pairingRow));
    QHBoxLayout *openLayout = nullptr;
    QWidget *openRow = telegramSectionRow(m_pairingRow, 8, &openLayout);
    m_openPairing = new ThemedButton(u"Ouvrir dans Telegram"_s, ButtonKind::primary, true, openRow);
    m_openPairing->setIcon(Symbols::icon(u"paperplane", Theme::instance().onBrand()));
    openLayout->addWidget(m_openPairing);
    m_pairingCode = SettingsKit::label(QString(), 15, QFont::Bold, ColorToken::ink, openRow);
    QFont codeFont = Theme::monospacedFont(15, QFont::Bold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_pairingCode->setFont(codeFont);
    // The code can be selected with the mouse for copying.
    m_pairingCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    openLayout->addWidget(m_pairingCode);
    openLayout->addStretch(1);
    explain->addWidget(openRow);
    QHBoxLayout *waitLayout = nullptr;
    QWidget *waitRow = telegramSectionRow(m_pairingRow, 6, &waitLayout);
    // The spinner animates only while the pairing row is visible, through its own show and hide
    // events.
    waitLayout->addWidget(new TelegramSectionWait(waitRow));
    waitLayout->addWidget(
        SettingsKit::label(u"En attente de l'appairage…"_s, 11, QFont::Normal, ColorToken::inkMuted, waitRow));
    waitLayout->addStretch(1);
    explain->addWidget(waitRow);
    explain->addStretch(1);
    pairingLayout->addLayout(explain, 1);
    column->addWidget(m_pairingRow);

    connect(m_sendTest, &QAbstractButton::clicked, m_controller, &TelegramSettingsController::sendTestMessage);
    connect(m_createPairing, &QAbstractButton::clicked, m_controller, &TelegramSettingsController::createPairing);
    connect(m_openPairing, &QAbstractButton::clicked, m_controller, [this]() { m_controller->openPairingLink(); });
    return content;
}

// Step 3 shows the shared key's row when the status has a key. Otherwise refreshProviders shows
// either the picker row or the no-key banner.
QWidget *TelegramSettingsSection::makeStep3()
{
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(SettingsKit::wrappingLabel(
        u"Ton ordinateur peut être éteint quand tu écris au bot : il a donc besoin de sa propre copie de ta clé. Elle "
        u"est chiffrée sur le serveur VeskoDesk et tu peux la retirer à tout moment."_s,
        12, QFont::Normal, ColorToken::inkMuted, content));

    QHBoxLayout *keyLayout = nullptr;
    m_keyRow = telegramSectionRow(content, 8, &keyLayout);
    keyLayout->addWidget(
        telegramSectionSymbolLabel(u"key.fill"_s, 13, QFont::Medium, ColorToken::success, &m_keyName, m_keyRow));
    keyLayout->addStretch(1);
    m_revoke = new ThemedButton(u"Retirer la clé"_s, ButtonKind::ghost, false, m_keyRow);
    keyLayout->addWidget(m_revoke);
    column->addWidget(m_keyRow);

    QHBoxLayout *pickerLayout = nullptr;
    m_pickerRow = telegramSectionRow(content, 10, &pickerLayout);
    m_provider = new QComboBox(m_pickerRow);
    m_provider->setFixedWidth(200);
    m_provider->setAccessibleName(u"Fournisseur IA"_s);
    pickerLayout->addWidget(m_provider);
    m_consent = new QCheckBox(u"J'accepte que ma clé soit stockée chiffrée pour le bot"_s, m_pickerRow);
    m_consent->setFont(Theme::systemFont(12));
    pickerLayout->addWidget(m_consent);
    pickerLayout->addStretch(1);
    m_share = new ThemedButton(u"Confier la clé"_s, ButtonKind::primary, true, m_pickerRow);
    pickerLayout->addWidget(m_share);
    column->addWidget(m_pickerRow);

    m_noKey = new StatusBanner(u"Ajoute d'abord une clé Claude, OpenAI ou Gemini dans Réglages › Intelligence "
                               u"artificielle. Le modèle local ne fonctionne que sur cet ordinateur."_s,
                               u"key"_s, StatusBanner::Tint::orange, content);
    column->addWidget(m_noKey);

    connect(m_revoke, &QAbstractButton::clicked, m_controller, &TelegramSettingsController::revokeAIKey);
    // The share button depends on the consent box, so every toggle re-checks the enabled states.
    connect(m_consent, &QCheckBox::toggled, this, &TelegramSettingsSection::updateEnabledStates);
    // activated fires only on a user's choice, not on the setCurrentIndex in refreshProviders, so
    // rebuilding the list does not call the controller back. An item whose raw value is unknown is
    // ignored.
    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        const std::optional<AIProviderKind> kind = AIProviderKinds::fromRaw(m_provider->itemData(index).toString());
        if (kind)
            m_controller->setAIKind(*kind);
    });
    connect(m_share, &QAbstractButton::clicked, m_controller, &TelegramSettingsController::shareAIKey);
    return content;
}

QWidget *TelegramSettingsSection::makeBotSettings()
{
    m_enabled = new ToggleSwitch(this);
    m_enabled->setAccessibleName(u"Bot actif"_s);
    // The stepper runs from 1 to 20 in steps of 1, the bounds in TelegramSettingsRules.
    m_maxPosts = new Stepper(TelegramSettingsRules::maxPostsMinimum, TelegramSettingsRules::maxPostsMaximum, 1, this);
    m_maxPosts->setAccessibleName(u"Publications max par demande"_s);
    auto *enabledRow = new SettingRow(u"Bot actif"_s, u"Désactive-le pour qu'il ignore temporairement tes messages."_s,
                                      m_enabled);
    auto *maxRow = new SettingRow(u"Publications max par demande"_s, QString(), m_maxPosts);
    // The switch shows the bot's state: a flip asks for the change and waits for the status to say it.
    connect(m_enabled, &ToggleSwitch::switchedByUser, this, [this](bool on) {
        // The switch is put back at once. It moves only when apply reads status.enabled from a
        // refreshed status.
        m_enabled->setCheckedSilently(!on);
        m_controller->setBotEnabled(on);
    });
    connect(m_maxPosts, &Stepper::valueEdited, m_controller, &TelegramSettingsController::setMaxPosts);
    // Both rows go into one card, which apply shows and hides as a whole.
    return SettingsKit::dividedCard({enabledRow, maxRow}, this);
}

// Rebuilds the picker from the providers that currently have a keyring item, then selects the
// controller's kind.
void TelegramSettingsSection::refreshProviders()
{
    const QList<AIProviderKind> shareable = m_controller->shareableProviders();
    m_provider->clear();
    for (AIProviderKind kind : shareable)
        m_provider->addItem(TelegramSettingsRules::providerName(kind), rawValue(kind));
    const int chosen = m_provider->findData(rawValue(m_controller->aiKind()));
    // An unknown kind falls back to the first entry. With an empty list nothing can be selected
    // and the controller is left unchanged.
    m_provider->setCurrentIndex(chosen >= 0 ? chosen : 0);
    // For example, if the controller holds the local model, which is not in the list, index 0 (say
    // Claude) is shown, and the controller is moved to Claude so the shown and the shared provider
    // agree.
    if (chosen < 0 && !shareable.isEmpty())
        m_controller->setAIKind(shareable.constFirst());
    // Read from the last applied snapshot, because this also runs on aiKindChanged, outside apply.
    const bool hasKey = m_snapshot.status && m_snapshot.status->hasAiKey;
    // Without a key, exactly one of the picker and the banner shows, depending on whether any
    // provider is shareable. With a key, neither shows.
    m_pickerRow->setVisible(!hasKey && !shareable.isEmpty());
    m_noKey->setVisible(!hasKey && shareable.isEmpty());
}

void TelegramSettingsSection::refresh()
{
    // A fresh snapshot each time. Fields the service does not fill keep their defaults, such as
    // hasMoreHistory true.
    TelegramSnapshot snapshot;
    snapshot.remote = m_controller->isRemote();
    snapshot.signedIn = m_controller->isSignedIn();
    if (TelegramService *telegram = m_controller->telegram()) {
        snapshot.status = telegram->status();
        snapshot.pairing = telegram->pairing();
        snapshot.messages = telegram->messages();
        snapshot.hasMoreHistory = telegram->hasMoreHistory();
        snapshot.working = telegram->isWorking();
        snapshot.lastError = telegram->lastError();
        snapshot.info = telegram->info();
    }
    apply(snapshot);
}

QWidget *TelegramSettingsSection::pairingCodeImage() const
{
    return m_pairingCodeImage;
}

QWidget *TelegramSettingsSection::pairingStep() const
{
    return m_step2;
}

QWidget *TelegramSettingsSection::keyStep() const
{
    return m_step3;
}

void TelegramSettingsSection::apply(const TelegramSnapshot &snapshot)
{
    // Stored first, because refreshProviders and updateEnabledStates below read m_snapshot, not
    // the argument.
    m_snapshot = snapshot;
    m_steps = TelegramSettingsRules::steps(snapshot.remote, snapshot.signedIn, snapshot.status, snapshot.pairing);
    // The sign-in banner and the steps exclude each other.
    const bool steps = !m_steps.signInBanner;
    m_signIn->setVisible(m_steps.signInBanner);
    m_step1->setVisible(steps);
    m_step1->setDone(m_steps.step1Done);
    // Steps 2 and 3 slide from their top edge, the two cards fade; the states change at once.
    setVisibleWithMotion(m_step2, m_steps.step2, MotionStart::fromEdge(Qt::TopEdge), Spring::gentle);
    m_step2->setDone(m_steps.step2Done);
    setVisibleWithMotion(m_step3, m_steps.paired, MotionStart::fromEdge(Qt::TopEdge), Spring::gentle);
    m_step3->setDone(m_steps.step3Done);
    setVisibleWithMotion(m_botSettings, m_steps.paired, MotionStart{0}, Spring::gentle);
    setVisibleWithMotion(m_historyCard, m_steps.paired, MotionStart{0}, Spring::gentle);

    // Without a status, labels are built from an empty one, so the bot name shows "@" alone.
    const TelegramStatus status = snapshot.status.value_or(TelegramStatus{});
    m_tokenForm->setVisible(m_steps.tokenForm);
    // The bot row is the complement of the token form.
    m_botRow->setVisible(!m_steps.tokenForm);
    m_botName->setText(u"@"_s + status.botUsername.value_or(QString()));

    // The paired row follows status.paired directly, not m_steps.
    m_pairedRow->setVisible(status.paired);
    m_pairedName->setText(TelegramSettingsRules::pairedLabel(status));
    // The create button shows only when the account is not yet paired and no pairing is pending.
    m_createPairing->setVisible(!status.paired && !snapshot.pairing);
    // The pairing code grows in from its centre and shrinks away, drawn over the section while its row goes.
    const bool pairingWasShown = !m_pairingRow->isHidden();
    if (pairingWasShown && !m_steps.pairingShown)
        leaveWithSpring(m_pairingCodeImage, MotionStart{0, 0, 0}, Spring::gentle, this);
    m_pairingRow->setVisible(m_steps.pairingShown);
    // Without a pairing, the previous code and link stay in the widgets while the row is hidden.
    if (snapshot.pairing) {
        m_pairingCodeImage->setText(snapshot.pairing->deepLink);
        // The image is hidden if the deep link could not be encoded; the text code still shows.
        m_pairingCodeImage->setVisible(m_pairingCodeImage->hasCode());
        m_pairingCode->setText(snapshot.pairing->pairingCode);
    }
    // The enter animation starts only after the row has been made visible.
    if (!pairingWasShown && m_steps.pairingShown)
        enterWithSpring(m_pairingCodeImage, MotionStart{0, 0, 0}, Spring::gentle);

    m_keyRow->setVisible(status.hasAiKey);
    m_keyName->setText(TelegramSettingsRules::sharedKeyLabel(status));
    refreshProviders();

    // With no status yet, the switch shows on.
    m_enabled->setCheckedSilently(snapshot.status ? status.enabled : true);
    m_history->setMessages(snapshot.messages);
    m_history->setHasMoreHistory(snapshot.hasMoreHistory);

    // Each banner shows exactly when its message is present.
    m_error->setVisible(snapshot.lastError.has_value());
    m_error->setText(snapshot.lastError.value_or(QString()));
    m_info->setVisible(snapshot.info.has_value());
    m_info->setText(snapshot.info.value_or(QString()));
    // Runs last, so the controls reflect this snapshot's working flag.
    updateEnabledStates();
}

void TelegramSettingsSection::updateEnabledStates()
{
    // One operation of the bot at a time: every control that would start another waits for the service.
    const bool idle = !m_snapshot.working;
    // canConnect decides from the typed token and the working flag together.
    m_connect->setEnabled(TelegramSettingsRules::canConnect(m_token->text(), m_snapshot.working));
    m_disconnect->setEnabled(idle);
    m_createPairing->setEnabled(idle);
    m_sendTest->setEnabled(idle);
    m_revoke->setEnabled(idle);
    // Sharing the key also needs the consent box ticked.
    m_share->setEnabled(idle && m_consent->isChecked());
    // Opening links, the provider picker and the stepper are not gated by this method.
    m_enabled->setEnabled(idle);
}

void TelegramSettingsSection::showEvent(QShowEvent *event)
{
    // The base handler runs first, then the controller is told the section is on screen.
    QWidget::showEvent(event);
    m_controller->appear();
}

void TelegramSettingsSection::hideEvent(QHideEvent *event)
{
    // The base handler runs first, then the controller is told the section is off screen.
    QWidget::hideEvent(event);
    m_controller->disappear();
}

} // namespace vesko
