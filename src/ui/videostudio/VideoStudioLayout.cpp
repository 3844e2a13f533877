// The video studio's two columns as they are built: the editing column (title, tabs, the storyboard tab with its
// brief card and scene cards, the motion and history tabs) and the preview column (format chips, the stage, the time
// scrubber, the error line and the actions).
#include "ai/AIService.h"
#include "model/Project.h"
#include "ui/common/FieldRow.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/designsystem/ProjectBadge.h"
#include "ui/theme/CardColumnLayout.h"
#include "ui/theme/FieldWell.h"
#include "ui/theme/Motion.h"
#include "ui/theme/SectionLabel.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"
#include "ui/videostudio/FlowChips.h"
#include "ui/videostudio/MotionEditor.h"
#include "ui/videostudio/SceneEditorCard.h"
#include "ui/videostudio/VideoHistoryList.h"
#include "ui/videostudio/VideoPreviewStage.h"
#include "ui/videostudio/VideoStudioView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// How far a card's widget reaches past the face it draws: the room of its shadow.
const QMargins kSceneCardShadow(10, 5, 10, 15);

// Makes a label with the given font, coloured through its palette's WindowText role from a theme
// token.
QLabel *videoStudioLabel(const QString &text, const QFont &font, ColorToken token, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, themeColor(token));
    label->setPalette(palette);
    return label;
}

QLabel *videoStudioSymbol(const QString &symbol, int size, const QColor &tint, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The symbol is drawn at the label's device pixel ratio at creation time; the label itself is
    // fixed to the logical size.
    label->setPixmap(Symbols::pixmap(symbol, size, tint, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The brief card's frame: a brand wash with a brand hairline.
class VideoBriefCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withOpacity(themeColor(ColorToken::brand), 0.25), 1));
        painter.setBrush(withOpacity(themeColor(ColorToken::brandSoft), 0.35));
        // Inset by half a pixel so the 1 px pen lands on whole pixels inside the widget rather
        // than being cut at its edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// One chip per (value, name) in `row`, each stretched; a click hands its value to `choose`.
template <typename Value, typename Choose>
QList<VideoChip *> videoStudioChoiceChips(const QList<std::pair<Value, QString>> &names, VideoChipLook look,
                                          QWidget *parent, QHBoxLayout *row, Choose choose)
{
    QList<VideoChip *> chips;
    for (const auto &[value, name] : names) {
        auto *chip = new VideoChip(name, QString(), look, parent);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Each chip's lambda captures its own copy of the value and of choose.
        const Value chosen = value;
        // parent is the context object, so the connection ends when parent is destroyed.
        QObject::connect(chip, &QAbstractButton::clicked, parent, [choose, chosen] { choose(chosen); });
        row->addWidget(chip);
        chips.append(chip);
    }
    return chips;
}

} // namespace

// Builds the 440 px editing column: a header with the project's badge when there is a project, the
// tab chips, and a stacked widget whose pages are added in the same order as the chips:
// storyboard, motion, history.
QWidget *VideoStudioView::buildEditingColumn()
{
    auto *column = new QWidget(this);
    column->setFixedWidth(440);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    // Without a project there is no badge and the titles take the whole header.
    if (const Project *p = project())
        header->addWidget(new ProjectBadge(m_services.store, *p, 36, 10, column));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new SectionLabel(u"Studio vidéo"_s, std::nullopt, column));
    titles->addWidget(
        videoStudioLabel(u"Une vidéo à tes couleurs"_s, Theme::systemFont(20, QFont::Bold), ColorToken::ink, column));
    header->addLayout(titles, 1);
    stack->addLayout(header);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(4);
    const QList<std::pair<EditorTab, QString>> names{{EditorTab::storyboard, u"Storyboard"_s},
                                                     {EditorTab::motion, u"Animation"_s},
                                                     {EditorTab::history, u"Historique (0)"_s}};
    // A click calls setTab with that chip's EditorTab; the history chip starts as "Historique (0)"
    // and its count is not updated here.
    m_tabChips = videoStudioChoiceChips(names, VideoChipLook{12, 10, 6, 8, true, false}, column, tabs,
                                        [this](EditorTab tab) { setTab(tab); });
    stack->addLayout(tabs);

    m_tabs = new QStackedWidget(column);
    m_tabs->addWidget(buildStoryboardTab());
    // Starts from the storyboard's motion and the current style; its edits are written back into
    // m_storyboard and go through storyboardChanged like every other storyboard edit.
    m_motion = new MotionEditor(m_storyboard.motion, makeStyle(), m_tabs);
    connect(m_motion, &MotionEditor::motionEdited, this, [this](const VideoMotion &motion) {
        m_storyboard.motion = motion;
        storyboardChanged();
    });
    m_tabs->addWidget(m_motion);
    // The list's open, reuse and delete requests go straight to the view's record methods.
    m_history = new VideoHistoryList(m_services.store, m_project, m_tabs);
    connect(m_history, &VideoHistoryList::openRequested, this, &VideoStudioView::openRecord);
    connect(m_history, &VideoHistoryList::reuseRequested, this, &VideoStudioView::reuseRecord);
    connect(m_history, &VideoHistoryList::deleteRequested, this, &VideoStudioView::deleteRecord);
    m_tabs->addWidget(m_history);
    stack->addWidget(m_tabs, 1);
    return column;
}

