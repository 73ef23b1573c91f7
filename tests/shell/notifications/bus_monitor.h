#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// One `Notify` call as dbus-monitor saw it on the bus, with the id the service answered.
struct NotifyCall {
    QString sender;
    QString serial;
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QMap<QString, QString> hints; // values as printed: strings unquoted, booleans "true"/"false"
    int expireTimeout = 0;
    std::optional<uint> id;
};

// dbus-monitor as the independent witness of what our side puts on the bus: the `Notify` calls
// to the notification service and the ids it answers.
class BusMonitor {
public:
    BusMonitor();
    ~BusMonitor();

    // True once the monitor listens.
    bool start();

    // Every call seen so far, oldest first.
    QList<NotifyCall> calls() const { return parse(m_output); }
    // The calls after the first `from`.
    QList<NotifyCall> callsSince(qsizetype from) const { return calls().mid(from); }

    static QList<NotifyCall> parse(const QString& output);

private:
    QProcess m_process;
    QString m_output;
};
