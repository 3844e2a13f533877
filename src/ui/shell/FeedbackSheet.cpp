/*
 * Builds the feedback dialog as a two-page stack: page 0 holds the form and page 1 the thank-you.
 * The sheet's state lives in m_kind, m_rating, m_phase and m_error. Each user action changes that
 * state and then calls refresh, which sets texts, visibility and the Send button's enabled state
 * from it, and restyle, which redraws icons and colours from the current theme. send loads the
 * backend configuration, builds the body through FeedbackSender and reacts to the task's outcome
 * by switching to the failed or sent phase.
 */
#include "ui/shell/FeedbackSheet.h"

#include "backend/AccountStore.h"
#include "backend/SupabaseClient.h"
#include "model/Color.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// Shared by every sheet, in milliseconds. It is read when the thank-you timer starts, so a change
// through setThankYouDelay affects every sheet that finishes sending afterwards.
int thankYouDelay = 1800;

// Kicker text is shown upper-cased. The caller still has to add the label to m_mutedLabels so that
// restyle gives it a colour.
QLabel *kicker(const QString &text)
{
    auto *label = new QLabel(text.toUpper());
    label->setFont(Theme::font(FontToken::appKicker));
    return label;
}

} // namespace

void FeedbackSheet::setThankYouDelay(int milliseconds)
{
    thankYouDelay = milliseconds;
}

