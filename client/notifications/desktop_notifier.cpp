/*
 * Raises desktop notifications through the shell's platform calls and turns clicks on them back
 * into targets. start() has to register the open action before clicks are followed. notify() lets
 * a notification through only in the desktop shell, with the window not in front and permission
 * given, and sends its NotificationTarget along as "extra". The same object returns with the
 * action event, where onShellEvent() parses it, brings the window forward and emits
 * targetClicked(). Host calls that fail are logged or tolerated, not passed on to the caller.
 */
#include "notifications/desktop_notifier.h"

#include "core/logging.h"
#include "core/shell.h"

#include <QJsonArray>

namespace zephrin {

using namespace Qt::StringLiterals;

namespace {
const QString kNotification = u"notification"_s;
const QString kWindow = u"window"_s;
} // namespace

DesktopNotifier::DesktopNotifier(Shell* shell, std::function<bool()> pageInFront,
                                 std::function<bool()> signedIn, QObject* parent)
    : QObject(parent)
    , m_shell(shell)
    , m_pageInFront(std::move(pageInFront))
    , m_signedIn(std::move(signedIn)) {}

void DesktopNotifier::start() {
    if (m_started || !m_shell || !m_shell->isDesktopShell())
        return;
    // Set before the registration is tried: a second start() can neither connect the event twice
    // nor retry a refused registration, after which clicks stay unfollowed.
    m_started = true;
    const QJsonObject openAction{
        {u"id"_s, QString::fromLatin1(kOpenActionId)}, {u"title"_s, u"Aç"_s}, {u"foreground"_s, true}};
    const QJsonObject actionType{{u"id"_s, QString::fromLatin1(kActionTypeId)},
                                 {u"actions"_s, QJsonArray{openAction}}};
    const ShellResult registered = m_shell->invokePlatform(kNotification, u"register_action_types"_s,
                                                           {{u"types"_s, QJsonArray{actionType}}});
    m_actionsRegistered = registered.ok();
    if (!m_actionsRegistered) {
        qCInfo(lcNotifications) << "desktop notification actions are off:" << registered.error();
        return;
    }
    connect(m_shell, &Shell::event, this, &DesktopNotifier::onShellEvent);
}

// Three answers: true, false, or nullopt when the call fails or returns something other than a
// boolean. nullopt equals neither bool, so the callers' == and != decide which way an unreadable
// state falls. m_shell must not be null here.
std::optional<bool> DesktopNotifier::windowState(const QString& query) const {
    const ShellResult state = m_shell->invokePlatform(kWindow, query);
    if (!state.ok() || !state.value().isBool())
        return std::nullopt;
    return state.value().toBool();
}

// The page can only rule the window out; its yes is still checked with the host where there is
// one. With is_focused unreadable, is_visible true and is_minimized false the result is true, and
// notify() stays silent.
bool DesktopNotifier::windowInFront() const {
    if (m_pageInFront && !m_pageInFront())
        return false;
    if (!m_shell || !m_shell->isDesktopShell())
        return true;
    // Read now: the host's focus events may lag behind. A state that cannot be read counts as
    // not reported.
    return windowState(u"is_focused"_s) != false && windowState(u"is_visible"_s) != false &&
           windowState(u"is_minimized"_s) != true;
}

// Asks the host on each call, so a permission granted later takes effect without a new start(). A
// refusal is logged once per run of refusals: refused, refused, granted, refused logs on the first
// and fourth call.
bool DesktopNotifier::permissionGranted() {
    const ShellResult granted = m_shell->invokePlatform(kNotification, u"is_permission_granted"_s);
    bool allowed = granted.ok() && granted.value().toBool();
    if (!allowed) {
        const ShellResult answer = m_shell->invokePlatform(kNotification, u"request_permission"_s);
        allowed = answer.ok() && answer.value().toString() == u"granted"_s;
    }
    if (allowed)
        m_refusalReported = false;
    else if (!std::exchange(m_refusalReported, true))
        qCInfo(lcNotifications) << "desktop notifications are not allowed or no notification service runs; "
                                   "notifications stay in the centre";
    return allowed;
}

void DesktopNotifier::notify(const Notification& notification) {
    // permissionGranted() comes last because it uses m_shell unchecked and may send a permission
    // request, which should happen only when a notification is really due.
    if (!m_shell || !m_shell->isDesktopShell() || windowInFront() || !permissionGranted())
        return;
    QJsonObject arguments{{u"title"_s, desktopNotificationTitle(notification)},
                          {u"body"_s, desktopNotificationBody(notification)},
                          {u"autoCancel"_s, true},
                          {u"extra"_s, NotificationTarget::of(notification).toJson()},
                          // One desktop notification per channel or conversation at a time.
                          {u"group"_s, !notification.channelId.isEmpty() ? notification.channelId
                                                                         : notification.conversationId}};
    // Without a registered action type the notification still goes out, only without naming one.
    if (m_actionsRegistered)
        arguments.insert(u"actionTypeId"_s, QString::fromLatin1(kActionTypeId));
    const ShellResult shown = m_shell->invokePlatform(kNotification, u"notify"_s, arguments);
    if (!shown.ok())
        qCDebug(lcNotifications) << "a desktop notification could not be shown:" << shown.error();
}

void DesktopNotifier::bringWindowForward() {
    if (!m_shell)
        return;
    // Each step on its own: one that fails does not stop the others.
    if (windowState(u"is_minimized"_s) == true)
        m_shell->invokePlatform(kWindow, u"unminimize"_s);
    m_shell->invokePlatform(kWindow, u"show"_s);
    m_shell->invokePlatform(kWindow, u"set_focus"_s);
    m_shell->invokePlatform(kWindow, u"request_user_attention"_s);
}

void DesktopNotifier::onShellEvent(const QString& name, const QJsonValue& payload) {
    if (name != QLatin1StringView(kActionEvent))
        return;
    const std::optional<NotificationTarget> target =
        NotificationTarget::fromJson(payload.toObject().value("extra"_L1));
    // m_signedIn is called unchecked, so the constructor needs a callable one. A click while
    // signed out does not raise the window either.
    if (!target || !m_signedIn())
        return;
    bringWindowForward();
    emit targetClicked(*target);
}

} // namespace zephrin
