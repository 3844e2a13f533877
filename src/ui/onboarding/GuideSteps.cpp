#include "ui/onboarding/GuideSteps.h"

#include "backend/UsageEvents.h"
#include "model/BrandKit.h"
#include "model/Project.h"
#include "model/store/Error.h"
#include "model/store/ModelContext.h"
#include "ui/common/FieldRow.h"
#include "ui/onboarding/OnboardingProgress.h"
#include "ui/onboarding/StepScaffold.h"
#include "ui/projects/NewProjectSheet.h"
#include "ui/theme/AppMark.h"
#include "ui/theme/CardFrame.h"
#include "ui/theme/Pill.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

const QStringList kGuideSwatches{u"5B5CF6"_s, u"D2461B"_s, u"0EA5A4"_s, u"E0A21B"_s,
                                 u"C2417F"_s, u"2E7D4F"_s, u"3B82F6"_s, u"1F1B16"_s};

// A swatch of the colour chooser: a disc, ringed in ink while chosen.
class GuideSwatch : public QPushButton {
public:
    GuideSwatch(const QString &hex, QWidget *parent)
        : QPushButton(parent)
        , hex(hex)
    {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(u"#"_s + hex);
        setFocusPolicy(Qt::TabFocus);
    }
    QString hex;
    bool chosen = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(u"#"_s + hex));
        const qreal r = chosen ? 13 * 1.12 : 13;
        p.drawEllipse(c, r, r);
        if (chosen || hasFocus()) {
            p.setPen(QPen(themeColor(chosen ? ColorToken::ink : ColorToken::brand), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, r + 3, r + 3);
        }
    }
};

} // namespace

QLabel *guideLabel(const QString &text, qreal size, QFont::Weight weight, ColorToken colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::systemFont(size, weight));
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, themeColor(colour));
    label->setPalette(p);
    return label;
}

