/*
 * A panel that takes a website address and runs an analyzer to load and capture the site. It then
 * either asks the AI service for a brand suggestion or falls back to colours only, and offers the
 * result to a callback. `startImport` clears the earlier results and starts the `runImport`
 * coroutine. Each run gets a number, and after every await the coroutine checks that the widget
 * still exists and that no newer run has begun. The state lives in `m_stage`, `m_snapshot`,
 * `m_suggestion` and `m_error`. `refresh` derives from them which parts are visible and whether
 * the button is enabled, and emits `changed` each time.
 */
#include "ui/designsystem/WebsiteImportView.h"

#include "ai/AIService.h"
#include "model/store/Error.h"
#include "ui/designsystem/ColorsOnlySuggestion.h"
#include "ui/designsystem/StageTracker.h"
#include "ui/designsystem/SuggestionPreview.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Pill.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The number of page captures requested from the analyzer.
constexpr int kCaptures = 3;
// The same start pose is used for holding and for entering, so each thumbnail animates from
// exactly where it was held.
const MotionStart kThumbnailAway{0, 0, 0.9};

class Thumbnail : public QWidget {
public:
    QImage image;
    explicit Thumbnail(QImage i)
        : image(std::move(i))
    {
        setFixedSize(180, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.setClipPath(shape);
        // The image is scaled to cover the box and centred, and the clip crops the excess. A 1280
        // × 800 capture scales by 0.15 to 192 × 120, offset by −6 horizontally.
        const QSizeF filled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(QPointF((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled),
                          image);
        // Clipping is switched off first so the border stroke is not cut in half.
        painter.setClipping(false);
        painter.setPen(QPen(themeColor(ColorToken::line), 1));
        painter.drawPath(shape);
    }
};

// Errors from the app's own Error type give their message; any other exception gives `what()`
// decoded as UTF-8.
QString describe(const std::exception &e)
{
    if (const auto *ours = dynamic_cast<const Error *>(&e))
        return ours->message();
    return QString::fromUtf8(e.what());
}

} // namespace

WebsiteImportView::WebsiteImportView(AIService &ai, QString initialURL, bool compact, OnApply onApply, QWidget *parent)
    : QWidget(parent)
    , m_ai(ai)
    , m_compact(compact)
    , m_onApply(std::move(onApply))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *globe = new QLabel;
    globe->setPixmap(Symbols::pixmap(u"globe", 14, themeColor(ColorToken::brand), devicePixelRatioF()));
    header->addWidget(globe);
    auto *title = new QLabel(u"Importer depuis mon site"_s);
    title->setFont(Theme::systemFont(13, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch();
    // `refresh` shows this pill only while no AI provider is configured.
    m_noAI = new Pill(u"Sans IA : couleurs seulement"_s, QColor(0xFF, 0x95, 0x00));
    header->addWidget(m_noAI);
    layout->addLayout(header);

    auto *addressRow = new QHBoxLayout;
    addressRow->setSpacing(8);
    m_address = new QLineEdit(initialURL);
    m_address->setPlaceholderText(u"https://petalcourt.fr"_s);
    m_address->setAccessibleName(u"Adresse du site"_s);
    m_address->setFont(Theme::font(FontToken::appBody));
    // Return there starts the import and nothing else: a dialog or a form around the panel would take it for
    // its own default action (creating the project without the import).
    m_address->installEventFilter(this);
    // `textChanged` also fires for text set in code, so the enabled state of the Analyser button
    // follows every change.
    connect(m_address, &QLineEdit::textChanged, this, &WebsiteImportView::refresh);
    // The reader's browser starts while the address is typed, so the click finds it ready.
    connect(m_address, &QLineEdit::textEdited, this, [this] {
        // This runs at most once per view, and only after the typed text already normalizes to a
        // URL.
        if (m_readerPrepared || !WebsiteBrandAnalyzer::normalizedURL(m_address->text()))
            return;
        m_readerPrepared = true;
        WebsiteBrandAnalyzer().prepare();
    });
    addressRow->addWidget(m_address, 1);
    // Focusing the panel puts the caret in its address.
    setFocusProxy(m_address);
    m_analyze = new ThemedButton(u"Analyser"_s, ButtonKind::primary);
    connect(m_analyze, &QPushButton::clicked, this, &WebsiteImportView::startImport);
    addressRow->addWidget(m_analyze);
    layout->addLayout(addressRow);

    m_tracker = new StageTracker;
    layout->addWidget(m_tracker);

    m_thumbnails = new QWidget;
    auto *strip = new QHBoxLayout(m_thumbnails);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(8);
    strip->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_thumbnails);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The thumbnails are 120 high, plus 2.
    scroll->setFixedHeight(122);
    // `refresh` finds the scroll area by this name.
    scroll->setObjectName(u"thumbnails"_s);
    layout->addWidget(scroll);

    m_preview = new SuggestionPreview;
    layout->addWidget(m_preview);
    m_applyRow = new QWidget;
    auto *applyRow = new QHBoxLayout(m_applyRow);
    applyRow->setContentsMargins(0, 0, 0, 0);
    applyRow->addStretch();
    m_apply = new ThemedButton(u"Appliquer ce design system"_s, ButtonKind::primary, true);
    connect(m_apply, &QPushButton::clicked, this, &WebsiteImportView::apply);
    applyRow->addWidget(m_apply);
    layout->addWidget(m_applyRow);

    m_errorLabel = new QLabel;
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(Theme::systemFont(12));
    layout->addWidget(m_errorLabel);

    const auto restyle = [this, title] {
        for (QLabel *label : {title, m_errorLabel}) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText,
                       label == m_errorLabel ? QColor(0xD7, 0x2C, 0x2C) : themeColor(ColorToken::ink));
            label->setPalette(p);
        }
        m_address->setStyleSheet(
            u"QLineEdit{background:%1; border:1px solid %2; border-radius:9px; padding:7px 10px; color:%3;}"_s.arg(
                themeColor(ColorToken::canvas).name(), themeColor(ColorToken::line).name(),
                themeColor(ColorToken::ink).name()));
        update();
    };
    restyle();
    // The lambda captures `title`, which is owned by this widget, so it lives as long as the
    // connection.
    connect(&Theme::instance(), &Theme::changed, this, restyle);
    // The first refresh sets visibility and the button state before the panel is ever shown.
    refresh();
}