// Builds the storyboard page: the brief card on top, then a scroll area holding the scene card
// column, the add-scene button and the call-to-action field.
QWidget *VideoStudioView::buildStoryboardTab()
{
    // Created without a parent; m_tabs->addWidget in buildEditingColumn takes it.
    auto *page = new QWidget;
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);

    auto *card = new VideoBriefCard(page);
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(14, 14, 14, 14);
    rows->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    m_sparkles = videoStudioSymbol(u"sparkles"_s, 14, themeColor(ColorToken::brand), card);
    top->addWidget(m_sparkles);
    top->addWidget(
        videoStudioLabel(u"Storyboard par l'IA"_s, Theme::systemFont(13, QFont::DemiBold), ColorToken::ink, card));
    top->addStretch(1);
    rows->addLayout(top);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    auto *box = new FieldWell(card);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 9, 12, 9);
    m_briefField = new GrowingTextEdit(1, 3, box);
    m_briefField->setPlaceholderText(u"De quoi parle la vidéo ?"_s);
    m_briefField->setAccessibleName(u"De quoi parle la vidéo ?"_s);
    m_briefField->setFont(Theme::font(FontToken::appBody));
    m_briefField->setFrameShape(QFrame::NoFrame);
    m_briefField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the edit fills its background, so the FieldWell behind them shows
    // through.
    m_briefField->viewport()->setAutoFillBackground(false);
    m_briefField->setAutoFillBackground(false);
    boxLayout->addWidget(m_briefField);
    bottom->addWidget(box, 1);
    m_aiButton = new ThemedButton(u"Écrire"_s, ButtonKind::primary, false, card);
    bottom->addWidget(m_aiButton, 0, Qt::AlignVCenter);
    rows->addLayout(bottom);
    stack->addWidget(card);
    // The brief is kept apart from m_storyboard, so an edit only stores it and calls refresh, not
    // storyboardChanged.
    connect(m_briefField, &GrowingTextEdit::textEdited, this, [this](const QString &text) {
        m_brief = text;
        refresh();
    });
    connect(m_aiButton, &QAbstractButton::clicked, this, &VideoStudioView::generateStoryboard);

    m_sceneScroll = new QScrollArea(page);
    m_sceneScroll->setFrameShape(QFrame::NoFrame);
    m_sceneScroll->setWidgetResizable(true);
    m_sceneScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No bars in either direction; with widgetResizable the content widget is sized to the
    // viewport.
    m_sceneScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sceneScroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(m_sceneScroll);
    auto *list = new QVBoxLayout(content);
    // Only the bottom margin is set, leaving 8 px under the last row.
    list->setContentsMargins(0, 0, 0, 8);
    list->setSpacing(10);
    // The cards' faces, not their shadows' room, line up with the rest of the column and stand 10 apart: each card
    // widget reaches past its face by the shadow's margins, which overlap.
    m_cardColumn = new CardColumnLayout(kSceneCardShadow, 10);
    list->addLayout(m_cardColumn);
    m_addScene = new ThemedButton(u"Ajouter une scène"_s, ButtonKind::secondary, true, content);
    m_addScene->setIcon(Symbols::icon(u"plus"_s, themeColor(ColorToken::ink)));
    m_addScene->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    list->addWidget(m_addScene);
    m_cta = new QLineEdit;
    m_cta->setPlaceholderText(u"Essai gratuit sur exemple.fr"_s);
    list->addWidget(new FieldRow(u"Appel à l'action"_s, m_cta, content));
    list->addStretch(1);
    m_sceneScroll->setWidget(content);
    // The content widget fills no background, so the column behind the cards shows through.
    content->setAutoFillBackground(false);
    stack->addWidget(m_sceneScroll, 1);
    connect(m_addScene, &QAbstractButton::clicked, this, &VideoStudioView::addScene);
    // textEdited fires only on user edits, not on setText, so filling the field from code does not
    // call storyboardChanged.
    connect(m_cta, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_storyboard.callToAction = text;
        storyboardChanged();
    });
    return page;
}

