#include "core/keyed_list_model.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace zephrin {

namespace {
// Beyond this many moving rows a reset is cheaper for the views than animating each one.
constexpr int kMaxMoves = 64;
} // namespace

KeyedListModel::KeyedListModel(QList<QByteArray> roleNames, QObject* parent)
    : QAbstractListModel(parent)
    , m_roleNames(std::move(roleNames)) {}

int KeyedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    const int column = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= m_rows.size() || column < 0 || column >= m_roleNames.size())
        return {};
    return m_rows[index.row()].values.value(column);
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roleNames.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roleNames[i]);
    return names;
}

int KeyedListModel::indexOfKey(const QString& key) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key == key)
            return i;
    }
    return -1;
}

QVariant KeyedListModel::get(int row, const QString& roleName) const {
    const int column = int(m_roleNames.indexOf(roleName.toUtf8()));
    if (row < 0 || row >= m_rows.size() || column < 0)
        return {};
    return m_rows[row].values.value(column);
}

void KeyedListModel::removeMissing(const QSet<QString>& keep) {
    for (qsizetype end = m_rows.size(); end > 0;) {
        if (keep.contains(m_rows[end - 1].key)) {
            --end;
            continue;
        }
        qsizetype begin = end - 1;
        while (begin > 0 && !keep.contains(m_rows[begin - 1].key))
            --begin;
        beginRemoveRows({}, int(begin), int(end - 1));
        m_rows.remove(begin, end - begin);
        endRemoveRows();
        end = begin;
    }
}

namespace {
// Which entries of `sequence` form a longest strictly increasing subsequence (patience sorting,
// O(n log n)). Rows on it keep their place; every other row moves once.
QList<bool> onLongestIncreasingRun(const QList<qsizetype>& sequence) {
    QList<qsizetype> tails; // tails[k]: index into sequence ending the best run of length k+1
    QList<qsizetype> previous(sequence.size(), -1);
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), sequence[i],
                             [&](qsizetype tail, qsizetype value) { return sequence[tail] < value; });
        const qsizetype length = at - tails.begin();
        if (length > 0)
            previous[i] = tails[length - 1];
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<bool> stable(sequence.size(), false);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i])
        stable[i] = true;
    return stable;
}
} // namespace

qsizetype KeyedListModel::rowOf(const QString& key) const {
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key == key)
            return i;
    }
    return -1;
}

bool KeyedListModel::moveIntoTargetOrder(const QList<Row>& rows) {
    // The usual case on a rebuild (values changed, nothing moved): no lookups at all.
    if (m_rows.size() == rows.size() &&
        std::equal(m_rows.cbegin(), m_rows.cend(), rows.cbegin(),
                   [](const Row& have, const Row& want) { return have.key == want.key; }))
        return true;
    QHash<QString, qsizetype> target;
    target.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        target.insert(rows[i].key, i);
    QList<qsizetype> sequence;
    QSet<QString> existing;
    sequence.reserve(m_rows.size());
    existing.reserve(m_rows.size());
    for (const Row& row : std::as_const(m_rows)) {
        sequence.append(target.value(row.key));
        existing.insert(row.key);
    }
    const QList<bool> stable = onLongestIncreasingRun(sequence);
    QSet<QString> movers;
    for (qsizetype i = 0; i < stable.size(); ++i) {
        if (!stable[i])
            movers.insert(m_rows[i].key);
    }
    if (movers.size() > kMaxMoves)
        return false;

    // In target order, each mover goes right after the existing row that precedes it there.
    // Rows on the run never move, so every other row moves exactly once.
    QString previous;
    for (const Row& wanted : rows) {
        if (!existing.contains(wanted.key))
            continue; // inserted afterwards
        if (movers.contains(wanted.key)) {
            const qsizetype from = rowOf(wanted.key);
            const qsizetype after = previous.isNull() ? -1 : rowOf(previous);
            if (from != after + 1) {
                const qsizetype to = from > after ? after + 1 : after;
                beginMoveRows({}, int(from), int(from), {}, int(after + 1));
                m_rows.move(from, to);
                endMoveRows();
            }
        }
        previous = wanted.key;
    }
    return true;
}

void KeyedListModel::applyRows(QList<Row> rows) {
    const int before = count();
    QSet<QString> keys;
    keys.reserve(rows.size());
    for (const Row& row : rows)
        keys.insert(row.key);
    removeMissing(keys);

    if (!moveIntoTargetOrder(rows)) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (count() != before)
            emit countChanged();
        return;
    }
    // The rows that stay are in target order now: insert the new ones, update the changed ones.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row& wanted = rows[i];
        if (i < m_rows.size() && m_rows[i].key == wanted.key) {
            if (m_rows[i].values != wanted.values) {
                m_rows[i].values = wanted.values;
                const QModelIndex changed = index(int(i));
                emit dataChanged(changed, changed);
            }
            continue;
        }
        beginInsertRows({}, int(i), int(i));
        m_rows.insert(i, wanted);
        endInsertRows();
    }
    if (count() != before)
        emit countChanged();
}

} // namespace zephrin
