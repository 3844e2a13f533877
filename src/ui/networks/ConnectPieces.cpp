/*
 * Shared pieces of the connection sheets. Free helpers build labels and fact rows, turn a caught
 * exception into text, and unlink an account while reporting failures in a banner. ChoiceRow is a
 * checkable button that paints its own card, two elided lines of text and a check mark driven by
 * its animatable checkAmount property, with an AvatarView child placed at the row's inset.
 * InsetRule paints a one-pixel line, and LinkedSuccess lays out the confirmation and bounces its
 * check mark on its first show.
 */
#include "ui/networks/ConnectPieces.h"

#include "model/PublishingActivity.h"
#include "model/SocialAccount.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/networks/AvatarView.h"
#include "ui/networks/ConnectServices.h"
#include "ui/networks/NetworkAccounts.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The padding of a framed row; inset() adds 4 to it.
constexpr int kChoicePadding = 10;
constexpr int kChoiceAvatar = 32;
constexpr int kCheckSize = 18;
constexpr int kRowPadding = 8; // a row inside a shared card

} // namespace

bool unlinkAccountShowingErrors(const ConnectServices &services, const PersistentIdentifier &account,
                                const PersistentIdentifier &project, StatusBanner *banner)
{
    // A null publishing service skips this check.
    if (services.publishing && services.publishing->isProjectPublishing(project))
        return false;
    SocialAccount *unlinked = services.context.model<SocialAccount>(account);
    // An account that no longer resolves is left alone and the banner is untouched.
    if (!unlinked)
        return false;
    const NetworkAccounts::Unlinked outcome = NetworkAccounts::unlinkAccount(unlinked, services.context,
                                                                             services.secrets, services.cloud);
    if (outcome.errors.isEmpty()) {
        banner->hide();
    } else {
        // All failures show together, one per line.
        banner->setText(outcome.errors.join(u'\n'));
        banner->show();
    }
    // True even when errors were shown: the removal was attempted.
    return true;
}

QLabel *connectLabel(const QString &text, const QFont &font, bool muted, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Otherwise Qt's automatic detection could render text that looks like HTML as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, themeColor(muted ? ColorToken::inkMuted : ColorToken::ink));
    label->setPalette(palette);
    return label;
}

