/*
 * Runs dbus-monitor as a child process, collects its text and turns it into Notify calls. The
 * constructor wires the output to m_output, start waits until the monitor is active, and parse
 * reads the whole text afresh for each query. It splits the text into messages, takes the calls
 * and the returned ids from them, and joins the two at the end, because an answer comes later than
 * its call. Output arrives through signals, so callers must let the event loop run between
 * queries.
 */
#include "bus_monitor.h"

#include <QHash>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// "string \"x\"" → x, "uint32 5" → 5, "variant   boolean true" → true. Strings are printed raw,
// so test texts keep to one line.
QString scalar(QString line) {
    line = line.trimmed();
    // The 7 is the length of "variant", whose padding the second trim removes.
    if (line.startsWith("variant"_L1))
        line = line.mid(7).trimmed();
    const qsizetype space = line.indexOf(u' ');
    const QString value = line.mid(space + 1);
    // Cuts one quote from each end, so an empty string, printed as two quotes, gives an empty
    // result.
    return line.startsWith("string "_L1) ? value.mid(1, value.size() - 2) : value;
}

// The lines of one top-level argument: a scalar line, or an array with its items.
QList<QStringList> topLevelArguments(const QStringList& lines) {
    QList<QStringList> arguments;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Three spaces are the indent of a top-level argument. Deeper arrays are indented further
        // and stay among the items.
        if (lines[i] != "   array ["_L1) {
            arguments.append({lines[i]});
            continue;
        }
        QStringList items;
        // Ends on the closing bracket, which the outer loop then steps over. An empty array gives
        // an empty list.
        while (++i < lines.size() && lines[i] != "   ]"_L1)
            items.append(lines[i]);
        arguments.append(items);
    }
    return arguments;
}

std::optional<NotifyCall> parseNotify(const QString& sender, const QString& serial,
                                      const QStringList& lines) {
    const QList<QStringList> arguments = topLevelArguments(lines);
    // Notify has eight arguments. A message whose text has not fully arrived can have fewer and is
    // left out until a later parse.
    if (arguments.size() != 8)
        return std::nullopt;
    NotifyCall call;
    call.sender = sender;
    call.serial = serial;
    call.appName = scalar(arguments[0].value(0));
    call.replacesId = scalar(arguments[1].value(0)).toUInt();
    call.appIcon = scalar(arguments[2].value(0));
    call.summary = scalar(arguments[3].value(0));
    call.body = scalar(arguments[4].value(0));
    for (const QString& item : arguments[5])
        call.actions.append(scalar(item));
    const QStringList& hints = arguments[6];
    for (qsizetype i = 0; i + 2 < hints.size(); ++i) {
        if (hints[i].trimmed() == "dict entry("_L1) {
            call.hints.insert(scalar(hints[i + 1]), scalar(hints[i + 2]));
            // Skips key and value, so the loop goes on at the entry's closing parenthesis.
            i += 2;
        }
    }
    call.expireTimeout = scalar(arguments[7].value(0)).toInt();
    return call;
}

} // namespace

BusMonitor::BusMonitor() {
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                     [this] { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); });
}

BusMonitor::~BusMonitor() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
}

bool BusMonitor::start() {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(u"dbus-monitor"_s,
                    {u"--session"_s,
                     u"type='method_call',interface='org.freedesktop.Notifications',member='Notify'"_s,
                     u"type='method_return',sender='org.freedesktop.Notifications'"_s});
    if (!m_process.waitForStarted(20000))
        return false;
    // It prints the loss of its own name once it has become a monitor.
    return QTest::qWaitFor([this] { return m_output.contains("member=NameLost"_L1); }, 20000);
}

QList<NotifyCall> BusMonitor::parse(const QString& output) {
    // Captures kind, sender, destination, serial and, on replies, the serial of the call being
    // answered.
    static const QRegularExpression header(
        uR"(^(method call|method return|signal|error) .*sender=(\S+) -> destination=(\S+) serial=(\d+)(?: reply_serial=(\d+))?)"_s);
    QList<NotifyCall> calls;
    QHash<QString, uint> answeredIds; // by the caller and its call's serial
    const QStringList lines = output.split(u'\n');
    for (qsizetype i = 0; i < lines.size();) {
        const QRegularExpressionMatch match = header.match(lines[i]);
        // Message headers start in the first column and their arguments are indented, so the
        // indented run is the body.
        qsizetype end = i + 1;
        while (end < lines.size() && lines[end].startsWith(u' '))
            ++end;
        const QStringList body = lines.mid(i + 1, end - i - 1);
        if (match.hasMatch()) {
            const QString kind = match.captured(1);
            if (kind == "method call"_L1 && lines[i].contains("member=Notify"_L1)) {
                if (auto call = parseNotify(match.captured(2), match.captured(4), body))
                    calls.append(*call);
            } else if (kind == "method return"_L1 && body.size() == 1 &&
                       body[0].trimmed().startsWith("uint32 "_L1)) {
                // A reply goes back to the caller, so its destination and reply serial equal the
                // call's sender and serial. Serials are unique only within one connection, hence
                // the pair as key.
                answeredIds.insert(match.captured(3) + u' ' + match.captured(5), scalar(body[0]).toUInt());
            }
        }
        i = end;
    }
    // A call without an answer so far keeps an empty id.
    for (NotifyCall& call : calls) {
        const auto id = answeredIds.constFind(call.sender + u' ' + call.serial);
        if (id != answeredIds.constEnd())
            call.id = *id;
    }
    return calls;
}