// Builds the preview column: a toolbar with the format chips, the shuffle button and an optional
// images switch, then the stage taking the spare height, the scrubber row, the error row and the
// action buttons.
QWidget *VideoStudioView::buildPreviewColumn()
{
    auto *column = new QWidget(this);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(14);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    auto *formats = new QWidget(column);
    // The three format chips share a fixed 330 px, each stretched across its part.
    formats->setFixedWidth(330);
    auto *formatRow = new QHBoxLayout(formats);
    formatRow->setContentsMargins(0, 0, 0, 0);
    formatRow->setSpacing(4);
    const QList<std::pair<VideoFormat, QString>> names{{VideoFormat::vertical, u"Vertical 9:16"_s},
                                                       {VideoFormat::square, u"Carré 1:1"_s},
                                                       {VideoFormat::landscape, u"Paysage 16:9"_s}};
    m_formatChips = videoStudioChoiceChips(names, VideoChipLook{12, 8, 6, 8, true, false}, formats, formatRow,
                                           [this](VideoFormat format) { setFormat(format); });
    toolbar->addWidget(formats);
    toolbar->addStretch(1);
    m_shuffle = new ThemedButton(u"Surprends-moi"_s, ButtonKind::secondary, true, column);
    m_shuffle->setIcon(Symbols::icon(u"dice"_s, themeColor(ColorToken::ink)));
    m_shuffle->setToolTip(u"Nouvelles animations, nouveau fond et nouvelles couleurs"_s);
    connect(m_shuffle, &QAbstractButton::clicked, this, &VideoStudioView::shuffleMotion);
    toolbar->addWidget(m_shuffle);
    // The switch exists only when there are images at build time; otherwise m_imagesSwitch is not
    // set here.
    if (!m_images.isEmpty()) {
        m_imagesSwitch = new QCheckBox(u"Utiliser les visuels"_s, column);
        m_imagesSwitch->setChecked(m_useImages);
        connect(m_imagesSwitch, &QCheckBox::toggled, this, &VideoStudioView::setUseImages);
        toolbar->addWidget(m_imagesSwitch);
    }
    stack->addLayout(toolbar);

    m_stage = new VideoPreviewStage(column);
    // Stretch 1 gives the stage all the height the other rows leave.
    stack->addWidget(m_stage, 1);

    m_scrubberRow = new QWidget(column);
    auto *scrub = new QHBoxLayout(m_scrubberRow);
    scrub->setContentsMargins(0, 0, 0, 0);
    scrub->setSpacing(10);
    scrub->addWidget(videoStudioSymbol(u"timeline.selection"_s, 14, themeColor(ColorToken::inkMuted), m_scrubberRow));
    m_scrubber = new QSlider(Qt::Horizontal, m_scrubberRow);
    m_scrubber->setAccessibleName(u"Instant de l'aperçu"_s);
    scrub->addWidget(m_scrubber, 1);
    m_scrubberLabel = videoStudioLabel(QString(), Theme::font(FontToken::appKicker), ColorToken::inkMuted,
                                       m_scrubberRow);
    m_scrubberLabel->setFixedWidth(110);
    m_scrubberLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scrub->addWidget(m_scrubberLabel);
    stack->addWidget(m_scrubberRow);
    // The slider's integer value is divided by scrubStepsPerSecond: at 10 steps per second, value
    // 25 would ask for 2.5 s.
    connect(m_scrubber, &QSlider::valueChanged, this,
            [this](int value) { setPreviewTime(double(value) / scrubStepsPerSecond); });

    m_errorRow = new QWidget(column);
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(6);
    // One red serves both the warning symbol and the text.
    const QColor red(0xD7, 0x3A, 0x3A);
    errorLine->addWidget(videoStudioSymbol(u"exclamationmark.triangle.fill"_s, 13, red, m_errorRow), 0, Qt::AlignTop);
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setWordWrap(true);
    m_errorText->setFont(Theme::systemFont(12, QFont::Medium));
    QPalette palette = m_errorText->palette();
    palette.setColor(QPalette::WindowText, red);
    m_errorText->setPalette(palette);
    // Mouse selection lets the user copy the error text.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLine->addWidget(m_errorText, 1);
    stack->addWidget(m_errorRow);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_close = new ThemedButton(u"Fermer"_s, ButtonKind::ghost, false, column);
    // autoDefault is off so pressing Return in the dialog does not click this button.
    m_close->setAutoDefault(false);
    actions->addWidget(m_close);
    actions->addStretch(1);
    m_render = new ThemedButton(u"Générer la vidéo"_s, ButtonKind::primary, false, column);
    m_render->setIcon(Symbols::icon(u"film.stack"_s, Theme::instance().onBrand()));
    m_cancel = new ThemedButton(u"Annuler le rendu"_s, ButtonKind::secondary, false, column);
    m_export = new ThemedButton(u"Exporter…"_s, ButtonKind::secondary, false, column);
    m_attach = new ThemedButton(u"Ajouter à la publication"_s, ButtonKind::primary, false, column);
    // Render, cancel, export and attach sit right of the stretch in this order, each with
    // autoDefault off like the close button.
    for (ThemedButton *button : {m_render, m_cancel, m_export, m_attach}) {
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    stack->addLayout(actions);
    // Close rejects the dialog; the four actions call the view's render, cancel, export and attach
    // methods.
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_render, &QAbstractButton::clicked, this, &VideoStudioView::startRender);
    connect(m_cancel, &QAbstractButton::clicked, this, &VideoStudioView::cancelRender);
    connect(m_export, &QAbstractButton::clicked, this, &VideoStudioView::openExportDialog);
    connect(m_attach, &QAbstractButton::clicked, this, &VideoStudioView::attachRender);
    return column;
}

} // namespace vesko
