/*
 * Holds a flat list of toasts for views, appending new ones at the end and removing each by id, on
 * request or when its own timer fires.
 */
#include "frame/toast_store.h"

namespace zephrin {

ToastStore::ToastStore(std::chrono::milliseconds lifetime, QObject* parent)
    : QAbstractListModel(parent)
    , m_lifetime(lifetime) {}

int ToastStore::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has zero rows.
    return parent.isValid() ? 0 : int(m_toasts.size());
}

QVariant ToastStore::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Toast& toast = m_toasts.at(index.row());
    switch (role) {
    case IdRole:
        return toast.id;
    case KindRole:
        return toast.kind;
    case MessageRole:
    case Qt::DisplayRole:
        return toast.message;
    default:
        return {};
    }
}

QHash<int, QByteArray> ToastStore::roleNames() const {
    return {{IdRole, "toastId"}, {KindRole, "kind"}, {MessageRole, "message"}};
}

void ToastStore::push(const QString& kind, const QString& message) {
    if (message.isEmpty())
        return;
    const int id = m_nextId++;
    beginInsertRows({}, int(m_toasts.size()), int(m_toasts.size()));
    m_toasts.append({id, kind, message});
    endInsertRows();
    // The timer captures the id because rows shift: when toast 1 goes, toast 2 moves from row 1 to
    // row 0. With `this` as context, the timer does nothing once the store is destroyed.
    QTimer::singleShot(m_lifetime, this, [this, id] { dismiss(id); });
}

// An unknown id is ignored, which lets the timer of a toast already clicked away run out
// harmlessly.
void ToastStore::dismiss(int id) {
    for (int row = 0; row < m_toasts.size(); ++row) {
        if (m_toasts.at(row).id == id) {
            beginRemoveRows({}, row, row);
            m_toasts.removeAt(row);
            endRemoveRows();
            return;
        }
    }
}

} // namespace zephrin
