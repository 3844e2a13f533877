/*
 * Builds two settings pages. The appearance page lays out one checkable tile per mode from
 * AppearanceModes::all(), and each tile paints its miniature through the static
 * ThemePreview::paint. A click goes through choose(), which writes the setting and, if the write
 * is kept and a controller exists, asks that controller to refresh. refreshTiles then checks only
 * the tile whose mode the stored setting names. The same page looks for the first installed
 * region-settings program and shows its button only if one was found. The advanced page offers the
 * onboarding reset, a selectable version label and a closing credits card, and each page reports
 * refusals in its own red banner.
 */
#include "ui/settings/AppearanceSettingsSection.h"

#include "backend/BuildVersion.h"
#include "model/Settings.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/settings/SettingRow.h"
#include "ui/settings/SettingsKit.h"
#include "ui/theme/AppMark.h"
#include "ui/theme/AppearanceController.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Spring.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The four colours one pane of a preview is drawn with: background, card fill, card border and
// accent bar.
struct AppearancePalette {
    QColor pane;
    QColor card;
    QColor outline;
    QColor accent;
};

// Returns the dark set when `dark` is true and the light set otherwise; a "system" preview calls
// it once with each value.
AppearancePalette appearancePalette(bool dark)
{
    if (dark)
        return {QColor(0x14, 0x12, 0x10), QColor(0x24, 0x20, 0x19), QColor(0x2E, 0x29, 0x24), QColor(0x8B, 0x8C, 0xFF)};
    return {QColor(0xF6, 0xF2, 0xEB), Qt::white, QColor(0xE6, 0xE0, 0xD6), QColor(0x5B, 0x5C, 0xF6)};
}

void appearancePaintPane(QPainter &painter, const QRectF &pane, const AppearancePalette &palette)
{
    painter.fillRect(pane, palette.pane);
    // Content sits 10 px inside the pane on every side: a 72 x 96 half of a system preview leaves
    // an inner area of 52 x 76.
    const QRectF inner = pane.adjusted(10, 10, -10, -10);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.accent);
    // The accent bar is at most 34 px wide and shrinks to the inner width of a narrower pane, so
    // it never runs past it.
    painter.drawRoundedRect(QRectF(inner.left(), inner.top(), std::min(34.0, inner.width()), 6), 3, 3);
    // Cards start below the 6 px bar plus a 6 px gap, and each one steps down 30 px plus a 6 px
    // gap, so the two cards span 12 to 78 px below the inner top.
    qreal y = inner.top() + 6 + 6;
    for (int i = 0; i < 2; ++i) {
        const QRectF card(inner.left(), y, inner.width(), 30);
        painter.setPen(QPen(palette.outline, 1));
        painter.setBrush(palette.card);
        // Inset by half a pixel so the 1 px border falls on whole pixels instead of being spread
        // over two.
        painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        y += 30 + 6;
    }
}

// The label shown under each tile, also used as its accessible name.
QString appearanceTileLabel(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::system:
        return u"Système"_s;
    case AppearanceMode::light:
        return u"Clair"_s;
    case AppearanceMode::dark:
        return u"Sombre"_s;
    }
    // Reached only for a value outside the three enumerators, which then gets an empty label.
    return {};
}

