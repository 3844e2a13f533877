/*
 * Builds the project profile form, tracks how complete it is and runs an optional website import
 * panel. Text fields and the market combo call refresh on each change, which updates the
 * completeness ring, the status line and the import button, and every field change is reported
 * through edited. The import panel exists only while open: setImportOpen makes it through the
 * owner's factory and deletes it on close, and the panel's callback reaches applyImport, which
 * fills fields, closes the panel and emits edited, then imported. A market code outside the
 * combo's list is held in m_otherMarket.
 */
#include "ui/projects/ProjectProfileEditor.h"

#include "ai/BrandSuggestion.h"
#include "ai/WebsiteSnapshot.h"
#include "assistant/AssistantFormats.h"
#include "model/Graphemes.h"
#include "ui/common/FieldRow.h"
#include "ui/theme/Motion.h"
#include "ui/theme/ProgressRing.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemedButton.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

QPlainTextEdit *multiLine(const QString &text, const QString &placeholder, int minLines, int maxLines)
{
    auto *edit = new QPlainTextEdit(text);
    edit->setPlaceholderText(placeholder);
    edit->setTabChangesFocus(true);
    // Grows with its text from `minLines` to `maxLines`, then scrolls.
    const int line = QFontMetrics(Theme::font(FontToken::appBody)).lineSpacing();
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const auto fit = [edit, line, minLines, maxLines] {
        // QPlainTextEdit's document layout measures height in lines, not pixels, so this is a line
        // count; with minLines 3 and maxLines 6 a 2-line text is given 3 lines and an 8-line text
        // 6, which then scrolls.
        const int lines = qBound(minLines, int(std::ceil(edit->document()->size().height())), maxLines);
        // The extra 10 pixels leave room for the frame and document margins around the lines.
        edit->setFixedHeight(lines * line + 10);
    };
    // Refitting on each document size change makes the field grow or shrink as text is typed or
    // replaced.
    QObject::connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit, fit);
    fit();
    return edit;
}

} // namespace

const QStringList &ProjectProfileEditor::markets()
{
    static const QStringList codes{u"FR"_s, u"BE"_s, u"CH"_s, u"CA"_s, u"LU"_s, u"US"_s, u"GB"_s};
    return codes;
}

QString ProjectProfileEditor::countryLabel(const QString &code)
{
    QString flag;
    for (const QChar c : code.toUpper()) {
        // Shifts an ASCII letter into the Unicode regional indicator range; two such symbols, as
        // for "FR", show as that country's flag.
        const char32_t scalar = char32_t(c.unicode()) + 127397;
        // Non-letters and non-ASCII letters add nothing, so a malformed code gives no flag but
        // still gets its name.
        if (c.isLetter() && c.unicode() < 128)
            flag += QString::fromUcs4(&scalar, 1);
    }
    // Qt names territories in English only; ICU has their names in the user's language.
    return flag + u' ' + AssistantFormats::countryName(code.toUpper(), QLocale().name());
}

QString ProjectProfileEditor::defaultMarket()
{
    const QLocale::Territory territory = QLocale().territory();
    const QString code = QLocale::territoryToCode(territory);
    // Falls back to "FR" both when the locale has no territory and when that territory has no
    // code.
    return territory == QLocale::AnyTerritory || code.isEmpty() ? u"FR"_s : code;
}

double ProjectProfileEditor::completeness(const Values &values)
{
    int met = 0;
    // The summary counts only from 20 graphemes up, so a short phrase does not fill the ring.
    met += graphemeCount(values.summary) >= 20 ? 1 : 0;
    met += values.offering.isEmpty() ? 0 : 1;
    met += values.market.isEmpty() ? 0 : 1;
    if (values.audience)
        met += values.audience->isEmpty() ? 0 : 1;
    // With an audience row the score is out of 4, otherwise out of 3; a 25-grapheme summary, empty
    // offering, market "FR" and audience "x" give 3/4 = 0.75.
    return double(met) / (values.audience ? 4 : 3);
}

