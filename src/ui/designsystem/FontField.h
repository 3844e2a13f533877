#pragma once
// The font family of one typographic role: a caption over a menu button showing the family ("Aucune" when empty)
// and, for a family not installed, an orange warning symbol with its tooltip. The menu offers "Aucune" (optional
// fields only), the two system families, then every installed family. Choosing writes through familyEdited().
#include <QAbstractButton>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLabel;
class QMenu;
QT_END_NAMESPACE

namespace vesko {

class FontField : public QWidget {
    Q_OBJECT
public:
    static const QString notInstalledTip;

    FontField(const QString &role, const QString &family, bool optional, QWidget *parent = nullptr);

    void setFamily(const QString &family);
    const QString &family() const { return m_family; }
    QString shownText() const;
    bool showsWarning() const;
    QAbstractButton *button() const { return m_button; }
    // The menu as it opens now (tests, keyboard).
    QMenu *buildMenu();

Q_SIGNALS:
    void familyEdited(const QString &family);

private:
    void refresh();

    QString m_family;
    bool m_optional;
    QLabel *m_caption;
    QAbstractButton *m_button;
    QLabel *m_name;
    QLabel *m_warning;
};

} // namespace vesko