WebsiteImportView::~WebsiteImportView() = default;

bool WebsiteImportView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_address && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter are consumed here, so they never reach a parent's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            startImport();
            return true;
        }
    }
    // Other keys and events take the normal path.
    return QWidget::eventFilter(watched, event);
}

void WebsiteImportView::setTiming(WebsiteBrandAnalyzer::Timing timing, std::chrono::milliseconds pause)
{
    // These values are read only when a run starts and when it pauses, so they apply from the next
    // `startImport` on.
    m_timing = timing;
    m_pause = pause;
}

bool WebsiteImportView::isAIAvailable() const
{
    return m_ai.isConfigured(m_ai.defaultProvider());
}

int WebsiteImportView::thumbnailCount() const
{
    // Only direct Thumbnail children are counted; the strip's stretch is a layout item, not a
    // widget.
    return int(m_thumbnails->findChildren<Thumbnail *>(Qt::FindDirectChildrenOnly).size());
}

void WebsiteImportView::setStage(std::optional<Stage> stage)
{
    m_stage = stage;
    refresh();
}

void WebsiteImportView::startImport()
{
    // An address that does not normalize does nothing, and the earlier results stay on screen.
    const std::optional<QUrl> url = WebsiteBrandAnalyzer::normalizedURL(m_address->text());
    if (!url)
        return;
    // The results are cleared before `showThumbnails`, so the old strip is emptied at once.
    m_error.reset();
    m_suggestion.reset();
    m_snapshot.reset();
    showThumbnails();
    setStage(Stage::loading);
    runImport(*url);
}

