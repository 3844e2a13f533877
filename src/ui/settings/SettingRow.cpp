/*
 * Builds one row of a settings card: a text column (plain-text title, plus a detail label only
 * when `detail` is not empty) that takes all spare width, then the control reparented into the row
 * and pinned right, centred on the row's height. Colours come from restyle, run once here and
 * again on every Theme::changed, so a scheme switch recolours the row without rebuilding it.
 */
#include "ui/settings/SettingRow.h"

#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesko {

SettingRow::SettingRow(const QString &title, const QString &detail, QWidget *control, QWidget *parent)
    : QWidget(parent)
    , m_control(control)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 12, 0, 12);
    row->setSpacing(16);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Theme::systemFont(13, QFont::DemiBold));
    m_title->setWordWrap(true); // in a narrow window the title wraps rather than push the control out
    texts->addWidget(m_title);
    if (!detail.isEmpty()) {
        m_detail = new QLabel(detail, this);
        m_detail->setTextFormat(Qt::PlainText);
        m_detail->setWordWrap(true);
        m_detail->setFont(Theme::systemFont(12));
        texts->addWidget(m_detail);
    }
    row->addLayout(texts, 1);
    // With the spacing of 16 set above, 12 - 16 is negative, so this adds no extra room; only a
    // layout spacing under 12 would get topped up here.
    row->addSpacing(12 - row->spacing() > 0 ? 12 - row->spacing() : 0);
    // A null control is allowed and gives a row of text alone.
    if (m_control) {
        m_control->setParent(this);
        row->addWidget(m_control, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
    connect(&Theme::instance(), &Theme::changed, this, &SettingRow::restyle);
    restyle();
}

QString SettingRow::title() const
{
    return m_title->text();
}

QString SettingRow::detail() const
{
    // No detail was given, so no label exists and an empty string comes back.
    return m_detail ? m_detail->text() : QString();
}

void SettingRow::restyle()
{
    // The palette is copied and only WindowText is changed, so the label's other roles stay as
    // they were.
    QPalette ink = m_title->palette();
    ink.setColor(QPalette::WindowText, themeColor(ColorToken::ink));
    m_title->setPalette(ink);
    if (m_detail) {
        QPalette muted = m_detail->palette();
        muted.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        m_detail->setPalette(muted);
    }
}

} // namespace vesko
