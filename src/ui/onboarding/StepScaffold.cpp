#include "ui/onboarding/StepScaffold.h"

#include "ui/theme/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vesko {

StepScaffold::StepScaffold(const QString &kicker, const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(36, 36, 36, 36);
    root->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    auto *kickerLabel = new QLabel(kicker.toUpper(), this);
    QFont kickerFont = Theme::font(FontToken::appKicker);
    kickerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    kickerLabel->setFont(kickerFont);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("stepTitle"));
    m_title->setFont(Theme::font(FontToken::appTitle));
    auto *subtitleLabel = new QLabel(subtitle, this);
    subtitleLabel->setFont(Theme::font(FontToken::appLead));
    subtitleLabel->setWordWrap(true);
    for (QLabel *label : {kickerLabel, m_title, subtitleLabel}) {
        label->setTextFormat(Qt::PlainText);
        header->addWidget(label);
    }
    const auto recolour = [kickerLabel, subtitleLabel, this] {
        QPalette p = kickerLabel->palette();
        p.setColor(QPalette::WindowText, themeColor(ColorToken::brand));
        kickerLabel->setPalette(p);
        p.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
        m_title->setPalette(p);
        p.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        subtitleLabel->setPalette(p);
    };
    recolour();
    connect(&Theme::instance(), &Theme::changed, this, recolour);
    root->addLayout(header);
    root->addSpacing(26);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(2, 2, 2, 2);
    m_content->setSpacing(16);
    m_content->setAlignment(Qt::AlignTop);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    root->addWidget(scroll, 1);
    root->addSpacing(18);

    m_footer = new QHBoxLayout;
    m_footer->setSpacing(10);
    root->addLayout(m_footer);

    // Header, content and footer fade in together, a moment after the frame appears.
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0.0);
    setGraphicsEffect(fade);
    auto *appear = new QPropertyAnimation(fade, "opacity", this);
    appear->setDuration(350);
    appear->setStartValue(0.0);
    appear->setEndValue(1.0);
    appear->setEasingCurve(QEasingCurve::OutCubic);
    connect(appear, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    QTimer::singleShot(80, appear, [appear] { appear->start(); });
}

QString StepScaffold::title() const
{
    return m_title->text();
}

} // namespace vesko
