/*
 * Edits one project's brand kit on a single scrolling page: a painted banner, an AI generation
 * card, the identity columns (logos, colours, typography, preview, direction), then the voice,
 * messages, captures and hashtags cards. The page keeps only identifiers. `project()` and `kit()`
 * resolve them from the store on every call, and `kit()` refuses any kit other than the one found
 * at construction. All edits go through `write`, which runs a change and shows a `StoreError` on
 * the relevant card. Store changes arrive in `onStoreChange`, which keeps the project colour
 * matched to the kit's primary colour before calling `refresh`. A newly taken main logo starts a
 * background palette extraction that writes colours only if it is still the latest run.
 */
#include "ui/designsystem/DesignSystemPage.h"

#include "ai/BrandSuggestion.h"
#include "ai/WebsiteSnapshot.h"
#include "model/BrandAsset.h"
#include "model/BrandKit.h"
#include "model/Color.h"
#include "model/Project.h"
#include "model/store/ModelContext.h"
#include "model/store/StoreError.h"
#include "ui/designsystem/BrandKitImport.h"
#include "ui/designsystem/BrandKitRules.h"
#include "ui/designsystem/BrandPreview.h"
#include "ui/designsystem/BrandPreviewSquare.h"
#include "ui/designsystem/DSCard.h"
#include "ui/designsystem/DesignSystemGenerations.h"
#include "ui/designsystem/LogoPalette.h"
#include "ui/designsystem/LogoSlot.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/designsystem/WebsiteImportView.h"
#include "ui/theme/FieldWell.h"
#include "ui/theme/Motion.h"
#include "ui/theme/ProgressRing.h"
#include "ui/theme/Spring.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The banner at the top of the page, painted from the project and its kit as they are now.
class DesignSystemBanner : public QWidget {
public:
    // The banner keeps a reference to the page and reads the project, kit and texts from it each
    // time it paints. It holds no brand data of its own.
    explicit DesignSystemBanner(const DesignSystemPage &page)
        : m_page(page)
        , m_ring(new ProgressRing(5, this))
    {
        setFixedHeight(170);
        setMinimumWidth(400);
        // The ring lets clicks pass through to the banner below it.
        m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Where the completeness ring sits: at the trailing side of the content, a little above its middle.
    QRectF ringRect() const
    {
        // The 58-point ring has its right edge on the content's right edge. Its top is 40 above
        // the middle, which puts its centre 11 points above the middle (−40 + 29).
        const QRectF content = QRectF(rect()).adjusted(26.5, 26.5, -26.5, -26.5);
        return {content.right() - 58, content.center().y() - 40, 58, 58};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Project *project = m_page.project();
        const BrandKit *kit = m_page.kit();
        // Nothing is painted while the project or its recorded kit cannot be resolved.
        if (!project || !kit)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The half-pixel inset puts the 1-pixel outline on pixel centres, so it stays sharp.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(frame, 22, 22);
        // The clip keeps the background and glows inside the rounded shape. It is restored before
        // the outline so the stroke is not clipped.
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(frame, Color::fromHex(kit->backgroundColorHex()));
        // Two soft glows of the primary and accent colours, placed from the bottom-leading corner.
        const auto glow = [&painter](QPointF centre, qreal radius, QColor colour, qreal opacity) {
            QRadialGradient gradient(centre, radius);
            colour.setAlphaF(float(opacity));
            gradient.setColorAt(0, colour);
            colour.setAlphaF(float(opacity * 0.45));
            gradient.setColorAt(0.45, colour);
            colour.setAlphaF(0);
            gradient.setColorAt(1, colour);
            painter.fillRect(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), gradient);
        };
        const qreal bottom = height();
        // The centres sit at fixed offsets from the leading edge. At height 170, the primary glow
        // is at (580, −70) with radius 230 and the accent glow is at (730, 100) with radius 170.
        glow(QPointF(420 + 160, bottom - 80 - 160), 160 + 70, Color::fromHex(kit->primaryColorHex()), 0.55);
        glow(QPointF(620 + 110, bottom + 40 - 110), 110 + 60, Color::fromHex(kit->accentColorHex()), 0.35);
        painter.restore();
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);

