/*
 * Draws one platform tile as a button whose whole face is a CardFrame child kept at the button's
 * size, so the card paints the content and the button itself only paints a focus ring. The card's
 * column holds a row of round platform symbols with the connected accounts' avatars pinned at its
 * right end, then the title, a green dot with the names line, the detail text and the action text.
 * setConnected switches between the connected look (avatars and names) and the unconnected one
 * (detail), animating the avatars only when the tile goes from none to some accounts or back.
 * restyle recolours the title, the action and the cursor from the enabled state, and event filters
 * on the symbol row and the names label keep the avatars placed and the names elided as they
 * resize.
 */
#include "ui/settings/PlatformConnectTile.h"

#include "model/Color.h"
#include "ui/settings/ConnectedAvatars.h"
#include "ui/settings/SettingsKit.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// A platform symbol in the tile's colour on a raised-surface circle.
class PlatformTileSymbol : public QWidget {
public:
    PlatformTileSymbol(QString symbol, QColor tint, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_tint(std::move(tint))
    {
        // 26 = 4 px margin + 18 px symbol + 4 px margin, so the pixmap drawn at (4, 4) sits
        // centred in the circle.
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A tile that cannot be used shows its symbols faded, like the rest of its content.
        if (!isEnabled())
            painter.setOpacity(0.4);
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        painter.setBrush(themeColor(ColorToken::surfaceRaised));
        // The half-pixel inset keeps the 1 px outline inside the widget instead of half of it
        // being clipped at the edges.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The symbol pixmap is made at the widget's device pixel ratio so it stays sharp on
        // high-density screens, in the tint given by readableTint for the tile's colour.
        painter.drawPixmap(
            4, 4, Symbols::pixmap(m_symbol, 18, NetworksSettingsRules::readableTint(m_tint), devicePixelRatioF()));
    }

private:
    QString m_symbol;
    QColor m_tint;
};

// The 6-pixel dot before the names of the connected accounts.
class PlatformTileDot : public QWidget {
public:
    explicit PlatformTileDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(6, 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeColor(ColorToken::success));
        painter.drawEllipse(rect());
    }
};

} // namespace

PlatformConnectTile::PlatformConnectTile(NetworkTile tile, QWidget *parent)
    : QAbstractButton(parent)
    , m_tile(std::move(tile))
    , m_card(new CardFrame(14, true, this))
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_tile.title);
    // Expanding horizontally with height for width: the tile grid can stretch the tiles, and
    // because the labels wrap, the height depends on the width given, which heightForWidth asks of
    // the card.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The labels take their colours from the text role, not from the button's.
    m_card->setForegroundRole(QPalette::WindowText);
    QVBoxLayout *column = m_card->contentLayout();
    column->setSpacing(10);

    m_symbolRow = new QWidget(m_card);
    auto *symbols = new QHBoxLayout(m_symbolRow);
    symbols->setContentsMargins(0, 0, 0, 0);
    symbols->setSpacing(0);
    // One circle per symbol of the tile; the i-th symbol's tint comes from symbolTintHex for the
    // same index.
    for (qsizetype i = 0; i < m_tile.symbols.size(); ++i)
        symbols->addWidget(new PlatformTileSymbol(
            m_tile.symbols.at(i), Color::fromHex(NetworksSettingsRules::symbolTintHex(m_tile, i)), m_symbolRow));
    symbols->addStretch(1);
    // Resizes of the row are watched so that the avatars, which are placed by hand, follow its
    // right edge.
    m_symbolRow->installEventFilter(this);
    column->addWidget(m_symbolRow);

    m_title = SettingsKit::wrappingLabel(m_tile.title, 13, QFont::DemiBold, ColorToken::ink, m_card);
    column->addWidget(m_title);

    m_namesRow = new QWidget(m_card);
    auto *names = new QHBoxLayout(m_namesRow);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(4);
    names->addWidget(new PlatformTileDot(m_namesRow), 0, Qt::AlignVCenter);
    m_names = SettingsKit::label(QString(), 11, QFont::Medium, ColorToken::success, m_namesRow);
    // Ignored horizontally: a long list of names never widens the tile; the label takes the width
    // it is given and elideNames cuts the text to fit it.
    m_names->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_names->installEventFilter(this);
    names->addWidget(m_names, 1);
    column->addWidget(m_namesRow);
    m_detail = SettingsKit::wrappingLabel(m_tile.detail, 11, QFont::Normal, ColorToken::inkMuted, m_card);
    column->addWidget(m_detail);

    m_action = SettingsKit::wrappingLabel(QString(), 12, QFont::DemiBold, ColorToken::brand, m_card);
    column->addWidget(m_action);
    for (QLabel *label : m_card->findChildren<QLabel *>())
        label->setForegroundRole(QPalette::WindowText);
    connect(&Theme::instance(), &Theme::changed, this, &PlatformConnectTile::restyle);
    // Starts in the unconnected state: no avatars, the detail shown and the action text for no
    // accounts.
    setConnected({}, nullptr);
}

