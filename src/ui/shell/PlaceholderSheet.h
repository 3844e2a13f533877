#pragma once
// A window-modal sheet that shows only its title and a "Fermer" button: the stand-in for sheets whose views come
// later (composer, resumed first-run guide).
#include <QDialog>

namespace vesko {

class PlaceholderSheet : public QDialog {
    Q_OBJECT
public:
    explicit PlaceholderSheet(const QString &title, QWidget *parent = nullptr);
};

} // namespace vesko