        // Uses the kit's own text colour when set, otherwise one chosen for the background. See
        // `bannerTextColor`.
        const QColor text = m_page.bannerTextColor();
        const QRectF content = frame.adjusted(26, 26, -26, -26);
        // Badge with its shadow.
        const QRectF badge(content.left(), content.center().y() - 42, 84, 84);
        // The shadow is six rounded rectangles shifted 8 down, from the widest to the tightest. At
        // i = 6 each side grows by 12 with alpha 1; at i = 1 each side grows by 2 with alpha 10.
        // The overlapping layers darken toward the badge.
        for (int i = 6; i >= 1; --i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, int(10 * (7 - i) / 6.0)));
            painter.drawRoundedRect(badge.translated(0, 8).adjusted(-i * 2, -i * 2, i * 2, i * 2), 20 + i * 2,
                                    20 + i * 2);
        }
        ProjectBadge::paint(painter, badge, *project, 20);

        // Completeness ring on the trailing side: its arc springs to each new completeness.
        const QRectF ring = ringRect();
        // The ring's geometry and progress are set on every paint, so it follows both the layout
        // and the kit's completeness.
        m_ring->setGeometry(ring.toAlignedRect());
        m_ring->setProgress(kit->completeness());
        painter.setPen(text);
        painter.setFont(Theme::systemFont(13, QFont::Bold));
        painter.drawText(ring, Qt::AlignCenter, m_page.completenessText());
        QColor faint = text;
        faint.setAlphaF(0.6f);
        painter.setPen(faint);
        painter.setFont(Theme::systemFont(10, QFont::Medium));
        // The "complet" label sits 6 below the ring and is widened by 20 on each side so it is not
        // clipped.
        painter.drawText(QRectF(ring.left() - 20, ring.bottom() + 6, ring.width() + 40, 14), Qt::AlignCenter,
                         u"complet"_s);

        // The text column between the badge and the ring.
        const qreal left = badge.right() + 20;
        // The column keeps at least 40 points even when the badge and ring leave less room.
        const qreal width = std::max<qreal>(40, ring.left() - 20 - left);
        QFont kicker = Theme::monospacedFont(10, QFont::Bold);
        kicker.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        const QFont name = BrandKitRules::brandFont(kit->headlineFont(), 34, QFont::Bold);
        const QFont slogan = BrandKitRules::brandFont(kit->bodyFont(), 15, QFont::Normal);
        const qreal kickerHeight = QFontMetricsF(kicker).height();
        const qreal nameHeight = QFontMetricsF(name).height();
        const QString sloganText = m_page.bannerSlogan();
        const QFontMetricsF sloganMetrics(slogan);
        // Measured against a 1000-point height so every wrapped line is counted. The next line
        // caps the slogan at two lines.
        const QRectF sloganBound = sloganMetrics.boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap, sloganText);
        const qreal sloganHeight = std::min(sloganBound.height(), 2 * sloganMetrics.lineSpacing());
        // The full stack is kicker, 6, name, 6, slogan, 10, then the 14-point swatch row. `y`
        // starts half of that above the middle, so the stack is centred.
        const qreal total = kickerHeight + 6 + nameHeight + 6 + sloganHeight + 10 + 14;
        qreal y = content.center().y() - total / 2;
        painter.setFont(kicker);
        painter.setPen(faint);
        painter.drawText(QRectF(left, y, width, kickerHeight), Qt::AlignLeft | Qt::AlignVCenter, u"DESIGN SYSTEM"_s);
        y += kickerHeight + 6;
        painter.setFont(name);
        painter.setPen(text);
        painter.drawText(QRectF(left, y, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(name).elidedText(project->name(), Qt::ElideRight, width));
        y += nameHeight + 6;
        painter.setFont(slogan);
        QColor soft = text;
        soft.setAlphaF(0.75f);
        painter.setPen(soft);
        painter.save();
        // The clip, not the text rectangle, limits the slogan to `sloganHeight`. The text
        // rectangle is one line taller, so a third line is cut off instead of moved.
        painter.setClipRect(QRectF(left, y, width, sloganHeight));
        painter.drawText(QRectF(left, y, width, sloganHeight + sloganMetrics.lineSpacing()), Qt::TextWordWrap,
                         sloganText);
        painter.restore();
        y += sloganHeight + 10;
        // The swatches show primary, secondary and accent first, then the extra colours. Each is
        // 13 wide and they are placed every 19 points.
        QStringList colours{kit->primaryColorHex(), kit->secondaryColorHex(), kit->accentColorHex()};
        colours += kit->extraColorsHex();
        QColor outline = text;
        outline.setAlphaF(0.25f);
        qreal x = left;
        for (const QString &hex : std::as_const(colours)) {
            // Stops at the first swatch that would pass the column's end. With a width of 100,
            // swatches start at 0, 19, 38, 57 and 76, and the next one at 95 would end at 109.
            if (x + 14 > left + width)
                break;
            painter.setPen(QPen(outline, 1));
            painter.setBrush(Color::fromHex(hex));
            painter.drawEllipse(QRectF(x + 0.5, y + 0.5, 13, 13));
            x += 19;
        }
    }

