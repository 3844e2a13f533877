/*
 * Shows whether the local model can be used: a gradient-tinted symbol, the status message, a
 * button to the installation page and what the model suits. setStatus is the single place that
 * applies a status. It recolours the message, turns the pulse on or off, shows or hides the
 * button, repaints the symbol and emits statusChanged. Theme changes and the service's status
 * signal both go through setStatus. Fresh readings come from recheck, which allows one request at
 * a time. recheck runs when the card is shown, on each timer tick while it is shown, and on a
 * click.
 */
#include "ui/onboarding/LocalModelCard.h"

#include "ai/AIProviderKind.h"
#include "ai/AIService.h"
#include "model/Color.h"
#include "ui/onboarding/GuideSteps.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Pill.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QCoroTask>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

LocalModelCard::LocalModelCard(AIService *ai, OpenUrl openUrl, QWidget *parent)
    : QWidget(parent)
    , m_ai(ai)
    , m_openUrl(std::move(openUrl))
{
    // An empty opener falls back to the desktop's default URL handler, so m_openUrl is never empty
    // after this.
    if (!m_openUrl)
        m_openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new CardFrame(18, false, this);
    outer->addWidget(card);
    QVBoxLayout *content = card->contentLayout();
    content->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    m_symbol = new QLabel(card);
    m_symbol->setFixedSize(30, 30);
    // The pulse is switched on and off by setStatus, from whether the model is available.
    m_symbolPulse = new MotionPulse(m_symbol); // pulses while the model is available
    head->addWidget(m_symbol, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(guideLabel(displayName(AIProviderKind::localModel), 14, QFont::DemiBold, ColorToken::ink, card));
    m_message = guideLabel(QString(), 12, QFont::Normal, ColorToken::success, card);
    m_message->setObjectName(u"localModelStatus"_s);
    texts->addWidget(m_message);
    head->addLayout(texts, 1);
    m_setup = new ThemedButton(u"Ouvrir la page d'installation"_s, ButtonKind::secondary, true, card);
    connect(m_setup, &QPushButton::clicked, this, [this] { m_openUrl(setupURL(AIProviderKind::localModel)); });
    head->addWidget(m_setup, 0, Qt::AlignTop);
    content->addLayout(head);

    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addWidget(new Pill(u"Gratuit"_s, themeColor(ColorToken::success), card));
    pills->addWidget(new Pill(u"Privé, sur cet ordinateur"_s, themeColor(ColorToken::brand), card));
    pills->addWidget(new Pill(u"Hors ligne"_s, themeColor(ColorToken::brand), card));
    pills->addStretch(1);
    content->addLayout(pills);
    content->addWidget(guideLabel(u"Idéal pour les textes courts. Pour les plannings longs, l'analyse de site ou les "
                                  u"visuels, préfère Claude, OpenAI ou Gemini."_s,
                                  11, QFont::Normal, ColorToken::inkMuted, card));

    m_recheck = new QTimer(this);
    m_recheck->setInterval(defaultRecheckMs);
    connect(m_recheck, &QTimer::timeout, this, &LocalModelCard::recheck);

    // A theme change reapplies the current status, which recomputes the message colour and
    // repaints the symbol with the new scheme's colours.
    connect(&Theme::instance(), &Theme::changed, this, [this] { setStatus(m_status); });
    if (m_ai) {
        // m_ai is a QPointer, so the check inside the lambda skips the update if the service is
        // gone by the time the signal is delivered.
        connect(m_ai, &AIService::localModelStatusChanged, this, [this] {
            if (m_ai)
                setStatus(m_ai->localModelStatus());
        });
        setStatus(m_ai->localModelStatus());
    } else {
        // Without a service, the default-constructed status is still applied once, so the message,
        // button and symbol start consistent.
        setStatus(m_status);
    }
}

bool LocalModelCard::isSymbolPulsing() const
{
    return m_symbolPulse->isPulsing();
}

void LocalModelCard::setStatus(const LocalModelStatus &status)
{
    m_status = status;
    m_message->setText(status.message());
    QPalette p = m_message->palette();
    p.setColor(QPalette::WindowText, status.isAvailable() ? themeColor(ColorToken::success)
                                                          : StatusBanner::statusColor(StatusBanner::Tint::orange,
                                                                                      Theme::instance().scheme()));
    m_message->setPalette(p);
    // An address off this computer cannot be mended by installing anything.
    m_symbolPulse->setActive(status.isAvailable());
    const LocalModelStatus::State state = status.state();
    // The setup button shows for every state except available and deviceNotEligible.
    m_setup->setVisible(state != LocalModelStatus::State::available
                        && state != LocalModelStatus::State::deviceNotEligible);
    paintSymbol();
    Q_EMIT statusChanged();
}

QString LocalModelCard::messageText() const
{
    return m_message->text();
}

void LocalModelCard::paintSymbol()
{
    // The symbol in a gradient of warm to cool colours, from the top-leading to the bottom-trailing corner.
    const qreal dpr = devicePixelRatioF();
    QPixmap glyph = Symbols::pixmap(u"apple.intelligence", 26, Qt::white, dpr);
    // The canvas is 30 by 30 logical pixels, sized in device pixels and then given the ratio. For
    // example, at ratio 2 it is 60 by 60 physical pixels.
    QPixmap tinted(QSize(30, 30) * dpr);
    tinted.setDevicePixelRatio(dpr);
    tinted.fill(Qt::transparent);
    QPainter p(&tinted);
    // The 26 px glyph drawn at (2, 2) sits centred in the 30 px canvas.
    p.drawPixmap(QPointF(2, 2), glyph);
    // SourceIn keeps the gradient only where the glyph is opaque, so the glyph's shape is filled
    // with the gradient instead of white.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QLinearGradient gradient(QPointF(0, 0), QPointF(30, 30));
    const QStringList stops{u"FF8A3D"_s, u"E0368B"_s, u"7B5CFA"_s, u"2EA8FF"_s};
    for (qsizetype i = 0; i < stops.size(); ++i)
        gradient.setColorAt(qreal(i) / (stops.size() - 1), Color::fromHex(stops.at(i)));
    p.fillRect(QRectF(0, 0, 30, 30), gradient);
    p.end();
    m_symbol->setPixmap(tinted);
}

void LocalModelCard::recheck()
{
    // Without a service there is nothing to ask. While a request is pending, further ticks and
    // clicks are dropped rather than queued.
    if (!m_ai || m_refreshing)
        return;
    m_refreshing = true;
    // The continuation is tied to the card as its context. It clears the flag before applying the
    // status, so the next tick can ask again.
    QCoro::connect(m_ai->refreshLocalModelStatus(), this, [this](const LocalModelStatus &status) {
        m_refreshing = false;
        setStatus(status);
    });
}

void LocalModelCard::setRecheckInterval(int milliseconds)
{
    m_recheck->setInterval(milliseconds);
}

bool LocalModelCard::isRechecking() const
{
    return m_recheck->isActive();
}

void LocalModelCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The card asks at once on showing, then every interval. The timer is only started when a
    // service exists, so isRechecking() stays false without one.
    recheck();
    if (m_ai)
        m_recheck->start();
}

void LocalModelCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stopping on hide means a hidden card never polls. A reading already under way still
    // completes and applies its status.
    m_recheck->stop();
}

void LocalModelCard::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // A click anywhere on the card that reaches this handler asks for a fresh status. recheck
    // ignores it while a reading is pending.
    recheck();
}

} // namespace vesko
