#pragma once
// The project chooser of the composer and the studio: a capsule with the chosen project's badge and name (or
// "Choisir un projet") that opens a menu of the projects it was given, each with its logo or its emoji. Keeps
// identifiers, never pointers: a project deleted meanwhile reads as no selection. There is no item that clears the
// selection.
#include "model/store/PersistentIdentifier.h"

#include <QAbstractButton>
#include <QList>
#include <optional>

QT_BEGIN_NAMESPACE
class QMenu;
QT_END_NAMESPACE

namespace vesko {

class ModelContext;
class Project;

class ProjectMenuPicker : public QAbstractButton {
    Q_OBJECT
public:
    // `context` must outlive the picker.
    ProjectMenuPicker(ModelContext &context, QList<PersistentIdentifier> projects, QWidget *parent = nullptr);

    Project *selection() const;
    void setSelection(const std::optional<PersistentIdentifier> &project);
    // The menu as it would open now (tests, keyboard).
    QMenu *buildMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void openMenu();

    ModelContext &m_context;
    QList<PersistentIdentifier> m_projects;
    std::optional<PersistentIdentifier> m_selection;
    bool m_hovering = false;
};

} // namespace vesko