private:
    const DesignSystemPage &m_page;
    ProgressRing *m_ring;
};

} // namespace

DesignSystemPage::DesignSystemPage(DesignSystemServices services, PersistentIdentifier project, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_project(std::move(project))
    , m_preview(std::make_unique<BrandPreview>())
    , m_confirmation(new QTimer(this))
{
    // Records the kit's identifier. If the project later gets another kit, `kit()` returns null
    // for it.
    if (const BrandKit *kit = this->kit())
        m_kit = kit->persistentModelID();
    // Keeps the checkmark on the Générer button for two seconds after a successful generation,
    // then turns it back.
    m_confirmation->setSingleShot(true);
    m_confirmation->setInterval(2000);
    connect(m_confirmation, &QTimer::timeout, this, [this] {
        m_justGenerated = false;
        refreshAICard();
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page scrolls without visible scroll bars, and the body is resized to the viewport's
    // width.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    // With no fill on the viewport or the body, the window's background shows through the page.
    scroll->viewport()->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 4, 24, 32);
    column->setSpacing(18);

    m_banner = new DesignSystemBanner(*this);
    column->addWidget(m_banner);
    QWidget *aiCard = buildAICard();
    column->addWidget(aiCard);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(18);
    auto *left = new QVBoxLayout;
    left->setSpacing(18);
    left->addWidget(buildLogos());
    left->addWidget(buildColors());
    left->addWidget(buildTypography());
    left->addStretch(1);
    columns->addLayout(left, 1);
    auto *rightColumn = new QWidget;
    // The right column has a fixed width of 340 and is aligned to the top, so its cards do not
    // stretch to the left column's height.
    rightColumn->setFixedWidth(340);
    auto *right = new QVBoxLayout(rightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(18);
    right->addWidget(buildPreview());
    right->addWidget(buildDirection());
    right->addStretch(1);
    columns->addWidget(rightColumn, 0, Qt::AlignTop);
    auto *identity = new QWidget;
    identity->setLayout(columns);
    columns->setContentsMargins(0, 0, 0, 0);
    column->addWidget(identity);
    // This order decides the entrance stagger: banner, AI card, identity columns, then the four
    // lower cards.
    m_blocks << m_banner << aiCard << identity;
    for (DSCard *card : {buildVoice(), buildMessages(), buildCaptures(), buildHashtags()}) {
        column->addWidget(card);
        m_blocks << card;
    }
    column->addStretch(1);

    // The preview square is the receiver context, so the connection ends when the square is
    // destroyed.
    connect(m_preview.get(), &BrandPreview::imageChanged, m_previewSquare,
            [this] { m_previewSquare->setImage(m_preview->image()); });
    if (m_services.store)
        connect(m_services.store, &ModelContext::didChange, this, &DesignSystemPage::onStoreChange);
    if (m_services.generations)
        connect(m_services.generations, &DesignSystemGenerations::finished, this,
                &DesignSystemPage::onGenerationFinished);
    connect(&Theme::instance(), &Theme::changed, this, [this] { update(); });
    // These baselines let `onStoreChange` notice a new primary colour. The checksum is part of the
    // preview signature.
    if (const BrandKit *kit = this->kit()) {
        m_lastPrimary = kit->primaryColorHex();
        m_logoSum = BrandKitRules::logoChecksum(kit->logoData());
    }
    // Fills every section from the stored values once the whole page is built.
    refresh();
}

DesignSystemPage::~DesignSystemPage() = default;

Project *DesignSystemPage::project() const
{
    return m_services.store ? m_services.store->model<Project>(m_project) : nullptr;
}

BrandKit *DesignSystemPage::kit() const
{
    const Project *project = this->project();
    BrandKit *kit = project ? project->brandKit() : nullptr;
    // Returns null with no store, no project, no kit, or a kit other than the one recorded. With
    // no recorded kit, any kit is accepted.
    if (!kit || (m_kit && kit->persistentModelID() != *m_kit))
        return nullptr;
    return kit;
}

DSCard *DesignSystemPage::addCard(const QString &title, const QString &symbol)
{
    auto *card = new DSCard(title, symbol);
    // Cards made here can later be found by title through `card`.
    m_cards.append(card);
    return card;
}

DSCard *DesignSystemPage::card(const QString &title) const
{
    return firstNamed(m_cards, title, &DSCard::title);
}

// Returns false without running `change` when the project or kit cannot be resolved. On success it
// clears the card's message.
bool DesignSystemPage::write(DSCard *card, const std::function<void(Project &, BrandKit &)> &change)
{
    Project *project = this->project();
    BrandKit *kit = this->kit();
    if (!project || !kit)
        return false;
    try {
        change(*project, *kit);
        if (card)
            card->clearMessage();
        return true;
    } catch (const StoreError &e) {
        if (card)
            card->showMessage(e.message());
        // The field being typed in shows what is stored again, too.
        QWidget *focused = QApplication::focusWidget();
        // Focus is taken away before `refresh` and given back after it, and only if the widget is
        // still inside the page at that point.
        if (focused && isAncestorOf(focused))
            focused->clearFocus();
        refresh();
        if (focused && isAncestorOf(focused))
            focused->setFocus();
        return false;
    }
}

void DesignSystemPage::onStoreChange(const ChangeSet &changes)
{
    const BrandKit *kit = this->kit();
    // With no usable kit, for example once the project or kit is gone, the page still refreshes
    // and skips the checks below.
    if (!kit) {
        refresh();
        return;
    }
    const PersistentIdentifier kitID = kit->persistentModelID();
    // True when the identifier appears in the change set as inserted, updated or deleted.
    const auto names = [&changes](const PersistentIdentifier &id) {
        return changes.inserted.contains(id) || changes.updated.contains(id) || changes.deleted.contains(id);
    };
    // Changes that touch neither this project, nor its kit, nor any BrandAsset are ignored.
    const bool touched = names(m_project) || names(kitID) || changes.touches(u"BrandAsset"_s);
    if (!touched)
        return;
    // The logo checksum is recomputed only when the kit's change set lists `logoData`.
    if (changes.changedFields.value(kitID).contains(u"logoData"_s))
        m_logoSum = BrandKitRules::logoChecksum(kit->logoData());
    // The project's colour follows the kit's primary colour wherever it was changed.
    if (kit->primaryColorHex() != m_lastPrimary) {
        // Updated before the write, so a later pass sees no difference and does not write again.
        m_lastPrimary = kit->primaryColorHex();
        const QString primary = m_lastPrimary;
        write(nullptr, [primary](Project &project, BrandKit &) {
            // The project is set only when its colour really differs, so a matching colour causes
            // no store change.
            if (project.colorHex() != primary)
                project.setColorHex(primary);
        });
    }
    refresh();
}

void DesignSystemPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The entrance plays on the first show only. The AI card and the preview are refreshed on
    // every show.
    if (!m_appeared)
        playEntrance();
    m_appeared = true;
    refreshAICard();
    schedulePreview();
}

void DesignSystemPage::schedulePreview()
{
    const Project *project = this->project();
    const BrandKit *kit = this->kit();
    if (!project || !kit)
        return;
    // The signature of what was last scheduled is kept alongside the request to `BrandPreview`.
    m_signature = BrandKitRules::previewSignature(*project, *kit, m_logoSum);
    m_preview->schedule(BrandPreview::style(*project, *kit), BrandPreview::content(*project, *kit));
}

bool DesignSystemPage::isSparklesPulsing() const
{
    // False when the card has no pulse.
    return m_sparklesPulse && m_sparklesPulse->isPulsing();
}

void DesignSystemPage::playEntrance()
{
    // The blocks rise 14 pt as they fade in, one after another, 0.04 s apart, on the gentle spring. Only their
    // drawing moves: they sit in their layouts, usable at once.
    static constexpr MotionStart kBlockStart{0, 14, 1};
    // Each block is held at its start pose right away and starts entering 40 ms × its index later.
    // The fourth block (i = 3) starts at 120 ms.
    for (qsizetype i = 0; i < m_blocks.size(); ++i) {
        QWidget *block = m_blocks.at(i);
        holdAtStart(block, kBlockStart);
        QTimer::singleShot(int(40 * i), block, [block] { enterWithSpring(block, kBlockStart, Spring::gentle); });
    }
}

QString DesignSystemPage::bannerSlogan() const
{
    const Project *project = this->project();
    const BrandKit *kit = this->kit();
    if (!project || !kit)
        return {};
    // The slogan falls back in order: the kit's first slogan, then the project's tagline, then a
    // prompt.
    const QStringList slogans = kit->slogans();
    if (!slogans.isEmpty())
        return slogans.first();
    if (!project->tagline().isEmpty())
        return project->tagline();
    return u"Ajoute un slogan ou génère-le avec l'IA"_s;
}

QColor DesignSystemPage::bannerTextColor() const
{
    const BrandKit *kit = this->kit();
    if (!kit)
        return themeColor(ColorToken::ink);
    if (!kit->textColorHex().isEmpty())
        return Color::fromHex(kit->textColorHex());
    return BrandKitRules::autoTextColor(Color::fromHex(kit->backgroundColorHex()));
}

QString DesignSystemPage::completenessText() const
{
    const BrandKit *kit = this->kit();
    // Completeness is a fraction, multiplied by 100 and truncated. For example, 0.876 becomes
    // "87%". Without a kit the text is "0%".
    return QString::number(kit ? int(kit->completeness() * 100) : 0) + u"%"_s;
}

// --- The AI generation card -------------------------------------------------------------------------------------

QWidget *DesignSystemPage::buildAICard()
{
    // A local frame that paints the card's tinted rounded background with the brand colours at
    // reduced opacity.
    class Frame : public QWidget {
    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(withOpacity(themeColor(ColorToken::brand), 0.25), 1));
            painter.setBrush(withOpacity(themeColor(ColorToken::brandSoft), 0.35));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        }
    };
    auto *frame = new Frame;
    frame->setAccessibleName(u"Générer le design system avec l'IA"_s);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    m_sparkles = new QLabel;
    m_sparkles->setFixedSize(18, 18);
    m_sparklesPulse = new MotionPulse(m_sparkles); // pulses while a generation runs
    top->addWidget(m_sparkles);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(u"Générer le design system avec l'IA"_s);
    title->setFont(Theme::systemFont(14, QFont::DemiBold));
    texts->addWidget(title);
    m_aiHelp = new QLabel;
    m_aiHelp->setWordWrap(true);
    m_aiHelp->setFont(Theme::systemFont(12));
    // Plain text, so the help text is never read as rich text.
    m_aiHelp->setTextFormat(Qt::PlainText);
    texts->addWidget(m_aiHelp);
    top->addLayout(texts, 1);
    auto *fromSite = new ThemedButton(u"Depuis le site"_s, ButtonKind::secondary, true);
    fromSite->setIcon(Symbols::icon(u"globe", themeColor(ColorToken::ink)));
    connect(fromSite, &QAbstractButton::clicked, this, &DesignSystemPage::openWebsiteImport);
    top->addWidget(fromSite, 0, Qt::AlignVCenter);
    column->addLayout(top);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_instructions = new QLineEdit;
    m_instructions->setPlaceholderText(u"Consignes facultatives : plus premium, ton plus fun, cible pro…"_s);
    m_instructions->setFont(Theme::font(FontToken::appBody));
    m_instructions->setFrame(false);
    m_instructions->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent base lets the surrounding `FieldWell` show through the frameless field.
    QPalette clear = m_instructions->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_instructions->setPalette(clear);
    m_instructions->setAccessibleName(u"Consignes"_s);
    // Pressing Return in the field starts a generation just like the button, so
    // `generateDesignSystem` checks its own conditions.
    connect(m_instructions, &QLineEdit::returnPressed, this, &DesignSystemPage::generateDesignSystem);
    auto *well = new FieldWell;
    auto *wellLayout = new QHBoxLayout(well);
    wellLayout->setContentsMargins(12, 9, 12, 9);
    wellLayout->addWidget(m_instructions);
    row->addWidget(well, 1);
    m_generate = new ThemedButton(u"Générer"_s, ButtonKind::primary, false);
    connect(m_generate, &QAbstractButton::clicked, this, &DesignSystemPage::generateDesignSystem);
    row->addWidget(m_generate);
    column->addLayout(row);

    m_tip = new StatusBanner(
        u"Astuce : remplis la fiche projet (description, offre) pour un résultat bien plus juste."_s, u"lightbulb"_s,
        StatusBanner::Tint::orange);
    column->addWidget(m_tip);
    m_error = new StatusBanner(QString(), u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red);
    // Hidden until `m_errorText` holds a message. See `refreshAICard`.
    m_error->hide();
    column->addWidget(m_error);
    // Restyles the help text and the sparkles icon when the theme changes. `frame` is the context,
    // so the connection ends with the card.
    const auto restyle = [this] {
        QPalette palette = m_aiHelp->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        m_aiHelp->setPalette(palette);
        m_sparkles->setPixmap(Symbols::pixmap(u"sparkles", 18, themeColor(ColorToken::brand), devicePixelRatioF()));
    };
    connect(&Theme::instance(), &Theme::changed, frame, restyle);
    restyle();
    return frame;
}

