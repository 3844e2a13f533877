#include "ui/networks/ConnectPieces.h"

#include "model/PublishingActivity.h"
#include "model/SocialAccount.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/networks/AvatarView.h"
#include "ui/networks/ConnectServices.h"
#include "ui/networks/NetworkAccounts.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

constexpr int kChoicePadding = 10;
constexpr int kChoiceAvatar = 32;
constexpr int kCheckSize = 18;

} // namespace

bool unlinkAccountShowingErrors(const ConnectServices &services, const PersistentIdentifier &account,
                                const PersistentIdentifier &project, StatusBanner *banner)
{
    if (services.publishing && services.publishing->isProjectPublishing(project))
        return false;
    SocialAccount *unlinked = services.context.model<SocialAccount>(account);
    if (!unlinked)
        return false;
    const NetworkAccounts::Unlinked outcome = NetworkAccounts::unlinkAccount(unlinked, services.context,
                                                                             services.secrets, services.cloud);
    if (outcome.errors.isEmpty()) {
        banner->hide();
    } else {
        banner->setText(outcome.errors.join(u'\n'));
        banner->show();
    }
    return true;
}

QLabel *connectLabel(const QString &text, const QFont &font, bool muted, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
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
        std::rethrow_exception(error);
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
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
    m_avatar = new AvatarView(kChoiceAvatar, fallbackSymbol, fallbackColor, 18, this);
    m_avatar->move(kChoicePadding + 4, kChoicePadding + 4);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar->setAddress(imageURL ? std::optional<QUrl>(QUrl(*imageURL)) : std::nullopt, network);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ChoiceRow::sizeHint() const
{
    return {320, kChoiceAvatar + 2 * kChoicePadding + 8};
}

void ChoiceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(themeColor(ColorToken::line), 1));
    painter.setBrush(themeColor(ColorToken::surfaceRaised));
    painter.drawRoundedRect(card, CardFrame::cornerRadius, CardFrame::cornerRadius);
    if (hasFocus()) {
        painter.setPen(QPen(themeColor(ColorToken::brand), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), CardFrame::cornerRadius - 1, CardFrame::cornerRadius - 1);
    }

    const qreal textLeft = kChoicePadding + 4 + kChoiceAvatar + 12;
    const qreal checkLeft = width() - kChoicePadding - 4 - kCheckSize;
    const QFont titleFont = Theme::systemFont(13, QFont::DemiBold);
    const QFont subtitleFont = Theme::systemFont(11);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const qreal textWidth = checkLeft - 8 - textLeft;
    const qreal blockHeight = titleMetrics.height() + 2 + subtitleMetrics.height();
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

    const QPixmap check = isChecked() ? Symbols::pixmap(u"checkmark.circle.fill", kCheckSize,
                                                        themeColor(ColorToken::brand), devicePixelRatioF())
                                      : Symbols::pixmap(u"circle", kCheckSize, themeColor(ColorToken::line),
                                                        devicePixelRatioF());
    painter.drawPixmap(QPointF(checkLeft, (height() - kCheckSize) / 2.0), check);
}

LinkedSuccess::LinkedSuccess(const QString &title, const QString &sentence, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    auto *check = new QLabel(this);
    check->setPixmap(
        Symbols::pixmap(u"checkmark.circle.fill", 54, themeColor(ColorToken::success), devicePixelRatioF()));
    column->addWidget(check, 0, Qt::AlignHCenter);
    QLabel *heading = connectLabel(title, Theme::systemFont(22, QFont::Bold), false, this);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    QLabel *line = connectLabel(sentence, Theme::font(FontToken::appBody), true, this);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    m_notices = new QVBoxLayout;
    m_notices->setSpacing(8);
    column->addLayout(m_notices);
    column->addStretch(1);
}

QString LinkedSuccess::sentenceFor(const QString &projectName)
{
    return u"Les prochaines publications de "_s + projectName + u" pourront partir sur ce compte."_s;
}

} // namespace vesko