ProjectProfileEditor::ProjectProfileEditor(Values values, QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_ring = new ProgressRing(3);
    m_ring->setFixedSize(22, 22);
    header->addWidget(m_ring);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto *title = new QLabel(u"Fiche du projet"_s);
    title->setFont(Theme::systemFont(13, QFont::DemiBold));
    m_status = new QLabel;
    m_status->setFont(Theme::systemFont(11));
    m_status->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(m_status);
    header->addLayout(titles, 1);
    m_importButton = new ThemedButton(u"Remplir depuis mon site"_s, ButtonKind::secondary, true);
    m_importButton->setVisible(false);
    connect(m_importButton, &QPushButton::clicked, this, [this] { setImportOpen(!isImportOpen()); });
    header->addWidget(m_importButton, 0, Qt::AlignTop);
    m_layout->addLayout(header);

    m_summary = multiLine(values.summary,
                          u"Ex. : logiciel de réservation et de gestion pour instituts de beauté et salons "
                          u"d'esthétique. Les clientes réservent en ligne 24h/24, reçoivent des rappels SMS…"_s,
                          3, 6);
    m_layout->addWidget(new FieldRow(u"Ce que fait le projet"_s, m_summary));
    m_offering = multiLine(values.offering,
                           u"Réservation en ligne ; rappels SMS ; paiement à la réservation ; essai gratuit 14 jours"_s,
                           2, 4);
    m_layout->addWidget(new FieldRow(u"Offre et points forts"_s, m_offering));
    if (values.audience) {
        m_audience = multiLine(*values.audience, u"Gérantes d'instituts de beauté indépendants, 25-50 ans"_s, 1, 3);
        m_layout->addWidget(new FieldRow(u"Clients visés"_s, m_audience));
    }

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_market = new QComboBox;
    for (const QString &code : markets())
        m_market->addItem(countryLabel(code), code);
    auto *marketRow = new FieldRow(u"Pays principal"_s, m_market);
    marketRow->setFixedWidth(200);
    row->addWidget(marketRow, 0, Qt::AlignTop);
    m_website = new QLineEdit(values.websiteURL);
    m_website->setPlaceholderText(u"petalcourt.fr"_s);
    row->addWidget(new FieldRow(u"Site web"_s, m_website), 1, Qt::AlignTop);
    m_layout->addLayout(row);

    // A stored market is kept as is; an empty one takes the user's region here, and the flag below
    // records that the form now differs from what the owner gave it.
    setMarket(values.market.isEmpty() ? defaultMarket() : values.market);
    const bool filledMarket = values.market.isEmpty();

    // The audience field may be null when no audience row exists, hence the check inside the loop.
    for (QPlainTextEdit *edit : {m_summary, m_offering, m_audience}) {
        if (edit)
            connect(edit, &QPlainTextEdit::textChanged, this, [this] {
                refresh();
                Q_EMIT edited();
            });
    }
    connect(m_website, &QLineEdit::textEdited, this, &ProjectProfileEditor::edited);
    connect(m_market, &QComboBox::activated, this, [this] {
        // Picking from the list drops any off-list code, so values() returns the combo's choice
        // from then on.
        m_otherMarket.clear();
        refresh();
        Q_EMIT edited();
    });
    connect(&Theme::instance(), &Theme::changed, this, &ProjectProfileEditor::refresh);
    refresh();
    if (filledMarket)
        QMetaObject::invokeMethod(this, &ProjectProfileEditor::edited, Qt::QueuedConnection);
}

void ProjectProfileEditor::setMarket(const QString &code)
{
    const int index = m_market->findData(code);
    // For a code not in the list the combo shows no selection (index -1) and values() returns the
    // kept code instead.
    m_otherMarket = index < 0 ? code : QString();
    m_market->setCurrentIndex(index);
}

ProjectProfileEditor::Values ProjectProfileEditor::values() const
{
    Values v;
    v.summary = m_summary->toPlainText();
    v.offering = m_offering->toPlainText();
    v.market = m_otherMarket.isEmpty() ? m_market->currentData().toString() : m_otherMarket;
    v.websiteURL = m_website->text();
    if (m_audience)
        v.audience = m_audience->toPlainText();
    return v;
}

