/*
 * Implements two list editors plus local painted helpers: an icon button, a filled or dashed
 * rounded box, and a tinted capsule chip. Each editor keeps its own copy of the items and lists of
 * the widgets that show them; in StringListEditor, index i of the row, field and remove lists
 * matches item i. An addition asks BrandKitRules for the new list, appends one widget for its last
 * item, animates it in and emits the whole list. A removal drops the widget from the lists,
 * animates it out, hides it and deletes it later.
 */
#include "ui/designsystem/ListEditors.h"

#include "ui/common/FlowLayout.h"
#include "ui/common/GrowingTextEdit.h"
#include "ui/designsystem/BrandKitRules.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Symbols.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace vesko {

namespace {

// The tint is a callable evaluated at every paint, so a theme-dependent colour such as inkMuted
// follows theme changes; the box is 4 pixels larger than the symbol, which is drawn at (2, 2).
class ListEditorsIconButton : public QAbstractButton {
public:
    ListEditorsIconButton(const QString &symbol, std::function<QColor()> tint, int size, const QString &name)
        : m_symbol(symbol)
        , m_tint(std::move(tint))
        , m_size(size)
    {
        setFixedSize(size + 4, size + 4);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(name);
        setToolTip(name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Drawn at 35 % opacity when disabled, as the add button is while the draft is blank.
        if (!isEnabled())
            painter.setOpacity(0.35);
        painter.drawPixmap(2, 2, Symbols::pixmap(m_symbol, m_size, m_tint(), devicePixelRatioF()));
    }

private:
    QString m_symbol;
    std::function<QColor()> m_tint;
    int m_size;
};

// A rounded box on the canvas, or a dashed outline without fill.
class ListEditorsBox : public QWidget {
public:
    // A negative radius means a capsule: half the box height, used by the chip entry field.
    ListEditorsBox(bool dashed, qreal radius)
        : m_dashed(dashed)
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // For example, a 30-pixel-high widget gives a 29-pixel box and a radius of 14.5.
        const qreal radius = m_radius < 0 ? box.height() / 2 : m_radius;
        if (m_dashed) {
            QPen pen(themeColor(ColorToken::line), 1);
            pen.setDashPattern({4, 3});
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(themeColor(ColorToken::canvas));
        }
        painter.drawRoundedRect(box, radius, radius);
    }

private:
    bool m_dashed;
    qreal m_radius;
};

// A capsule filled with the tint at 10 %.
class ListEditorsChip : public QWidget {
public:
    explicit ListEditorsChip(const QColor &tint)
        : m_tint(tint)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_tint, 0.1));
        // A radius of half the height gives fully rounded ends.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    QColor m_tint;
};

// Only QLineEdit and QPlainTextEdit get a placeholder and lose their frame; any other widget gets
// just the font and transparency.
void styleListEditorsField(QWidget *field, const QString &placeholder, qreal size)
{
    field->setFont(Theme::systemFont(size));
    field->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        line->setFrame(false);
        line->setPlaceholderText(placeholder);
    } else if (auto *text = qobject_cast<QPlainTextEdit *>(field)) {
        text->setPlaceholderText(placeholder);
        text->setFrameShape(QFrame::NoFrame);
        text->viewport()->setAutoFillBackground(false);
        // A zero margin because the surrounding box already pads the field through its layout
        // margins.
        text->document()->setDocumentMargin(0);
    }
}

// Rows come down from above their place and fade in; chips grow from their centre.
const MotionStart kRowAway = MotionStart::fromEdge(Qt::TopEdge);
const MotionStart kChipAway{0, 0, 0.00001};

// A widget just put in a shown editor is shown now (a layout would show it later) and comes in from `start`.
void showEntering(QWidget *widget, MotionStart start)
{
    // A widget whose parent is hidden is left to be shown with that parent.
    if (widget->parentWidget() && widget->parentWidget()->isVisible())
        widget->show();
    enterAsOne(widget, start, Spring::app);
}

} // namespace