// A theme tile: the preview, outlined in the brand colour and slightly larger when selected, above its label.
class AppearanceTile : public QAbstractButton {
public:
    // The tile is checkable, but refreshTiles overwrites its checked state from the stored
    // setting, so a refused click ends with the tiles as stored.
    AppearanceTile(AppearanceMode mode, QWidget *parent)
        : QAbstractButton(parent)
        , m_mode(mode)
    {
        setCheckable(true);
        setText(appearanceTileLabel(mode));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Repaints on every theme change, since the outline and label colours are read from the
        // current theme at paint time.
        connect(&Theme::instance(), &Theme::changed, this, qOverload<>(&QWidget::update));
    }
    // Height is the 96 px preview, a 10 px gap, an 18 px label band and 4 px below: 128 px.
    QSize sizeHint() const override { return {150, 96 + 10 + 18 + 4}; }
    // May narrow to 90 px but never shorter than the full height, which the fixed vertical policy
    // also keeps.
    QSize minimumSizeHint() const override { return {90, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        // Inset 3 px so a selected tile's 2% growth and 2 px outline stay inside the widget: at
        // 144 px wide the preview grows by about 2.9 px, about 1.4 px on each side.
        QRectF preview(3, 3, width() - 6, 96);
        if (selected) {
            const QPointF center = preview.center();
            // Scaled about its centre, so the selected preview grows evenly on all sides instead
            // of towards the bottom right.
            preview.setSize(preview.size() * 1.02);
            preview.moveCenter(center);
        }
        ThemePreview::paint(painter, preview, m_mode);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(selected ? QPen(themeColor(ColorToken::brand), 2) : QPen(themeColor(ColorToken::line), 1));
        painter.drawRoundedRect(preview, 12, 12);
        painter.setPen(themeColor(selected ? ColorToken::ink : ColorToken::inkMuted));
        painter.setFont(Theme::systemFont(12, selected ? QFont::DemiBold : QFont::Medium));
        // The label band starts 3 px after the gap, at y 109, and spans the full width so the text
        // centres under the preview.
        painter.drawText(QRectF(0, 96 + 10 + 3, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter, text());
    }

private:
    AppearanceMode m_mode;
};

// The closing card of the advanced settings.
QWidget *appearanceMadeByCard(QWidget *parent)
{
    // Builds the credits card: the app mark beside two stacked text lines, with the text column
    // taking the spare width through stretch 1.
    auto *card = new CardFrame(16, false, parent);
    card->setObjectName(u"madeByCard"_s);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *mark = new AppMark(32, card);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsKit::label(u"VeskoDesk"_s, 13, QFont::DemiBold, ColorToken::ink, card));
    texts->addWidget(
        SettingsKit::wrappingLabel(u"Fait avec soin pour celles et ceux qui font vivre plusieurs marques à la fois."_s,
                                   12, QFont::Normal, ColorToken::inkMuted, card));
    row->addLayout(texts, 1);
    card->contentLayout()->addLayout(row);
    return card;
}

} // namespace

// The widget needs at least the 96 px height that tiles draw previews at; its width follows its
// layout.
ThemePreview::ThemePreview(AppearanceMode mode, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
{
    setMinimumHeight(96);
}

void ThemePreview::paint(QPainter &painter, const QRectF &rect, AppearanceMode mode)
{
    // Saving the state means restore() later drops the clip set here, so a caller such as the tile
    // draws its outline afterwards without it.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(rect, 12, 12);
    painter.setClipPath(clip);
    if (mode == AppearanceMode::system) {
        // For "system" the left half is light and the right half dark; the right half gets the
        // width minus the half so no pixel is lost. At 144 px each half is 72.
        const qreal half = rect.width() / 2;
        appearancePaintPane(painter, QRectF(rect.left(), rect.top(), half, rect.height()), appearancePalette(false));
        appearancePaintPane(painter, QRectF(rect.left() + half, rect.top(), rect.width() - half, rect.height()),
                            appearancePalette(true));
    } else {
        appearancePaintPane(painter, rect, appearancePalette(mode == AppearanceMode::dark));
    }
    painter.restore();
}

void ThemePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Fills the whole widget with the preview of its own mode.
    paint(painter, QRectF(rect()), m_mode);
}

// Candidates in lookup order; the constructor keeps the first one whose program resolves. Each
// entry pairs a program name with the arguments that open its region page.
QList<AppearanceSettingsSection::RegionSettings> AppearanceSettingsSection::regionSettingsPrograms()
{
    return {{u"gnome-control-center"_s, {u"region"_s}}, {u"systemsettings"_s, {u"kcm_regionandlang"_s}}};
}

AppearanceSettingsSection::AppearanceSettingsSection(const SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    QVBoxLayout *column = SettingsKit::pageColumn(this);
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(14);
    // Tiles follow the order of AppearanceModes::all(), which tile() relies on to find a mode's
    // tile by index.
    for (AppearanceMode mode : AppearanceModes::all()) {
        auto *tile = new AppearanceTile(mode, this);
        // The click does not trust the tile's own toggle: choose() recomputes every tile's checked
        // state from the stored setting.
        connect(tile, &QAbstractButton::clicked, this, [this, mode] { choose(mode); });
        m_tiles.append(tile);
        tiles->addWidget(tile, 1);
    }
    column->addLayout(tiles);
    m_settingsError = SettingsKit::errorBanner(this);
    column->addWidget(m_settingsError);

    // Each candidate is resolved to a path through the services; an empty path means that program
    // is not installed.
    for (const RegionSettings &candidate : regionSettingsPrograms()) {
        const QString path = m_services.executable(candidate.program);
        if (!path.isEmpty()) {
            m_region = RegionSettings{path, candidate.arguments};
            break;
        }
    }
    // Shown only when a region program was found; the click handler checks again before starting
    // it.
    m_open = new ThemedButton(u"Ouvrir"_s, ButtonKind::secondary, true);
    m_open->setVisible(m_region.has_value());
    connect(m_open, &QAbstractButton::clicked, this, [this] {
        if (m_region)
            m_services.start(m_region->program, m_region->arguments);
    });
    column->addWidget(SettingsKit::dividedCard(
        {new SettingRow(u"Langue"_s,
                        u"VeskoDesk suit la langue du système. Change-la dans les paramètres de ton bureau (Langue et "
                        u"région)."_s,
                        m_open)},
        this));
    // Checks the tile that matches the stored setting before the page is first shown.
    refreshTiles();
}

