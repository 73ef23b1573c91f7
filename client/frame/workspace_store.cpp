/*
 * Keeps the active workspace and the social selection, and reports changes to either through one
 * shared signal. The setters funnel into select(), which replaces all three selection fields
 * together.
 */
#include "frame/workspace_store.h"

namespace zephrin {

using namespace Qt::StringLiterals;

void WorkspaceStore::setActiveWorkspace(const QString& workspace) {
    const QString next = workspace == Friends ? Friends : Server;
    if (next == m_activeWorkspace)
        return;
    m_activeWorkspace = next;
    emit changed();
}

void WorkspaceStore::select(QString friendId, QString conversationId, QVariantMap contact) {
    m_selectedFriendId = std::move(friendId);
    m_selectedConversationId = std::move(conversationId);
    m_selectedDirectContact = std::move(contact);
    // Emitted after all three are written, so listeners never see a half-replaced selection.
    emit changed();
}

void WorkspaceStore::setSelectedFriendId(const QString& friendId) {
    select(friendId, {}, {});
}

void WorkspaceStore::setSelectedConversationId(const QString& conversationId) {
    select({}, conversationId, {});
}

void WorkspaceStore::setSelectedDirectContact(const QVariantMap& contact) {
    select({}, {}, contact);
}

void WorkspaceStore::updateSelectedDirectConversationId(const QString& userId,
                                                        const QString& conversationId) {
    // With no contact selected the lookup gives an empty string, which would match an empty
    // userId; the second test rules that out.
    if (m_selectedDirectContact.value(u"userId"_s).toString() != userId || userId.isEmpty())
        return;
    m_selectedDirectContact.insert(u"directConversationId"_s, conversationId);
    // Unlike select(), this keeps the contact, so contact and conversation are both set
    // afterwards.
    m_selectedConversationId = conversationId;
    emit changed();
}

void WorkspaceStore::reset() {
    m_activeWorkspace = Server;
    // select() emits the signal for the workspace change too.
    select({}, {}, {});
}

} // namespace zephrin