QString connectErrorText(const std::exception_ptr &error)
{
    try {
        // Rethrows so that the handlers below can sort the error by type; Error is tried first.
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        // The text from what() is read as UTF-8.
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    // Any other thrown type ends here.
    return u"Erreur inconnue."_s;
}

QWidget *connectFactRow(const QString &symbol, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *icon = new QLabel(row);
    icon->setPixmap(Symbols::pixmap(symbol, 14, themeColor(ColorToken::brand), row->devicePixelRatioF()));
    // Top alignment keeps the symbol level with the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(connectLabel(text, Theme::systemFont(12), false, row), 1);
    return row;
}

ChoiceRow::ChoiceRow(const QString &title, const QString &subtitle, const std::optional<QString> &imageURL,
                     const QString &fallbackSymbol, const QColor &fallbackColor, QNetworkAccessManager *network,
                     QWidget *parent)
    : QAbstractButton(parent)
    , m_title(title)
    , m_subtitle(subtitle)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    // A 32-pixel avatar with an 18-pixel fallback symbol.
    m_avatar = new AvatarView(kChoiceAvatar, fallbackSymbol, fallbackColor, 18, this);
    m_avatar->move(inset(), inset());
    // Clicks on the avatar reach the row, so the whole row toggles.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // No address reaches the avatar as nullopt, so it shows the symbol.
    m_avatar->setAddress(imageURL ? std::optional<QUrl>(QUrl(*imageURL)) : std::nullopt, network);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChoiceRow::checkStateSet()
{
    QAbstractButton::checkStateSet();
    // Both overrides aim checkAmount at 1 or 0. They pass the row's visibility to springOrSet.
    springOrSet(this, "checkAmount", isChecked() ? 1.0 : 0.0, Spring::app, isVisible());
}

void ChoiceRow::nextCheckState()
{
    QAbstractButton::nextCheckState();
    springOrSet(this, "checkAmount", isChecked() ? 1.0 : 0.0, Spring::app, isVisible());
}

void ChoiceRow::setCheckAmount(qreal amount)
{
    m_checkAmount = amount;
    update();
}

void ChoiceRow::hideEvent(QHideEvent *event)
{
    // Ends running springs before the row is hidden, so the mark does not stop half-way.
    finishSprings(this);
    QAbstractButton::hideEvent(event);
}

int ChoiceRow::inset() const
{
    // A framed row keeps the card's own padding around the row's.
    return m_framed ? kChoicePadding + 4 : kRowPadding;
}

void ChoiceRow::setFramed(bool framed)
{
    m_framed = framed;
    // The avatar moves because the inset depends on framing.
    m_avatar->move(inset(), inset());
    // sizeHint depends on framing: 32 + 2 × 14 = 60 framed, 32 + 2 × 8 = 48 unframed.
    updateGeometry();
    update();
}

QSize ChoiceRow::sizeHint() const
{
    return {320, kChoiceAvatar + 2 * inset()};
}

void ChoiceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel pen exactly on the pixel grid.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The unframed radius is used only for the focus ring.
    const qreal radius = m_framed ? CardFrame::cornerRadius : 12;
    if (m_framed) {
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        painter.setBrush(themeColor(ColorToken::surfaceRaised));
        painter.drawRoundedRect(card, radius, radius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(themeColor(ColorToken::brand), 2));
        painter.setBrush(Qt::NoBrush);
        // The focus ring sits one pixel inside the card, with a radius one smaller, so the two
        // curves stay parallel.
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }

    // Text starts 12 pixels after the avatar: 14 + 32 + 12 = 58 in a framed row.
    const qreal textLeft = inset() + kChoiceAvatar + 12;
    const qreal checkLeft = width() - inset() - kCheckSize;
    const QFont titleFont = Theme::systemFont(13, QFont::DemiBold);
    const QFont subtitleFont = Theme::systemFont(11);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    // An 8-pixel gap separates the text from the check mark; longer text is elided to fit.
    const qreal textWidth = checkLeft - 8 - textLeft;
    const qreal blockHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
    // Title, a 2-pixel gap and subtitle are centred together vertically.
    qreal y = (height() - blockHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(themeColor(ColorToken::ink));
    painter.drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + 2;
    painter.setFont(subtitleFont);
    painter.setPen(themeColor(ColorToken::inkMuted));
    painter.drawText(QRectF(textLeft, y, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));

    // The empty circle gives way to the filled mark, which grows into place.
    const QRectF checkBox(checkLeft, (height() - kCheckSize) / 2.0, kCheckSize, kCheckSize);
    // Clamped, so both opacities stay within 0 to 1 even if the amount leaves that range.
    const qreal on = std::clamp(m_checkAmount, 0.0, 1.0);
    painter.setOpacity(1 - on);
    painter.drawPixmap(checkBox.topLeft(),
                       Symbols::pixmap(u"circle", kCheckSize, themeColor(ColorToken::line), devicePixelRatioF()));
    if (m_checkAmount > 0) {
        painter.setOpacity(on);
        // The mark grows from 60% to full size; at 0.5 it is 0.8 × 18 = 14.4 pixels, kept centred
        // on the empty circle.
        const qreal scale = 0.6 + 0.4 * m_checkAmount;
        const QSizeF size = checkBox.size() * scale;
        painter.drawPixmap(
            QRectF(checkBox.center() - QPointF(size.width(), size.height()) / 2, size),
            Symbols::pixmap(u"checkmark.circle.fill", kCheckSize, themeColor(ColorToken::brand), devicePixelRatioF()),
            QRectF());
    }
    // Restored so later painting is not faded.
    painter.setOpacity(1);
}

InsetRule::InsetRule(int inset, QWidget *parent)
    : QWidget(parent)
    , m_inset(inset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InsetRule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills from m_inset to the right edge, one pixel high.
    painter.fillRect(QRect(m_inset, 0, width() - m_inset, 1), themeColor(ColorToken::line));
}

LinkedSuccess::LinkedSuccess(const QString &title, const QString &sentence, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The stretches above and below centre the confirmation vertically.
    column->addStretch(1);
    m_check = new QLabel(this);
    m_check->setPixmap(
        Symbols::pixmap(u"checkmark.circle.fill", 54, themeColor(ColorToken::success), devicePixelRatioF()));
    column->addWidget(m_check, 0, Qt::AlignHCenter);
    QLabel *heading = connectLabel(title, Theme::systemFont(22, QFont::Bold), false, this);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    QLabel *line = connectLabel(sentence, Theme::font(FontToken::appBody), true, this);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    // Left empty here; notices() lets a sheet add lines under the sentence.
    m_notices = new QVBoxLayout;
    m_notices->setSpacing(8);
    column->addLayout(m_notices);
    column->addStretch(1);
}

void LinkedSuccess::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show bounces; later shows do nothing more.
    if (m_bounced)
        return;
    m_bounced = true;
    // Half-way through its own entrance (drawn as one picture, in which a bounce would not show) the confirmation
    // settles, and its check mark bounces.
    QTimer::singleShot(springDurationMs(Spring::gentle) / 2, this, [this]() {
        if (isInMotion(this))
            settleMotion(this);
        bounceOnce(m_check, 1);
    });
}

QString LinkedSuccess::sentenceFor(const QString &projectName)
{
    // Concatenated as plain text; an empty name leaves a double space.
    return u"Les prochaines publications de "_s + projectName + u" pourront partir sur ce compte."_s;
}

} // namespace vesko