QCoro::Task<> WebsiteImportView::runImport(QUrl url)
{
    QPointer<WebsiteImportView> self(this);
    // The stage lambda and each check after an await compare against this number, so a superseded
    // run stops touching state.
    const quint64 run = ++m_run;
    // A new run abandons the previous one: its browser goes with its analyzer.
    delete m_analyzer;
    m_analyzer = new WebsiteBrandAnalyzer(this);
    m_analyzer->setTiming(m_timing);
    // The tracker follows the analyzer's own steps: the captures are in progress as soon as the page has loaded.
    connect(m_analyzer, &WebsiteBrandAnalyzer::stageChanged, this, [this, run](Stage stage) {
        if (m_run == run)
            setStage(stage);
    });
    QPointer<WebsiteBrandAnalyzer> analyzer = m_analyzer;

    std::optional<WebsiteSnapshot> snapshot;
    std::optional<QString> failure;
    try {
        snapshot = co_await analyzer->snapshot(url, kCaptures);
    } catch (const std::exception &e) {
        // A snapshot that is empty without any exception leaves `failure` empty, so no error
        // message is shown.
        failure = describe(e);
    }
    // `this` may have been destroyed during the await, so `self` is checked before any member is
    // read.
    if (!self || self->m_run != run)
        co_return;
    if (!snapshot) {
        m_error = failure;
        delete m_analyzer;
        // Clearing the stage hides the tracker.
        setStage(std::nullopt);
        co_return;
    }
    m_snapshot = snapshot;
    showThumbnails();
    // The tracker shows the captures step during the pause that follows.
    setStage(Stage::capturing);

    co_await QCoro::sleepFor(m_pause);
    if (!self || self->m_run != run)
        co_return;

    // Without a configured provider, the colours read from the snapshot become the suggestion and
    // the run ends.
    if (!isAIAvailable()) {
        m_suggestion = colorsOnlySuggestion(*snapshot);
        delete m_analyzer;
        setStage(Stage::done);
        co_return;
    }
    setStage(Stage::analyzing);
    std::optional<BrandSuggestion> suggestion;
    try {
        suggestion = co_await m_ai.suggestBrand(*snapshot);
    } catch (const std::exception &e) {
        failure = describe(e);
    }
    if (!self || self->m_run != run)
        co_return;
    // An AI failure still yields a colours-only suggestion, shown alongside the error message.
    if (!suggestion) {
        m_error = u"L'IA n'a pas pu analyser le site (%1). Couleurs relevées automatiquement à la place."_s.arg(
            failure.value_or(QString()));
        suggestion = colorsOnlySuggestion(*snapshot);
    }
    m_suggestion = suggestion;
    delete m_analyzer;
    setStage(Stage::done);
}

void WebsiteImportView::apply()
{
    // Nothing happens without a suggestion, a snapshot and a callback.
    if (!m_suggestion || !m_snapshot || !m_onApply)
        return;
    m_onApply(*m_suggestion, *m_snapshot);
}

void WebsiteImportView::showThumbnails()
{
    // Only widgets are deleted; the stretch stays in the layout.
    for (QWidget *old : m_thumbnails->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete old;
    // In compact mode the strip is emptied and never refilled.
    if (m_snapshot && !m_compact) {
        auto *strip = static_cast<QHBoxLayout *>(m_thumbnails->layout());
        int at = 0;
        for (const QByteArray &capture : std::as_const(m_snapshot->screenshots)) {
            const QImage image = QImage::fromData(capture);
            // A capture that does not decode is skipped and takes no slot, so `at` counts only the
            // thumbnails actually inserted.
            if (image.isNull())
                continue;
            auto *thumbnail = new Thumbnail(image);
            // Inserting at `at` keeps the thumbnails before the stretch, so they line up on the
            // left.
            strip->insertWidget(at, thumbnail);
            // One after the other, 0.08 s apart, each fading and growing from 90 %.
            holdAtStart(thumbnail, kThumbnailAway);
            // The delays are 0, 80 and 160 ms, and the timer is tied to its thumbnail.
            QTimer::singleShot(80 * at, thumbnail,
                               [thumbnail] { enterAsOne(thumbnail, kThumbnailAway, Spring::gentle); });
            ++at;
        }
    }
}

void WebsiteImportView::refresh()
{
    const bool ai = isAIAvailable();
    m_noAI->setVisible(!ai);
    // The tracker is visible only while a stage is set.
    setVisibleWithMotion(m_tracker, m_stage.has_value(), MotionStart::fromEdge(Qt::TopEdge), Spring::gentle);
    if (m_stage)
        m_tracker->setCurrent(*m_stage, ai);
    if (QWidget *strip = findChild<QWidget *>(u"thumbnails"_s))
        strip->setVisible(!m_compact && m_snapshot && thumbnailCount() > 0);
    setVisibleWithMotion(m_preview, m_suggestion.has_value(), MotionStart::fromEdge(Qt::BottomEdge), Spring::gentle);
    setVisibleWithMotion(m_applyRow, m_suggestion.has_value(), MotionStart::fromEdge(Qt::BottomEdge), Spring::gentle);
    if (m_suggestion)
        m_preview->setSuggestion(*m_suggestion);
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error ? u"⚠ "_s + *m_error : QString());
    // Once a suggestion exists, the button offers to run again.
    m_analyze->setText(m_suggestion ? u"Relancer"_s : u"Analyser"_s);
    m_analyze->setEnabled(!isBusy() && WebsiteBrandAnalyzer::normalizedURL(m_address->text()).has_value());
    // Emitted on every refresh, whether or not anything visible changed.
    Q_EMIT changed();
}

} // namespace vesko
