#include "core/keyed_list_model.h"

#include <QSet>

namespace zephrin {

namespace {
// Beyond this many moves a reset is cheaper for the views than animating each one.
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

void KeyedListModel::applyRows(QList<Row> rows) {
    const int before = count();
    QSet<QString> keys;
    keys.reserve(rows.size());
    for (const Row& row : rows)
        keys.insert(row.key);
    removeMissing(keys);

    int moves = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Copied, not moved: a reset below needs `rows` whole.
        const Row& wanted = rows[i];
        if (i < m_rows.size() && m_rows[i].key == wanted.key) {
            if (m_rows[i].values != wanted.values) {
                m_rows[i].values = wanted.values;
                const QModelIndex changed = index(int(i));
                emit dataChanged(changed, changed);
            }
            continue;
        }
        qsizetype from = -1;
        for (qsizetype j = i + 1; j < m_rows.size(); ++j) {
            if (m_rows[j].key == wanted.key) {
                from = j;
                break;
            }
        }
        if (from < 0) {
            beginInsertRows({}, int(i), int(i));
            m_rows.insert(i, wanted);
            endInsertRows();
            continue;
        }
        if (++moves > kMaxMoves) {
            beginResetModel();
            m_rows = std::move(rows);
            endResetModel();
            break;
        }
        beginMoveRows({}, int(from), int(from), {}, int(i));
        m_rows.move(from, i);
        endMoveRows();
        if (m_rows[i].values != wanted.values) {
            m_rows[i].values = wanted.values;
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (count() != before)
        emit countChanged();
}

} // namespace zephrin