// Every widget member is created before the closing restyle and refresh calls, because both touch
// all of them.
FeedbackSheet::FeedbackSheet(AccountStore *account, QWidget *parent, QNetworkAccessManager *network, QUrl backendUrl)
    : QDialog(parent)
    , m_account(account)
    , m_network(network)
    , m_backendUrl(std::move(backendUrl))
{
    setWindowTitle(u"Ton avis compte"_s);
    // 440 pixels of content plus the outer layout's 24-pixel margin on each side.
    setFixedWidth(440 + 48);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);

    // The form.
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_headerIcon = new QLabel;
    m_headerIcon->setFixedSize(38, 38);
    m_headerIcon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_headerIcon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(u"Ton avis compte"_s);
    title->setFont(Theme::systemFont(20, QFont::Bold));
    auto *subtitle = new QLabel(u"Une idée, un bug, un coup de cœur ? On lit tout."_s);
    subtitle->setFont(Theme::systemFont(12));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    layout->addLayout(header);
    // Labels collected in m_inkLabels or m_mutedLabels get their text colour in restyle. A label
    // added to neither keeps the default palette colour.
    m_inkLabels << title;
    m_mutedLabels << subtitle;

    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(0);
    m_kindFeedback = new QToolButton;
    m_kindFeedback->setText(u"Avis"_s);
    m_kindBug = new QToolButton;
    m_kindBug->setText(u"Bug"_s);
    // Checkable, auto-exclusive buttons act as a two-segment switch: checking one unchecks the
    // other. The handlers listen to clicked, which setChecked does not emit, so setKind's own
    // setChecked call does not loop back into setKind.
    for (QToolButton *button : {m_kindFeedback, m_kindBug}) {
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(22, 16));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        kinds->addWidget(button);
    }
    m_kindFeedback->setChecked(true);
    connect(m_kindFeedback, &QToolButton::clicked, this, [this] { setKind(FeedbackSender::Kind::feedback); });
    connect(m_kindBug, &QToolButton::clicked, this, [this] { setKind(FeedbackSender::Kind::bug); });
    layout->addLayout(kinds);

    auto *ratingBox = new QVBoxLayout;
    ratingBox->setSpacing(6);
    QLabel *ratingKicker = kicker(u"Ta note"_s);
    ratingBox->addWidget(ratingKicker);
    m_mutedLabels << ratingKicker;
    auto *stars = new QHBoxLayout;
    stars->setSpacing(6);
    // Stars are numbered 1 to 5, and each lambda captures its own n for clickStar. m_stars[i]
    // holds star i+1, and restyle relies on that order when it fills stars.
    for (int n = 1; n <= 5; ++n) {
        auto *star = new QToolButton;
        star->setAutoRaise(true);
        star->setIconSize(QSize(24, 24));
        star->setAccessibleName(u"%1 sur 5"_s.arg(n));
        star->setCursor(Qt::PointingHandCursor);
        connect(star, &QToolButton::clicked, this, [this, n] { clickStar(n); });
        m_stars.append(star);
        stars->addWidget(star);
    }
    // Shows "n/5" next to the stars and is hidden while no rating is chosen. ratingText() reports
    // an empty string while the label is hidden.
    m_ratingText = new QLabel;
    m_ratingText->setFont(Theme::monospacedFont(13, QFont::DemiBold));
    m_ratingText->setContentsMargins(6, 0, 0, 0);
    m_mutedLabels << m_ratingText;
    stars->addWidget(m_ratingText);
    stars->addStretch();
    ratingBox->addLayout(stars);
    layout->addLayout(ratingBox);

    auto *messageBox = new QVBoxLayout;
    messageBox->setSpacing(6);
    QLabel *messageKicker = kicker(u"Ton message"_s);
    m_mutedLabels << messageKicker;
    messageBox->addWidget(messageKicker);
    m_message = new QPlainTextEdit;
    m_message->setFont(Theme::systemFont(13));
    // Four 18-pixel lines plus 24 pixels, 96 pixels in all.
    m_message->setFixedHeight(4 * 18 + 24);
    // Tab moves focus to the next field instead of inserting a tab character, so the keyboard can
    // reach the e-mail field.
    m_message->setTabChangesFocus(true);
    // Every edit re-runs refresh, so Send is enabled as soon as the trimmed message is no longer
    // empty.
    connect(m_message, &QPlainTextEdit::textChanged, this, &FeedbackSheet::refresh);
    messageBox->addWidget(m_message);
    layout->addLayout(messageBox);

    auto *emailBox = new QVBoxLayout;
    emailBox->setSpacing(6);
    QLabel *emailKicker = kicker(u"E-mail (facultatif, pour te répondre)"_s);
    m_mutedLabels << emailKicker;
    emailBox->addWidget(emailKicker);
    m_email = new QLineEdit;
    m_email->setFont(Theme::systemFont(13));
    m_email->setPlaceholderText(u"camille.martin@exemple.fr"_s);
    emailBox->addWidget(m_email);
    layout->addLayout(emailBox);

    // refresh shows this note only while the kind is bug.
    m_bugNote = new QLabel(u"La version de l'app et du système sont jointes automatiquement."_s);
    m_bugNote->setFont(Theme::systemFont(11));
    m_mutedLabels << m_bugNote;
    layout->addWidget(m_bugNote);

    // refresh fills this label from m_error and shows it only in the failed phase.
    m_errorLabel = new QLabel;
    m_errorLabel->setWordWrap(true);
    layout->addWidget(m_errorLabel);

    auto *actions = new QHBoxLayout;
    auto *cancel = new ThemedButton(u"Annuler"_s, ButtonKind::ghost);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_send = new ThemedButton(u"Envoyer"_s, ButtonKind::primary);
    // As the dialog's default button, Send is triggered by Enter in the single-line e-mail field.
    m_send->setDefault(true);
    connect(m_send, &QPushButton::clicked, this, &FeedbackSheet::send);
    actions->addWidget(cancel);
    actions->addStretch();
    actions->addWidget(m_send);
    layout->addLayout(actions);
    // setPhase switches pages by index, so the form must be added first and the thank-you second.
    m_stack->addWidget(form);

    // The thank-you.
    auto *sent = new QWidget;
    auto *sentLayout = new QVBoxLayout(sent);
    sentLayout->setSpacing(14);
    sentLayout->addStretch();
    m_sentIcon = new QLabel;
    m_sentIcon->setAlignment(Qt::AlignCenter);
    sentLayout->addWidget(m_sentIcon);
    auto *thanks = new QLabel(u"Merci ! Ton message est bien arrivé."_s);
    thanks->setFont(Theme::systemFont(18, QFont::Bold));
    thanks->setAlignment(Qt::AlignCenter);
    auto *promise = new QLabel(u"On lit chaque retour, promis."_s);
    promise->setFont(Theme::systemFont(12));
    promise->setAlignment(Qt::AlignCenter);
    m_inkLabels << thanks;
    m_mutedLabels << promise;
    sentLayout->addWidget(thanks);
    sentLayout->addWidget(promise);
    sentLayout->addStretch();
    m_stack->addWidget(sent);

    // On appear: the signed-in address, the cursor in the message.
    if (m_account && m_account->session())
        m_email->setText(m_account->session()->email);
    m_message->setFocus();

    // Theme changes only re-run restyle, because nothing in refresh depends on the theme. A new
    // sheet starts with Send disabled: the message is empty and no rating is chosen, so hasContent
    // is false.
    connect(&Theme::instance(), &Theme::changed, this, &FeedbackSheet::restyle);
    restyle();
    refresh();
}

QString FeedbackSheet::errorText() const
{
    // setPhase overwrites m_error on every call, and the text is reported only while the phase is
    // failed.
    return m_phase == Phase::failed ? m_error : QString();
}

