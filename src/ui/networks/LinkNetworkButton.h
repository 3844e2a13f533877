#pragma once
// The capsule "Lier un réseau" of the project page and the settings: a menu, built when it opens, of the accounts
// of other projects that can be reused ("Déjà connectés") and the four connection sheets ("Nouvelle connexion").
// After a reuse it reads "<name> relié" in the success colour for two seconds; the change comes and goes with the
// spring (colour, symbol, text and width blend from one look to the other).
#include "model/store/PersistentIdentifier.h"
#include "ui/networks/ConnectServices.h"

#include <QAbstractButton>
#include <QTimer>

#include <optional>

QT_BEGIN_NAMESPACE
class QMenu;
QT_END_NAMESPACE

namespace vesko {

class LinkNetworkButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal linkedAmount READ linkedAmount WRITE setLinkedAmount)
public:
    LinkNetworkButton(ConnectServices services, PersistentIdentifier project, bool compact, QWidget *parent = nullptr);

    // The menu as it would open now (tests, keyboard); the caller owns it.
    QMenu *buildMenu();
    std::optional<QString> linkedName() const { return m_linkedName; }
    // 0 shows "Lier un réseau", 1 the confirmation; in between while the spring runs.
    qreal linkedAmount() const { return m_linkedAmount; }
    void setLinkedAmount(qreal amount);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void openMenu();
    void reuse(const PersistentIdentifier &account);
    void setLinkedName(std::optional<QString> name);
    int widthFor(const QString &label) const;
    QString confirmationLabel() const;

    ConnectServices m_services;
    PersistentIdentifier m_project;
    bool m_compact;
    std::optional<QString> m_linkedName;
    QString m_shownName; // the name still drawn while the confirmation leaves
    qreal m_linkedAmount = 0;
    QTimer m_confirmation;
};

} // namespace vesko
