/*
 * Builds a resizable-from-420 × 200 dialog that shows its title both as the window title and as a
 * headline label, with a bottom-right "Fermer" button; the stretch keeps the button at the bottom.
 */
#include "ui/shell/PlaceholderSheet.h"

#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vesko {

PlaceholderSheet::PlaceholderSheet(const QString &title, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setMinimumSize(420, 200);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *label = new QLabel(title);
    label->setFont(Theme::font(FontToken::appHeadline));
    layout->addWidget(label);
    layout->addStretch();
    auto *close = new ThemedButton(u"Fermer"_s, ButtonKind::secondary, true);
    // Closing through reject means an exec() call on this sheet returns QDialog::Rejected.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close, 0, Qt::AlignRight);
}

} // namespace vesko