bool FeedbackSheet::canSend() const
{
    // Returns false while a request is in flight, which keeps a second click from sending twice.
    // Content means a non-empty trimmed message or a chosen rating. For example, a 4-star rating
    // with a blank message is enough.
    return m_phase != Phase::sending && FeedbackSender::hasContent(m_message->toPlainText(), m_rating);
}

QString FeedbackSheet::ratingText() const
{
    return m_ratingText->isVisible() ? m_ratingText->text() : QString();
}

void FeedbackSheet::setKind(FeedbackSender::Kind kind)
{
    // The check state of the matching segment is synced here too, so a kind set from code shows in
    // the switch. refresh updates the placeholder and the bug note, and restyle redraws the header
    // tile.
    m_kind = kind;
    (kind == FeedbackSender::Kind::bug ? m_kindBug : m_kindFeedback)->setChecked(true);
    refresh();
    restyle();
}

void FeedbackSheet::clickStar(int star)
{
    // With rating 3, clicking star 3 clears it and clicking star 5 sets 5. restyle then fills the
    // first n stars.
    m_rating = m_rating == star ? std::nullopt : std::optional<int>(star);
    refresh();
    restyle();
}

void FeedbackSheet::setPhase(Phase phase, QString error)
{
    m_phase = phase;
    m_error = std::move(error);
    // Only the sent phase shows page 1. Editing, sending and failed all keep the form, so a
    // failure leaves the typed message in place. The empty default error clears the previous
    // failure when sending begins.
    m_stack->setCurrentIndex(phase == Phase::sent ? 1 : 0);
    refresh();
}

// Everything here is derived from the current state, so calling it again with unchanged state
// changes nothing.
void FeedbackSheet::refresh()
{
    m_message->setPlaceholderText(m_kind == FeedbackSender::Kind::bug
                                      ? u"Ce qui s'est passé, et comment le reproduire…"_s
                                      : u"Ce que tu aimes, ce qui manque…"_s);
    m_bugNote->setVisible(m_kind == FeedbackSender::Kind::bug);
    m_ratingText->setVisible(m_rating.has_value());
    m_ratingText->setText(m_rating ? u"%1/5"_s.arg(*m_rating) : QString());
    m_errorLabel->setVisible(m_phase == Phase::failed);
    m_errorLabel->setText(m_error);
    m_send->setEnabled(canSend());
    // The button reads "Envoi…" only during the sending phase and goes back to "Envoyer"
    // afterwards.
    m_send->setText(m_phase == Phase::sending ? u"Envoi…"_s : u"Envoyer"_s);
}