QAbstractButton *AppearanceSettingsSection::tile(AppearanceMode mode) const
{
    // QList::value returns a null pointer for an index outside the list, such as the -1 that
    // indexOf gives for a mode not in all().
    return m_tiles.value(AppearanceModes::all().indexOf(mode));
}

std::optional<AppearanceMode> AppearanceSettingsSection::selectedMode() const
{
    // A missing setting reads as "system"; a stored value that fromRaw does not recognise gives no
    // mode, and then no tile is checked.
    return AppearanceModes::fromRaw(m_services.settings.text(AppearanceModes::settingsKey, u"system"_s));
}

void AppearanceSettingsSection::choose(AppearanceMode mode)
{
    // Refused, the tiles and the theme stay as stored.
    if (SettingsKit::keepChoice(m_services.settings, AppearanceModes::settingsKey, AppearanceModes::raw(mode),
                                m_settingsError, {})
        && m_services.appearance)
        m_services.appearance->refresh();
    // Runs whether or not the write was kept, so a refused choice moves the check back to the
    // stored tile.
    refreshTiles();
}

void AppearanceSettingsSection::showEvent(QShowEvent *event)
{
    // Re-reads the setting each time the page is shown, so the tiles follow the stored value even
    // if it changed while the page was hidden.
    QWidget::showEvent(event);
    refreshTiles();
}

void AppearanceSettingsSection::refreshTiles()
{
    const std::optional<AppearanceMode> selected = selectedMode();
    for (AppearanceMode mode : AppearanceModes::all())
        tile(mode)->setChecked(selected == mode);
}

// A build of only whitespace counts as missing; any other build is appended as given, surrounding
// spaces included.
QString AdvancedSettingsSection::versionText(const QString &version, const QString &build)
{
    // A build without a build number shows its version alone, never empty parentheses.
    return build.trimmed().isEmpty() ? version : version + u" ("_s + build + u")"_s;
}

AdvancedSettingsSection::AdvancedSettingsSection(const SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    QVBoxLayout *column = SettingsKit::pageColumn(this);
    m_replay = new ThemedButton(u"Revoir"_s, ButtonKind::secondary, true);
    // Disabled when no onboarding progress is available; the handler checks again before
    // resetting.
    m_replay->setEnabled(m_services.onboarding != nullptr);
    connect(m_replay, &QAbstractButton::clicked, this, [this] {
        if (!m_services.onboarding)
            return;
        // reset() returns a message only when it is refused; that message goes in the red banner,
        // and a successful reset hides any earlier message.
        if (const std::optional<QString> refused = m_services.onboarding->reset())
            m_settingsError->show(*refused, u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red);
        else
            m_settingsError->hide();
    });
    // The helper's font is replaced just below by the app kicker font, and the label is made
    // selectable so the version can be copied.
    m_version = SettingsKit::label(versionText(QString::fromUtf8(buildVersion), QString::fromUtf8(buildNumber)), 11,
                                   QFont::DemiBold, ColorToken::inkMuted, nullptr);
    m_version->setFont(Theme::font(FontToken::appKicker));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(SettingsKit::dividedCard(
        {new SettingRow(u"Parcours de démarrage"_s, u"Relance le guide pas à pas au prochain affichage."_s, m_replay),
         new SettingRow(u"Version"_s, QString(), m_version)},
        this));
    // The banner is added after the card, so a refused reset shows below the rows.
    m_settingsError = SettingsKit::errorBanner(this);
    m_settingsError->alignWithCards();
    column->addWidget(m_settingsError);
    column->addWidget(appearanceMadeByCard(this));
}

// Returns the text the label was built with, that is, versionText of the compiled-in version and
// build number.
QString AdvancedSettingsSection::shownVersion() const
{
    return m_version->text();
}

} // namespace vesko
