#pragma once

#include "core/keyed_list_model.h"
#include "frame/conversation_index.h"

namespace zephrin {

class CommunityStore;
class I18n;
class WorkspaceStore;

struct QuickSwitcherEntry {
    enum class Kind { Server, Channel, Conversation };
    Kind kind = Kind::Server;
    QString id;
    QString name;
    QString iconUrl;     // server
    QString serverId;    // channel
    QString serverName;  // channel
    QString channelType; // channel: "text" or "voice"
    QString detail;      // conversation
};

// Every place the switcher can jump to: each server followed by the channels the user may
// view, in the store's order, then the conversations.
QList<QuickSwitcherEntry> quickSwitcherEntries(const CommunityStore& community,
                                               const QList<ConversationSummary>& conversations,
                                               const I18n& i18n);
// Points of a name against a query (both compared lower-cased): equal 1000, prefix 500, found
// at position p 200 - p; nullopt when the query is not in the name.
std::optional<int> quickSwitcherScore(const QString& name, const QString& query);
// The entries to show for a query: best first (ties keep their order), at most `limit`.
QList<QuickSwitcherEntry> filterQuickSwitcherEntries(const QList<QuickSwitcherEntry>& entries,
                                                     const QString& query, int limit = 30);

// The quick switcher overlay: its open state, query, the rows for the query and the highlight.
// Nothing is kept while it is closed.
class QuickSwitcher : public KeyedListModel {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(
        int highlightedIndex READ highlightedIndex WRITE setHighlightedIndex NOTIFY highlightedIndexChanged)

public:
    struct Dependencies {
        CommunityStore& community;
        WorkspaceStore& workspace;
        const ConversationIndex& conversations;
        const I18n& i18n;
    };

    explicit QuickSwitcher(Dependencies deps, QObject* parent = nullptr);

    bool isOpen() const { return m_open; }
    QString query() const { return m_query; }
    int highlightedIndex() const { return m_highlightedIndex; }
    const QList<QuickSwitcherEntry>& entries() const { return m_shown; }

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void show();
    Q_INVOKABLE void close();
    void setQuery(const QString& query);
    // The pointer moves the highlight to the row under it.
    void setHighlightedIndex(int row);
    // Down is +1, Up is -1; both wrap around.
    Q_INVOKABLE void moveHighlight(int delta);
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void activateHighlighted() { activate(m_highlightedIndex); }

signals:
    void openChanged();
    void queryChanged();
    void highlightedIndexChanged();
    // A server became active through the switcher; its snapshot still has to be loaded.
    void serverChosen(const QString& serverId);
    // After a jump, once the switcher has closed: the views put focus on what was opened.
    void jumped();

private:
    void rebuild();
    void setHighlight(int row);

    Dependencies m_deps;
    bool m_open = false;
    QString m_query;
    int m_highlightedIndex = 0;
    QList<QuickSwitcherEntry> m_shown;
};

} // namespace zephrin
