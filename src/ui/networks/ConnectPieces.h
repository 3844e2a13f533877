#pragma once
// The building blocks the connection sheets share: the intro text with its notices, a selectable account row with
// its avatar and check mark, and the confirmation shown once an account is linked; and the removal of an account
// from the screens that list them.
#include "model/SocialPlatform.h"

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <optional>

QT_BEGIN_NAMESPACE
class QLabel;
class QNetworkAccessManager;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class AvatarView;
class PersistentIdentifier;
class StatusBanner;
struct ConnectServices;

// Removes an account from a screen that lists it: nothing while its project is publishing (a publication in flight
// may write a refreshed token back for it) or once it is gone (false); else as NetworkAccounts::unlinkAccount, its
// failures shown in `banner`, which is hidden when there are none (true).
bool unlinkAccountShowingErrors(const ConnectServices &services, const PersistentIdentifier &account,
                                const PersistentIdentifier &project, StatusBanner *banner);

// A plain wrapping label in the given font and colour token; remote names stay plain text.
QLabel *connectLabel(const QString &text, const QFont &font, bool muted, QWidget *parent);

// The French text of a failure caught from a hand-off or a link: an application error's message, else a plain text.
QString connectErrorText(const std::exception_ptr &error);
// One line of an intro's card: a brand-tinted symbol and a wrapping 12-pixel text.
QWidget *connectFactRow(const QString &symbol, const QString &text, QWidget *parent);

// A card row that selects one item: avatar, two lines, check mark. The whole row takes clicks.
class ChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    ChoiceRow(const QString &title, const QString &subtitle, const std::optional<QString> &imageURL,
              const QString &fallbackSymbol, const QColor &fallbackColor, QNetworkAccessManager *network,
              QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_subtitle;
    AvatarView *m_avatar = nullptr;
};

// The confirmation: a check mark, "Compte relié" (or the sheet's own title) and the sentence naming the project.
class LinkedSuccess : public QWidget {
    Q_OBJECT
public:
    LinkedSuccess(const QString &title, const QString &sentence, QWidget *parent = nullptr);
    QVBoxLayout *notices() const { return m_notices; }
    static QString sentenceFor(const QString &projectName);

private:
    QVBoxLayout *m_notices = nullptr;
};

} // namespace vesko
