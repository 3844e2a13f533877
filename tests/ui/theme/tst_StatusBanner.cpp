// Banners and empty states show remote and user texts as plain text, and their tints follow the light or dark theme.
#include "ui/theme/EmptyStateView.h"
#include "ui/theme/StatusBanner.h"
#include "ui/theme/ThemedButton.h"

#include "support/TestMain.h"
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vesko;

class tst_StatusBanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textsArePlainAndTintsFollowTheTheme()
    {
        // Theme is a shared singleton, so the scheme is set to light before the first tint is
        // captured and set back to light at the end so later tests start from the same scheme.
        Theme::instance().setScheme(ColorScheme::light);
        StatusBanner banner(u"<b>Erreur</b> serveur"_s, u"exclamationmark.triangle.fill"_s, StatusBanner::Tint::red);
        banner.resize(300, 80);
        const QList<QLabel *> labels = banner.findChildren<QLabel *>();
        // The message label is taken as the first child label with non-empty text; labels with
        // empty text are skipped.
        const auto text = std::find_if(labels.begin(), labels.end(), [](QLabel *l) { return !l->text().isEmpty(); });
        QVERIFY(text != labels.end());
        // With plain text, the markup in the message shows literally instead of being rendered,
        // and text() returns it unchanged.
        QCOMPARE((*text)->textFormat(), Qt::PlainText);
        QCOMPARE(banner.text(), u"<b>Erreur</b> serveur"_s);
        const QColor light = banner.tint();
        Theme::instance().setScheme(ColorScheme::dark);
        QVERIFY(banner.tint() != light);
        // A tint given as a token is resolved against the scheme in force, which is dark here.
        banner.setTint(ColorToken::inkMuted);
        QCOMPARE(banner.tint(), Theme::colorIn(ColorToken::inkMuted, ColorScheme::dark));
        Theme::instance().setScheme(ColorScheme::light);
    }

    void anEmptyStateHoldsItsWayOn()
    {
        EmptyStateView empty(u"tray"_s, u"Aucune publication"_s, u""_s);
        auto *button = new ThemedButton(u"Nouvelle publication"_s, ButtonKind::primary);
        empty.setAction(button);
        // setAction reparents the button, so by Qt's parent-child ownership the view deletes it.
        QCOMPARE(button->parent(), &empty);
        QCOMPARE(empty.title(), u"Aucune publication"_s);
    }
};

VESKO_GUI_TEST_MAIN(tst_StatusBanner)
#include "tst_StatusBanner.moc"
