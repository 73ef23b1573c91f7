#pragma once

#include <QObject>
#include <QStringList>

namespace zephrin {

class CommunityStore;

// The settings tabs in order; `server` only while a server is active.
QStringList settingsTabs(bool serverActive);
// The tab actually shown for a request: unknown asks get the default `audio`, and `server`
// without an active server gets `profile`.
QString resolveSettingsTab(const QString& requested, bool serverActive);

// The settings dialog: whether it is open and which tab it shows. It keeps nothing once closed.
class SettingsDialog : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(QStringList tabs READ tabs NOTIFY tabsChanged)

public:
    static inline const QString DefaultTab = QStringLiteral("audio");

    explicit SettingsDialog(const CommunityStore& community, QObject* parent = nullptr);

    bool isOpen() const { return m_open; }
    QString tab() const { return m_tab; }
    QStringList tabs() const;

    Q_INVOKABLE void show(const QString& tab);
    Q_INVOKABLE void selectTab(const QString& tab);
    Q_INVOKABLE void close();

signals:
    void openChanged();
    void tabChanged();
    void tabsChanged();

private:
    bool serverActive() const;
    void setTab(const QString& tab);

    const CommunityStore& m_community;
    bool m_open = false;
    QString m_tab;
};

} // namespace zephrin
