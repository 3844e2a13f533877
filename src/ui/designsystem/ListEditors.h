#pragma once
// The brand-kit editor's two list controls over a list the caller holds. `StringListEditor`: a titled column of
// editable rows (each keystroke writes its item, untrimmed; 1 to 3 lines high, 2 to 8 for long texts) with a remove
// button, and a dashed entry row whose add button is off while the draft is blank (a long-text draft grows from one
// line to four and is added with Ctrl+Return, a short one with Return). Rows come in from above and chips grow in.
// `ChipListEditor`: wrapping chips (the prefix shown before each) with a remove cross, and a dashed entry field; an
// addition strips the prefix once and skips exact duplicates. Both write the whole new list through itemsEdited() and
// keep only their draft. A refresh from the caller never resets the field being typed in.
#include <QColor>
#include <QStringList>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QAbstractButton;
class QLineEdit;
class QVBoxLayout;
QT_END_NAMESPACE

namespace vesko {

class FlowLayout;
class GrowingTextEdit;

class StringListEditor : public QWidget {
    Q_OBJECT
public:
    StringListEditor(const QString &title, const QString &symbol, const QColor &tint, const QStringList &items,
                     const QString &placeholder, bool multiline, QWidget *parent = nullptr);

    void setItems(const QStringList &items);
    const QStringList &items() const { return m_items; }
    GrowingTextEdit *entry() const { return m_entry; }
    QAbstractButton *addButton() const { return m_add; }
    QList<GrowingTextEdit *> rowFields() const { return m_fields; }
    QList<QAbstractButton *> removeButtons() const { return m_removes; }
    void add();

Q_SIGNALS:
    void itemsEdited(const QStringList &items);

private:
    void rebuildRows();
    QWidget *appendRow(const QString &text);
    void removeRow(QWidget *row);
    void refreshAdd();

    QString m_symbol;
    QColor m_tint;
    QStringList m_items;
    bool m_multiline;
    QVBoxLayout *m_rows;
    QList<QWidget *> m_rowWidgets;
    QList<GrowingTextEdit *> m_fields;
    QList<QAbstractButton *> m_removes;
    GrowingTextEdit *m_entry;
    QAbstractButton *m_add;
};

class ChipListEditor : public QWidget {
    Q_OBJECT
public:
    ChipListEditor(const QString &title, const QStringList &items, const QString &placeholder, const QColor &tint,
                   const QString &prefix, QWidget *parent = nullptr);

    void setItems(const QStringList &items);
    const QStringList &items() const { return m_items; }
    QLineEdit *entry() const { return m_entry; }
    // The chips' texts as shown, prefix included.
    QStringList chipTexts() const;
    QList<QAbstractButton *> removeButtons() const { return m_removes; }
    void add();

Q_SIGNALS:
    void itemsEdited(const QStringList &items);

private:
    void rebuildChips();
    QWidget *appendChip(const QString &item);
    void removeChips(const QString &item);

    QStringList m_items;
    QColor m_tint;
    QString m_prefix;
    FlowLayout *m_flow;
    QList<QWidget *> m_chips;
    QList<QAbstractButton *> m_removes;
    QLineEdit *m_entry;
};

} // namespace vesko