// Lays out a tinted header, a column for the item rows and a dashed entry box holding the draft
// field and the add button.
StringListEditor::StringListEditor(const QString &title, const QString &symbol, const QColor &tint,
                                   const QStringList &items, const QString &placeholder, bool multiline,
                                   QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
    , m_items(items)
    , m_multiline(multiline)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->setSpacing(5);
    auto *icon = new QLabel;
    icon->setPixmap(Symbols::pixmap(symbol, 12, tint, devicePixelRatioF()));
    header->addWidget(icon);
    auto *label = new QLabel(title);
    label->setFont(Theme::systemFont(12, QFont::DemiBold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tint);
    label->setPalette(palette);
    header->addWidget(label);
    header->addStretch(1);
    layout->addLayout(header);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(6);
    layout->addLayout(m_rows);

    auto *entryBox = new ListEditorsBox(true, 9);
    auto *entryRow = new QHBoxLayout(entryBox);
    entryRow->setContentsMargins(10, 8, 10, 8);
    entryRow->setSpacing(6);
    // A multi-line draft grows from one line to four; a short one stays on one line.
    m_entry = new GrowingTextEdit(1, multiline ? 4 : 1);
    // Ctrl+Return raises submitted, which is connected to add() below.
    m_entry->setSubmitsOnCtrlReturn(true);
    styleListEditorsField(m_entry, placeholder, 13);
    m_entry->setLineRange(1, multiline ? 4 : 1);
    m_entry->setAccessibleName(placeholder);
    entryRow->addWidget(m_entry, 1);
    // The tint is copied into the callable, so the add button keeps the colour given at
    // construction.
    QColor addTint = tint;
    m_add = new ListEditorsIconButton(
        u"plus.circle.fill"_s, [addTint] { return addTint; }, 16, u"Ajouter"_s);
    entryRow->addWidget(m_add);
    layout->addWidget(entryBox);
    connect(m_entry, &QPlainTextEdit::textChanged, this, &StringListEditor::refreshAdd);
    connect(m_entry, &GrowingTextEdit::submitted, this, &StringListEditor::add);
    connect(m_add, &QAbstractButton::clicked, this, &StringListEditor::add);
    rebuildRows();
    refreshAdd();
}

void StringListEditor::refreshAdd()
{
    // A whitespace-only draft counts as blank, so "  " leaves the button disabled.
    m_add->setEnabled(!m_entry->text().trimmed().isEmpty());
}

void StringListEditor::add()
{
    // A null result means the addition was refused, and the draft is then kept as typed.
    const std::optional<QStringList> added = BrandKitRules::addedItem(m_items, m_entry->text());
    if (!added)
        return;
    m_items = *added;
    m_entry->setTextQuietly(QString());
    // Only one row is appended, never a rebuild, so the other rows keep their text, cursor and
    // selection; the row is built from the last item of the returned list.
    showEntering(appendRow(m_items.constLast()), kRowAway);
    Q_EMIT itemsEdited(m_items);
}

void StringListEditor::setItems(const QStringList &items)
{
    if (items == m_items)
        return;
    // A changed count forces a full rebuild; an equal count updates the rows in place.
    const bool sameCount = items.size() == m_items.size();
    m_items = items;
    if (!sameCount) {
        rebuildRows();
        return;
    }
    // The field list has as many entries as the old items, which has the same count as the new
    // items, so each index is valid.
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        // The row being typed in keeps its text, cursor and selection.
        if (!m_fields.at(i)->hasFocus())
            m_fields.at(i)->setTextQuietly(m_items.at(i));
    }
}

void StringListEditor::rebuildRows()
{
    // Deleting each row also deletes the field and button inside it, so the three lists are
    // cleared together before rows are rebuilt.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    m_fields.clear();
    m_removes.clear();
    for (const QString &item : std::as_const(m_items))
        appendRow(item);
}

// Does not touch m_items; callers keep it in step before or after appending.
QWidget *StringListEditor::appendRow(const QString &text)
{
    auto *row = new ListEditorsBox(false, 9);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(8);
    auto *field = new GrowingTextEdit(m_multiline ? 2 : 1, m_multiline ? 8 : 3);
    styleListEditorsField(field, QString(), 13);
    field->setLineRange(m_multiline ? 2 : 1, m_multiline ? 8 : 3);
    field->setTextQuietly(text);
    // Top alignment keeps the remove button beside the first line of a tall row.
    layout->addWidget(field, 1, Qt::AlignTop);
    auto *remove = new ListEditorsIconButton(
        u"minus.circle"_s, [] { return themeColor(ColorToken::inkMuted); }, 14, u"Retirer"_s);
    layout->addWidget(remove, 0, Qt::AlignTop);
    // A row finds its position when it is used: rows before it may have gone meanwhile.
    connect(field, &GrowingTextEdit::textEdited, this, [this, field](const QString &edited) {
        const qsizetype i = m_fields.indexOf(field);
        // A field no longer in the list, because its row was removed, is ignored.
        if (i < 0 || i >= m_items.size())
            return;
        m_items[i] = edited;
        Q_EMIT itemsEdited(m_items);
    });
    // The row pointer, not its index, is captured, and removeRow() looks up the index at click
    // time.
    connect(remove, &QAbstractButton::clicked, this, [this, row] { removeRow(row); });
    m_rows->addWidget(row);
    m_rowWidgets.append(row);
    m_fields.append(field);
    m_removes.append(remove);
    return row;
}