QString DesignSystemPage::aiHelpText() const
{
    return m_aiHelp->text();
}

bool DesignSystemPage::isGenerating() const
{
    // Asks about the recorded kit's identifier. It is false without a generations service or a
    // recorded kit.
    return m_services.generations && m_kit && m_services.generations->isRunning(*m_kit);
}

void DesignSystemPage::refreshAICard()
{
    // An unset `aiConfigured` callable counts as not configured.
    const bool configured = m_services.aiConfigured && m_services.aiConfigured();
    m_aiHelp->setText(configured ? u"L'IA lit la fiche projet, le logo et les captures pour écrire le brand book "
                                   u"complet. Tu gardes la main sur chaque élément."_s
                                 : u"Connecte une IA dans Réglages › Intelligence artificielle pour générer le "
                                   u"design system."_s);
    const bool generating = isGenerating();
    const BrandKit *kit = this->kit();
    // The button is enabled only when AI is configured, nothing is running and the kit resolves.
    m_generate->setEnabled(configured && !generating && kit);
    if (m_sparklesPulse)
        m_sparklesPulse->setActive(generating);
    if (generating) {
        m_generate->setText(u"Génération…"_s);
        m_generate->setIcon(Symbols::icon(u"arrow.clockwise", Theme::instance().onBrand()));
    } else {
        // The label changes above 40 % completeness: 0.5 shows "Améliorer", while exactly 0.4
        // still shows "Générer".
        m_generate->setText(kit && kit->completeness() > 0.4 ? u"Améliorer"_s : u"Générer"_s);
        // The checkmark shows only during the two seconds after a success. See `m_confirmation`.
        m_generate->setIcon(
            Symbols::icon(m_justGenerated ? u"checkmark" : u"wand.and.stars", Theme::instance().onBrand()));
    }
    const Project *project = this->project();
    // The tip shows only when the project has no profile.
    m_tip->setVisible(project && !project->hasProfile());
    m_error->setVisible(m_errorText.has_value());
    if (m_errorText)
        m_error->setText(*m_errorText);
}