void FeedbackSheet::restyle()
{
    // Pixmaps are drawn at the device pixel ratio. At ratio 2, the 38-pixel tile is 76×76 device
    // pixels and still displays at 38 logical pixels.
    const qreal dpr = devicePixelRatioF();
    QPalette sheet = palette();
    sheet.setColor(QPalette::Window, themeColor(ColorToken::surface));
    setPalette(sheet);
    // Without auto-fill, the Window colour set above would not be painted behind the dialog.
    setAutoFillBackground(true);
    for (QLabel *label : std::as_const(m_mutedLabels)) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        label->setPalette(p);
    }
    for (QLabel *label : std::as_const(m_inkLabels)) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
        label->setPalette(p);
    }
    QPalette error = m_errorLabel->palette();
    // A fixed red that does not follow the theme. The bug header icon uses the same red.
    error.setColor(QPalette::WindowText, QColor(0xD7, 0x2C, 0x2C));
    m_errorLabel->setPalette(error);

    const bool bug = m_kind == FeedbackSender::Kind::bug;
    QPixmap tile(QSize(38, 38) * dpr);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::brandSoft));
        painter.drawRoundedRect(QRectF(0, 0, 38, 38), 10, 10);
        const QColor tint = bug ? QColor(0xD7, 0x2C, 0x2C) : themeColor(ColorToken::brand);
        // Drawing the 18-pixel symbol at (10, 10) centres it in the 38-pixel tile: (38 − 18) / 2 =
        // 10.
        painter.drawPixmap(QPointF(10, 10),
                           Symbols::pixmap(bug ? u"ladybug.fill" : u"star.bubble.fill", 18, tint, dpr));
    }
    m_headerIcon->setPixmap(tile);
    // The segments' symbols carry their own gap to the label: the styled tool button puts none.
    const auto segmentIcon = [dpr](QStringView name) {
        // The 16-pixel symbol sits at the left of a 22×16 canvas, so the 6 transparent pixels on
        // the right form the gap. This matches the buttons' 22×16 icon size.
        QPixmap padded(QSize(22, 16) * dpr);
        padded.setDevicePixelRatio(dpr);
        padded.fill(Qt::transparent);
        QPainter painter(&padded);
        painter.drawPixmap(QPointF(0, 0), Symbols::pixmap(name, 16, themeColor(ColorToken::ink), dpr));
        return QIcon(padded);
    };
    m_kindFeedback->setIcon(segmentIcon(u"bubble.left.fill"));
    m_kindBug->setIcon(segmentIcon(u"ladybug"));
    for (int i = 0; i < m_stars.size(); ++i) {
        // Star i is filled when the rating is at least i+1. A rating of 3 fills indices 0, 1 and
        // 2.
        const bool filled = m_rating && *m_rating >= i + 1;
        m_stars[i]->setIcon(Symbols::icon(u"star.fill", filled ? Color::fromHex(u"F5B400")
                                                               : withOpacity(themeColor(ColorToken::inkMuted), 0.5)));
    }
    // Both segments share this style. Each button appends its own outer-corner radii, and the bug
    // segment drops its left border so the two segments share a single 1-pixel divider.
    const QString segment =
        u"QToolButton{background:%1; color:%2; border:1px solid %3; padding:5px 10px; font-size:13px;}"
        "QToolButton:checked{background:%4; color:%5; font-weight:600;}"_s.arg(
            themeColor(ColorToken::surfaceRaised).name(), themeColor(ColorToken::inkMuted).name(),
            themeColor(ColorToken::line).name(), themeColor(ColorToken::brandSoft).name(),
            themeColor(ColorToken::ink).name());
    m_kindFeedback->setStyleSheet(segment
                                  + u"QToolButton{border-top-left-radius:8px; border-bottom-left-radius:8px;}"_s);
    m_kindBug->setStyleSheet(
        segment + u"QToolButton{border-top-right-radius:8px; border-bottom-right-radius:8px; border-left:none;}"_s);
    m_sentIcon->setPixmap(Symbols::pixmap(u"checkmark.circle.fill", 54, themeColor(ColorToken::success), dpr));
    const QString field = u"background:%1; border:1px solid %2; border-radius:12px; padding:8px; color:%3;"_s.arg(
        themeColor(ColorToken::canvas).name(), themeColor(ColorToken::line).name(), themeColor(ColorToken::ink).name());
    m_message->setStyleSheet(u"QPlainTextEdit{"_s + field
                             + u"} QPlainTextEdit:focus{border-color:%1;}"_s.arg(
                                 withOpacity(themeColor(ColorToken::brand), 0.6).name(QColor::HexArgb)));
    // The e-mail field reuses the message field's style with a smaller radius and padding by text
    // replacement. The replacement only takes effect while the field string contains exactly
    // "12px; padding:8px".
    m_email->setStyleSheet(u"QLineEdit{"_s + QString(field).replace(u"12px; padding:8px"_s, u"10px; padding:6px 10px"_s)
                           + u"}"_s);
}

void FeedbackSheet::send()
{
    // The configuration is checked before canSend, so with no backend configured even an empty
    // form reports notConfiguredText.
    const std::optional<SupabaseConfig> config = SupabaseConfig::load();
    if (!config) {
        setPhase(Phase::failed, FeedbackSender::notConfiguredText);
        return;
    }
    if (!canSend())
        return;
    // Entering the sending phase disables Send and clears any earlier error before the request
    // starts.
    setPhase(Phase::sending);
    const QJsonObject body = FeedbackSender::body(m_kind, m_message->toPlainText(), m_rating, m_email->text());
    // client stays null unless the account has both a backend client and a session, which sends
    // the request on the anonymous path.
    QPointer<SupabaseClient> client;
    if (m_account && m_account->supabase() && m_account->session())
        client = m_account->supabase();
    // The manager passed to the constructor wins. Otherwise the account's backend client provides
    // one, and with neither the pointer stays null.
    QNetworkAccessManager *network = m_network;
    if (!network && m_account && m_account->supabase())
        network = m_account->supabase()->http().network();
    QCoro::connect(FeedbackSender::send(network, *config, client, body, m_backendUrl), this,
                   [this](std::optional<QString> failure) {
                       // On failure, the form stays filled and shows the returned text. On
                       // success, the thank-you page appears and the dialog accepts after
                       // thankYouDelay. The timer is tied to this, so it does not fire once the
                       // sheet is destroyed.
                       if (failure) {
                           setPhase(Phase::failed, *failure);
                           return;
                       }
                       setPhase(Phase::sent);
                       QTimer::singleShot(thankYouDelay, this, &QDialog::accept);
                   });
}

} // namespace vesko