WelcomeStepView::WelcomeStepView(GuideCallback onStart, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 36, 36, 36);
    layout->setSpacing(24);
    layout->addStretch(1);
    auto *mark = new AppMark(84, this);
    layout->addWidget(mark, 0, Qt::AlignHCenter);
    auto *title = guideLabel(u"Bienvenue dans VeskoDesk"_s, 36, QFont::Bold, ColorToken::ink, this);
    title->setAlignment(Qt::AlignCenter);
    auto *lead = guideLabel(u"Toutes tes marques, tous tes réseaux, un seul endroit. On te guide en cinq étapes, et tu "
                            u"peux en sauter autant que tu veux."_s,
                            15, QFont::Normal, ColorToken::inkMuted, this);
    lead->setAlignment(Qt::AlignCenter);
    lead->setFixedWidth(460);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addWidget(title);
    texts->addWidget(lead, 0, Qt::AlignHCenter);
    layout->addLayout(texts);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addStretch(1);
    for (const QString &text : {u"Multi projets"_s, u"Multi réseaux"_s, u"Tes clés IA"_s})
        pills->addWidget(new Pill(text, themeColor(ColorToken::brand), this));
    pills->addStretch(1);
    layout->addLayout(pills);
    layout->addSpacing(8);
    auto *start = new ThemedButton(u"Commencer"_s, ButtonKind::primary, false, this);
    start->setFocusPolicy(Qt::StrongFocus); // Return starts the guide
    m_start = start;
    connect(start, &QPushButton::clicked, this, [onStart] { onStart(); });
    layout->addWidget(start, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QWidget *makeLaterStep(OnboardingStep step, GuideCallback onSkip, GuideCallback onBack)
{
    QString kicker, title, subtitle;
    switch (step) {
    case OnboardingStep::networks:
        kicker = u"Étape 4 sur 5"_s;
        title = u"Connecte tes réseaux"_s;
        subtitle = u"Relie les Pages et comptes de ton projet. VeskoDesk publiera dessus à l'heure prévue."_s;
        break;
    default:
        kicker = u"Étape 5 sur 5"_s;
        title = u"Planifie ta première publication"_s;
        subtitle = u"Écris une fois, choisis les plateformes, pose une date. VeskoDesk s'occupera de la décliner et "
                   u"de publier."_s;
        break;
    }
    auto *scaffold = new StepScaffold(kicker, title, subtitle);
    scaffold->contentLayout()->addWidget(
        guideLabel(u"Tu pourras faire cette étape plus tard depuis la barre latérale."_s, 13, QFont::Normal,
                   ColorToken::inkMuted, scaffold));
    auto *back = new ThemedButton(u"Retour"_s, ButtonKind::ghost, false, scaffold);
    QObject::connect(back, &QPushButton::clicked, scaffold, [onBack] { onBack(); });
    auto *later = new ThemedButton(u"Plus tard"_s, ButtonKind::secondary, false, scaffold);
    QObject::connect(later, &QPushButton::clicked, scaffold, [onSkip] { onSkip(); });
    scaffold->footerLayout()->addWidget(back);
    scaffold->footerLayout()->addStretch(1);
    scaffold->footerLayout()->addWidget(later);
    return scaffold;
}

ProjectStepView::ProjectStepView(OnboardingServices services, std::function<void(PersistentIdentifier)> created,
                                 GuideCallback onContinue, GuideCallback onBack, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_created(std::move(created))
    , m_onContinue(std::move(onContinue))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new StepScaffold(u"Étape 3 sur 5"_s, u"Crée ton premier projet"_s,
                                      u"Un projet, c'est une marque ou un produit. Décris-le (ou laisse l'IA lire ton "
                                      u"site) : c'est ce qui rendra les publications vraiment pertinentes."_s,
                                      this);
    layout->addWidget(scaffold);

    m_existing = guideLabel(QString(), 12, QFont::Normal, ColorToken::inkMuted, scaffold);
    scaffold->contentLayout()->addWidget(m_existing);

    auto *card = new CardFrame(22, false, scaffold);
    QVBoxLayout *identity = card->contentLayout();
    identity->setSpacing(12);
    auto *names = new QHBoxLayout;
    names->setSpacing(12);
    m_emoji = new QLineEdit(u"✨"_s);
    m_emoji->setAlignment(Qt::AlignCenter);
    auto *emojiRow = new FieldRow(u"Emoji"_s, m_emoji, card);
    emojiRow->setFixedWidth(80);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(u"Petal Court"_s);
    names->addWidget(emojiRow);
    names->addWidget(new FieldRow(u"Nom"_s, m_name, card), 1);
    identity->addLayout(names);
    m_tagline = new QLineEdit;
    m_tagline->setPlaceholderText(u"La gestion de salon, sans friction."_s);
    identity->addWidget(new FieldRow(u"Accroche"_s, m_tagline, card));
    auto *caption = guideLabel(u"COULEUR"_s, 11, QFont::DemiBold, ColorToken::inkMuted, card);
    caption->setFont(Theme::font(FontToken::appKicker));
    identity->addWidget(caption);
    auto *swatches = new QHBoxLayout;
    swatches->setSpacing(10);
    for (const QString &hex : kGuideSwatches) {
        auto *swatch = new GuideSwatch(hex, card);
        connect(swatch, &QPushButton::clicked, this, [this, hex] { setColorHex(hex); });
        swatches->addWidget(swatch);
        m_swatches.append(swatch);
    }
    swatches->addStretch(1);
    identity->addLayout(swatches);
    scaffold->contentLayout()->addWidget(card);

    m_error = guideLabel(QString(), 12, QFont::Normal, ColorToken::ink, scaffold);
    m_error->setObjectName(u"projectError"_s);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    m_error->setPalette(red);
    m_error->hide();
    scaffold->contentLayout()->addWidget(m_error);

    auto *back = new ThemedButton(u"Retour"_s, ButtonKind::ghost, false, scaffold);
    connect(back, &QPushButton::clicked, this, [onBack] { onBack(); });
    m_continue = new ThemedButton(u"Continuer"_s, ButtonKind::secondary, false, scaffold);
    connect(m_continue, &QPushButton::clicked, this, [this] {
        // Goes on with the newest existing project.
        const QList<Project *> projects = m_services.store.fetch<Project>(
            {}, [](const Project &a, const Project &b) { return a.createdAt() < b.createdAt(); });
        if (projects.isEmpty())
            return;
        m_continue->setEnabled(false);
        m_created(projects.last()->persistentModelID());
        m_services.progress.markCompleted(OnboardingStep::project);
        m_onContinue();
    });
    m_create = new ThemedButton(u"Créer le projet"_s, ButtonKind::primary, false, scaffold);
    connect(m_create, &QPushButton::clicked, this, &ProjectStepView::createProject);
    for (QLineEdit *field : {m_name, m_tagline, m_emoji})
        connect(field, &QLineEdit::returnPressed, this, &ProjectStepView::createProject);
    connect(m_name, &QLineEdit::textChanged, this, &ProjectStepView::refresh);
    scaffold->footerLayout()->addWidget(back);
    scaffold->footerLayout()->addStretch(1);
    scaffold->footerLayout()->addWidget(m_continue);
    scaffold->footerLayout()->addWidget(m_create);
    refresh();
}

QString ProjectStepView::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void ProjectStepView::setColorHex(const QString &hex)
{
    m_colorHex = hex;
    refresh();
}

void ProjectStepView::refresh()
{
    const qsizetype existing = m_services.store.fetchCount<Project>();
    m_existing->setText(u"Tu as déjà %1 projet(s). Tu peux en créer un autre ou continuer."_s.arg(existing));
    m_existing->setVisible(existing > 0);
    m_continue->setVisible(existing > 0);
    m_create->setEnabled(!m_name->text().trimmed().isEmpty() && !m_saving);
    for (QPushButton *button : std::as_const(m_swatches)) {
        auto *swatch = static_cast<GuideSwatch *>(button);
        swatch->chosen = swatch->hex == m_colorHex;
        swatch->update();
    }
}

void ProjectStepView::createProject()
{
    // One press makes one project: the button is off from the first press until the save has failed.
    if (!m_create->isEnabled())
        return;
    m_saving = true;
    refresh();
    ModelContext &store = m_services.store;
    NewProjectSheet::Draft draft;
    draft.name = m_name->text();
    draft.tagline = m_tagline->text().trimmed();
    draft.emoji = m_emoji->text();
    draft.colorHex = m_colorHex;
    Project *inserted = nullptr;
    BrandKit *kit = nullptr;
    try {
        inserted = NewProjectSheet::create(store, draft);
        kit = inserted->brandKit();
        store.save();
    } catch (const Error &e) {
        // Nothing half-made stays behind, nothing is marked.
        if (kit)
            store.deleteObject(kit);
        if (inserted)
            store.deleteObject(inserted);
        m_error->setText(u"Le projet n'a pas pu être enregistré : "_s + e.message());
        m_error->show();
        m_saving = false;
        refresh();
        return;
    }
    m_error->hide();
    if (m_services.usage)
        m_services.usage->trackAnalyticsEvent(u"project_created"_s, {{u"source"_s, u"onboarding"_s}});
    m_created(inserted->persistentModelID());
    m_services.progress.markCompleted(OnboardingStep::project);
    m_onContinue();
}

DoneStepView::DoneStepView(OnboardingProgress &progress, GuideCallback onFinish, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 36, 36, 36);
    layout->setSpacing(22);
    layout->addStretch(1);
    auto *badge = new QLabel(this);
    badge->setPixmap(
        Symbols::pixmap(u"checkmark.circle.fill", 72, themeColor(ColorToken::success), devicePixelRatioF()));
    layout->addWidget(badge, 0, Qt::AlignHCenter);
    const bool all = progress.completedCount() == 5;
    m_title = guideLabel(all ? u"Tout est prêt"_s : u"Bien joué"_s, 28, QFont::Bold, ColorToken::ink, this);
    m_title->setAlignment(Qt::AlignCenter);
    auto *subtitle = guideLabel(all ? u"VeskoDesk est configuré. Place au calendrier."_s
                                    : u"Tu pourras terminer les étapes restantes depuis la barre latérale, quand tu "
                                      u"veux."_s,
                                15, QFont::Normal, ColorToken::inkMuted, this);
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    layout->addWidget(subtitle);
    auto *summary = new CardFrame(16, false, this);
    summary->setMaximumWidth(360);
    for (OnboardingStep step : OnboardingSteps::tracked()) {
        const bool done = progress.completed().contains(step);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(guideLabel(OnboardingSteps::title(step), 13, QFont::Medium, ColorToken::ink, summary), 1);
        row->addWidget(guideLabel(done ? u"Fait"_s : u"Plus tard"_s, 12, QFont::Normal,
                                  done ? ColorToken::success : ColorToken::inkMuted, summary));
        summary->contentLayout()->addLayout(row);
    }
    layout->addWidget(summary, 0, Qt::AlignHCenter);
    auto *finish = new ThemedButton(u"Ouvrir VeskoDesk"_s, ButtonKind::primary, false, this);
    finish->setFocusPolicy(Qt::StrongFocus);
    m_finish = finish;
    connect(finish, &QPushButton::clicked, this, [finish, onFinish] {
        finish->setEnabled(false);
        onFinish();
    });
    layout->addWidget(finish, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString DoneStepView::titleText() const
{
    return m_title->text();
}

} // namespace vesko