void DesignSystemPage::generateDesignSystem()
{
    // These checks repeat the button's conditions because the Return key reaches this method even
    // when the button is disabled.
    if (!m_services.aiConfigured || !m_services.aiConfigured())
        return;
    if (!m_services.generations || !kit() || isGenerating())
        return;
    // Clears any earlier error before the new run, so the next `refreshAICard` hides the banner.
    m_errorText.reset();
    m_services.generations->start(m_project, m_instructions->text());
    refreshAICard();
}

void DesignSystemPage::onGenerationFinished(const PersistentIdentifier &kit, const QString &error)
{
    // Finished signals for other kits are ignored.
    if (!m_kit || kit != *m_kit)
        return;
    // An error stays on screen until the next generation starts. A success starts the two-second
    // checkmark.
    if (!error.isEmpty()) {
        m_errorText = error;
    } else {
        m_justGenerated = true;
        m_confirmation->start();
    }
    refreshAICard();
}

// --- The website import sheet -----------------------------------------------------------------------------------

void DesignSystemPage::openWebsiteImport()
{
    const Project *project = this->project();
    // Needs an AI service and a project. A sheet already recorded in `m_websiteSheet` blocks a
    // second one.
    if (!m_services.ai || m_websiteSheet || !project)
        return;
    auto *sheet = new QDialog(window());
    // The sheet deletes itself when closed and is modal only to the page's window.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(u"Importer depuis le site"_s);
    sheet->setFixedWidth(560);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    auto *title = new QLabel(u"Importer depuis le site"_s);
    title->setFont(Theme::systemFont(20, QFont::Bold));
    column->addWidget(title);
    // The guarded pointer makes a suggestion that arrives after the page is gone do nothing.
    QPointer<DesignSystemPage> self(this);
    auto *import = new WebsiteImportView(*m_services.ai, project->websiteURL(), false,
                                         [self](const BrandSuggestion &suggestion, const WebsiteSnapshot &snapshot) {
                                             if (self)
                                                 self->applyWebsiteImport(suggestion, snapshot);
                                         });
    // The sheet grows with what the import shows, up to the screen's height; past it the import scrolls, and a
    // suggestion brings "Appliquer ce design system" into view.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(import);
    import->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    connect(import, &WebsiteImportView::changed, sheet, [sheet, scroll, import] {
        // Deferred one event-loop turn so the size hints reflect the new content. For example,
        // chrome 120 plus import 900 wants 1020, and an 800-point screen gives room 740, so the
        // height becomes 740 unless the minimum hint is larger.
        QTimer::singleShot(0, scroll, [sheet, scroll, import] {
            const int chrome = sheet->layout()->sizeHint().height() - scroll->sizeHint().height();
            const int wanted = chrome + import->sizeHint().height();
            const int room = sheet->screen() ? sheet->screen()->availableGeometry().height() - 60 : wanted;
            sheet->resize(sheet->width(), std::max(std::min(wanted, room), sheet->minimumSizeHint().height()));
            if (import->applyButton()->isVisible())
                scroll->ensureWidgetVisible(import->applyButton());
        });
    });
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new ThemedButton(u"Fermer"_s, ButtonKind::ghost);
    // Escape closes the sheet through `reject`, just like the Fermer button.
    close->setShortcut(Qt::Key_Escape);
    connect(close, &QAbstractButton::clicked, sheet, &QDialog::reject);
    row->addWidget(close);
    column->addLayout(row);
    m_websiteSheet = sheet;
    // `open()` returns at once, and the sheet stays window-modal until it is closed.
    sheet->open();
}

