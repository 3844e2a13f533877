#pragma once
// The settings: a 230 px sidebar listing the seven sections ("Réglages") and a scrolling detail with the selected
// section's title and page, at most 680 px wide against the leading edge. A new page starts on "Compte". Choosing
// the selected row again keeps its page as it is; choosing another builds that section's page afresh, so what was
// being typed, a test result or a running refresh of the page left is gone, while what it stored stays.
//
// Each section's page is made by a factory of the sections table (SettingsSectionTable), which tests and later
// sections may replace per section. Shown in the settings window and in the main window's settings destination,
// each page with its own selection. Main thread only.
#include "ui/settings/SettingsSection.h"
#include "ui/settings/SettingsServices.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // Makes a section's page; the page takes ownership of what it returns.
    using SectionFactory = std::function<QWidget *(const SettingsServices &)>;

    static constexpr int sidebarWidth = 230;
    static constexpr int detailMaxWidth = 680;

    explicit SettingsPage(SettingsServices services, QWidget *parent = nullptr);

    SettingsSection section() const { return m_section; }
    // Selects a section as its sidebar row does: the same section changes nothing, another builds its page.
    void select(SettingsSection section);
    // Replaces the factory of one section; the page shown is rebuilt when it is that section's.
    void setSectionFactory(SettingsSection section, SectionFactory factory);

    QWidget *sectionView() const { return m_view; }
    QAbstractButton *sidebarButton(SettingsSection section) const;
    QLabel *titleLabel() const { return m_title; }
    QScrollArea *detail() const { return m_scroll; }
    const SettingsServices &services() const { return m_services; }

Q_SIGNALS:
    void sectionChanged(SettingsSection section);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildDetail();
    void showSection();
    void restyle();

    SettingsServices m_services;
    SettingsSection m_section = SettingsSection::account;
    QHash<SettingsSection, SectionFactory> m_factories;
    QHash<SettingsSection, QAbstractButton *> m_rows;
    QWidget *m_sidebar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QLabel *m_title = nullptr;
    QPointer<QWidget> m_view;
};

} // namespace vesko