void ProjectProfileEditor::setImportPanelFactory(ImportPanelFactory factory)
{
    m_importFactory = std::move(factory);
    m_importButton->setVisible(bool(m_importFactory));
    refresh();
}

void ProjectProfileEditor::setImportOpen(bool open)
{
    // Nothing happens when the panel is already in the requested state or when opening is asked
    // with no factory.
    if (open == isImportOpen() || (open && !m_importFactory))
        return;
    // The panel slides down from above its place while it fades in, and leaves the same way.
    const MotionStart away = MotionStart::fromEdge(Qt::TopEdge);
    if (!open) {
        // Closing abandons the analysis: the panel and whatever it runs go; a picture of it leaves. A focus left
        // inside it comes back to the site's address, where the panel was opened from.
        const bool hadFocus = m_importPanel->isAncestorOf(window()->focusWidget());
        leaveWithSpring(m_importPanel, away, Spring::gentle, this);
        // Deleted later rather than at once; the leave animation works from a picture of the
        // panel.
        m_importPanel->deleteLater();
        m_importPanel = nullptr;
        if (hadFocus)
            m_website->setFocus(Qt::OtherFocusReason);
    } else {
        // The callback may fire after this editor is destroyed; the guarded pointer turns that
        // call into nothing.
        QPointer<ProjectProfileEditor> self(this);
        m_importPanel = m_importFactory(m_website->text(), [self](const BrandSuggestion &s, const WebsiteSnapshot &w) {
            if (self)
                self->applyImport(s, w);
        });
        // Position 1 puts the panel just below the header row and above the first field.
        m_layout->insertWidget(1, m_importPanel);
        // When the editor is hidden the panel is only inserted; it shows with its parent, without
        // the entrance animation or the focus move.
        if (isVisible()) {
            m_importPanel->show();
            enterWithSpring(m_importPanel, away, Spring::gentle);
            // However it was opened (a click leaves the focus where it was), typing and Return now go to the
            // panel: Return in the form around it would take the form's own way without importing.
            m_importPanel->setFocus(Qt::OtherFocusReason);
        }
    }
    refresh();
}

void ProjectProfileEditor::applyImport(const BrandSuggestion &suggestion, const WebsiteSnapshot &snapshot)
{
    if (!suggestion.summary.isEmpty())
        m_summary->setPlainText(suggestion.summary);
    if (!suggestion.offering.isEmpty())
        m_offering->setPlainText(suggestion.offering);
    if (m_audience && !suggestion.audience.isEmpty())
        m_audience->setPlainText(suggestion.audience);
    // The site field always takes the analysed address, even when every text suggestion was empty.
    m_website->setText(snapshot.url.toString());
    setImportOpen(false);
    // edited comes before imported so an owner saving on edits has the text fields stored before
    // it handles the import.
    Q_EMIT edited();
    Q_EMIT imported(suggestion, snapshot);
}

QString ProjectProfileEditor::statusText() const
{
    return m_status->text();
}

void ProjectProfileEditor::refresh()
{
    const double done = completeness();
    if (!isVisible())
        m_ring->setShownProgress(done); // nothing to animate from before the form is on screen
    m_ring->setProgress(done);
    // Completeness reaches 1.0 only when every counted criterion is met.
    const bool complete = done >= 1.0;
    const QString text = complete ? u"Complète : l'IA connaît ton projet."_s
                                  : u"Plus elle est précise, plus les idées de l'IA sont pertinentes."_s;
    setTextWithCrossFade(m_status, text, Spring::app);
    QPalette status = m_status->palette();
    status.setColor(QPalette::WindowText, themeColor(complete ? ColorToken::success : ColorToken::inkMuted));
    m_status->setPalette(status);
    const bool open = isImportOpen();
    m_importButton->setText(open ? u"Masquer"_s : u"Remplir depuis mon site"_s);
    m_importButton->setIcon(Symbols::icon(open ? u"chevron.up" : u"sparkles", themeColor(ColorToken::ink)));
}

} // namespace vesko
