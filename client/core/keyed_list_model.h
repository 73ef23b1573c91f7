#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariant>

namespace zephrin {

// A list model whose rows are rebuilt from store values and applied as the smallest set of
// removals, moves, insertions and per-row changes, so a view repaints only what changed.
// Row keys must be unique.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Row {
        QString key;
        QList<QVariant> values; // one per role, in the order of the role names
    };

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The row with `key`, or -1.
    Q_INVOKABLE int indexOfKey(const QString& key) const;
    // One value of a row by role name, for views outside a delegate.
    Q_INVOKABLE QVariant get(int row, const QString& roleName) const;

signals:
    void countChanged();

protected:
    explicit KeyedListModel(QList<QByteArray> roleNames, QObject* parent = nullptr);
    void applyRows(QList<Row> rows);

private:
    void removeMissing(const QSet<QString>& keep);
    // Orders the remaining rows as in `rows` with one move per row off the longest run that is
    // already in order; false when so many would move that a reset is better.
    bool moveIntoTargetOrder(const QList<Row>& rows);
    qsizetype rowOf(const QString& key) const;

    QList<QByteArray> m_roleNames;
    QList<Row> m_rows;
};

} // namespace zephrin