void StringListEditor::removeRow(QWidget *row)
{
    // A row no longer in the list, such as one clicked twice, is ignored.
    const qsizetype i = m_rowWidgets.indexOf(row);
    if (i < 0 || i >= m_items.size())
        return;
    m_items.removeAt(i);
    m_rowWidgets.removeAt(i);
    m_fields.removeAt(i);
    m_removes.removeAt(i);
    leaveWithSpring(row, kRowAway, Spring::app);
    row->hide();
    // Deleted after the click is delivered: the button being clicked is inside the row.
    row->deleteLater();
    // Emitted after the items and all three widget lists have shrunk together.
    Q_EMIT itemsEdited(m_items);
}

// The title label is optional, and the chips share a flow layout with a dashed capsule entry field
// that always stays its last item.
ChipListEditor::ChipListEditor(const QString &title, const QStringList &items, const QString &placeholder,
                               const QColor &tint, const QString &prefix, QWidget *parent)
    : QWidget(parent)
    , m_items(items)
    , m_tint(tint)
    , m_prefix(prefix)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!title.isEmpty()) {
        auto *label = new QLabel(title);
        label->setFont(Theme::systemFont(12, QFont::DemiBold));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, themeColor(ColorToken::inkMuted));
        label->setPalette(palette);
        layout->addWidget(label);
    }
    auto *area = new QWidget;
    m_flow = new FlowLayout(6, area);
    layout->addWidget(area);
    auto *entryBox = new ListEditorsBox(true, -1);
    auto *entryRow = new QHBoxLayout(entryBox);
    entryRow->setContentsMargins(10, 5, 10, 5);
    m_entry = new QLineEdit;
    styleListEditorsField(m_entry, placeholder, 12);
    m_entry->setFixedWidth(150);
    entryRow->addWidget(m_entry);
    m_flow->addWidget(entryBox);
    // Only Return adds; there is no add button.
    connect(m_entry, &QLineEdit::returnPressed, this, &ChipListEditor::add);
    rebuildChips();
}

QStringList ChipListEditor::chipTexts() const
{
    QStringList out;
    for (const QString &item : m_items)
        out.append(m_prefix + item);
    return out;
}

void ChipListEditor::add()
{
    // An unchanged list means the entry was refused, but unlike StringListEditor the entry is
    // cleared either way.
    const QStringList added = BrandKitRules::addedChip(m_items, m_entry->text(), m_prefix);
    m_entry->clear();
    if (added == m_items)
        return;
    m_items = added;
    showEntering(appendChip(m_items.constLast()), kChipAway);
    Q_EMIT itemsEdited(m_items);
}

void ChipListEditor::setItems(const QStringList &items)
{
    // Any change rebuilds every chip; the entry field is not a chip and survives with its draft.
    if (items == m_items)
        return;
    m_items = items;
    rebuildChips();
}

void ChipListEditor::rebuildChips()
{
    qDeleteAll(m_chips);
    m_chips.clear();
    m_removes.clear();
    for (const QString &item : std::as_const(m_items))
        appendChip(item);
}

QWidget *ChipListEditor::appendChip(const QString &item)
{
    auto *chip = new ListEditorsChip(m_tint);
    // The unprefixed item is stored on the chip so removeChips() can find every chip showing it.
    chip->setProperty("chipItem", item);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(4);
    auto *label = new QLabel(m_prefix + item);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::systemFont(12, QFont::Medium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, m_tint);
    label->setPalette(palette);
    row->addWidget(label);
    const QColor tint = m_tint;
    auto *remove = new ListEditorsIconButton(
        u"xmark"_s, [tint] { return tint; }, 8, u"Retirer"_s);
    row->addWidget(remove);
    // The item text, not a position, is captured, so removal works by value.
    connect(remove, &QAbstractButton::clicked, this, [this, item] { removeChips(item); });
    // The entry field stays last.
    QLayoutItem *entry = m_flow->takeAt(m_flow->count() - 1);
    m_flow->addWidget(chip);
    if (entry)
        m_flow->addItem(entry);
    m_chips.append(chip);
    m_removes.append(remove);
    return chip;
}

void ChipListEditor::removeChips(const QString &item)
{
    // The loop walks backward so removeAt() does not shift chips not yet visited: for chips [a, b,
    // a], removing "a" drops index 2, skips 1, then drops 0.
    m_items = BrandKitRules::removedChip(m_items, item);
    for (qsizetype i = m_chips.size() - 1; i >= 0; --i) {
        QWidget *chip = m_chips.at(i);
        if (chip->property("chipItem").toString() != item)
            continue;
        m_chips.removeAt(i);
        m_removes.removeAt(i);
        leaveWithSpring(chip, kChipAway, Spring::app);
        chip->hide();
        // Deleted after the click is delivered: the button being clicked is inside the chip.
        chip->deleteLater();
    }
    Q_EMIT itemsEdited(m_items);
}

} // namespace vesko