void DesignSystemPage::applyWebsiteImport(const BrandSuggestion &suggestion, const WebsiteSnapshot &snapshot)
{
    ModelContext *store = m_services.store;
    // All the changes are made in one write, and any store error shows on the captures card. The
    // project colour follows the kit's new primary colour, the tagline is filled only if empty,
    // and at most four screenshots are added, each captioned with the site's host.
    write(m_capturesCard, [&](Project &project, BrandKit &kit) {
        applySuggestion(kit, suggestion);
        project.setColorHex(kit.primaryColorHex());
        if (project.tagline().isEmpty())
            project.setTagline(suggestion.tagline);
        const QString caption = snapshot.url.host(QUrl::FullyEncoded);
        for (qsizetype i = 0; i < std::min<qsizetype>(4, snapshot.screenshots.size()); ++i) {
            auto *asset = store->insert(
                std::make_unique<BrandAsset>(BrandAsset::Kind::screenshot, snapshot.screenshots.at(i), caption));
            kit.addAsset(asset);
        }
    });
    // The sheet is closed whether or not the write succeeded. On failure the message is on the
    // captures card.
    if (m_websiteSheet)
        m_websiteSheet->close();
}

// --- Logos ------------------------------------------------------------------------------------------------------

void DesignSystemPage::takeLogo(int slot, const QByteArray &bytes)
{
    // Slot 0 is the main logo and slot 1 the dark logo; any other slot value stores the symbol.
    const bool written = write(card(u"Logos"_s), [slot, &bytes](Project &, BrandKit &kit) {
        if (slot == 0)
            kit.setLogoData(bytes);
        else if (slot == 1)
            kit.setLogoDarkData(bytes);
        else
            kit.setSymbolData(bytes);
    });
    // Colours are taken from the main logo only, and only after its write succeeded.
    if (written && slot == 0)
        applyLogoPalette(bytes);
}

QCoro::Task<> DesignSystemPage::applyLogoPalette(QByteArray bytes)
{
    // Each call takes a new run number, so only the most recent logo's palette is ever applied.
    const quint64 run = ++m_paletteRun;
    QPointer<DesignSystemPage> self(this);
    // The bytes are captured by value, and the extraction runs on a pool thread away from the GUI
    // thread.
    auto work = [bytes] { return LogoPalette::extract(bytes); };
    const std::optional<LogoPalette::BrandColors> palette = co_await QtConcurrent::run(work);
    // A newer logo, or a page gone meanwhile: this palette is stale.
    if (!self || run != m_paletteRun || !palette)
        co_return;
    // Writes the four extracted colours, and any store error shows on the Couleurs card.
    write(card(u"Couleurs"_s), [&palette](Project &, BrandKit &kit) {
        kit.setPrimaryColorHex(palette->primary);
        kit.setSecondaryColorHex(palette->secondary);
        kit.setAccentColorHex(palette->accent);
        kit.setBackgroundColorHex(palette->background);
    });
}

// --- Whole-page refresh -----------------------------------------------------------------------------------------

void DesignSystemPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The asset grid is laid out again for the new width.
    layoutAssetGrid();
}

} // namespace vesko