void PlatformConnectTile::setConnected(const QList<SocialAccount *> &accounts, QNetworkAccessManager *network)
{
    // had decides the animation: the avatars leave only when the tile goes from some accounts to
    // none, and enter only when it goes from none to some.
    const bool had = m_hasConnected;
    m_hasConnected = !accounts.isEmpty();
    // The avatars come and go scaling and fading; a change of the list alone just redraws them.
    constexpr MotionStart kAvatarsAway{0, 0, 0.6};
    if (had && !m_hasConnected && m_avatars)
        leaveWithSpring(m_avatars, kAvatarsAway, Spring::app, m_symbolRow);
    // The previous avatars are always deleted and rebuilt, so a new list while still connected
    // gives a fresh widget with no animation.
    delete m_avatars;
    m_avatars = nullptr;
    if (m_hasConnected) {
        // Placed by hand at the row's far end: a layout would let a narrow tile push them out of the card.
        m_avatars = new ConnectedAvatars(accounts, network, m_symbolRow);
        m_avatars->show();
        placeAvatars();
        if (!had)
            enterWithSpring(m_avatars, kAvatarsAway, Spring::app);
    }
    m_namesText = NetworksSettingsRules::connectedNames(accounts);
    m_names->setToolTip(m_namesText);
    elideNames();
    m_namesRow->setVisible(m_hasConnected);
    m_detail->setVisible(!m_hasConnected);
    m_action->setText(NetworksSettingsRules::tileActionText(m_hasConnected));
    restyle();
}

QString PlatformConnectTile::namesText() const
{
    return m_hasConnected ? m_namesText : QString();
}

QString PlatformConnectTile::actionText() const
{
    return m_action->text();
}

// One line: the names that do not fit end in an ellipsis, the whole list being in the tooltip.
void PlatformConnectTile::elideNames()
{
    // Before the first layout the label is 0 px wide; 400 px is used then, and the resize filter
    // elides again once the real width is known.
    const int room = m_names->width() > 0 ? m_names->width() : 400;
    m_names->setText(m_names->fontMetrics().elidedText(m_namesText, Qt::ElideRight, room));
}

void PlatformConnectTile::placeAvatars()
{
    if (!m_avatars)
        return;
    const QSize size = m_avatars->size();
    // Right-aligned and centred vertically: in a row 200 px wide and 26 px high, avatars of 60 ×
    // 20 go to (140, 3); raise keeps them above any symbol they overlap.
    m_avatars->move(m_symbolRow->width() - size.width(), (m_symbolRow->height() - size.height()) / 2);
    m_avatars->raise();
}

bool PlatformConnectTile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_names && event->type() == QEvent::Resize)
        elideNames();
    if (watched == m_symbolRow && event->type() == QEvent::Resize)
        placeAvatars();
    // The events are only observed here; the base class decides whether they go on.
    return QAbstractButton::eventFilter(watched, event);
}

int PlatformConnectTile::heightForWidth(int width) const
{
    return m_card->heightForWidth(width);
}

void PlatformConnectTile::restyle()
{
    // Disabled, nothing on the tile keeps the look of something to press.
    SettingsKit::setLabelColor(m_title, themeColor(isEnabled() ? ColorToken::ink : ColorToken::inkMuted));
    SettingsKit::setLabelColor(m_action, themeColor(isEnabled() ? ColorToken::brand : ColorToken::inkMuted));
    m_symbolRow->update();
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize PlatformConnectTile::sizeHint() const
{
    return m_card->sizeHint();
}

QSize PlatformConnectTile::minimumSizeHint() const
{
    // A fixed minimum width of 120 px lets a narrow page squeeze the tiles down to that width,
    // while the card decides the minimum height.
    return {120, m_card->minimumSizeHint().height()};
}

void PlatformConnectTile::paintEvent(QPaintEvent *)
{
    // The card child paints the tile itself; the button adds only a 2 px brand ring, and only
    // while it has focus.
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeColor(ColorToken::brand), 2));
    // Inset by 1 px, half the pen width, so the stroke lies fully inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), CardFrame::cornerRadius, CardFrame::cornerRadius);
}

void PlatformConnectTile::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Enabling or disabling changes the colours and the cursor, and restyle's update of the symbol
    // row repaints the symbols faded or not.
    if (event->type() == QEvent::EnabledChange)
        restyle();
}

void PlatformConnectTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // The card is not in a layout; it is kept covering the whole button by hand.
    m_card->setGeometry(rect());
}

} // namespace vesko
