/*
 * Filters key events and consumes those whose key and modifiers match a fixed list, passing the
 * rest on.
 */
#include "input_guard.h"

#include <QKeyEvent>

namespace zephrin {

bool InputGuard::isSwallowed(QKeyCombination combination)
{
    // Qt maps Cmd to ControlModifier on macOS, so Ctrl covers Cmd as well.
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers() & ~Qt::KeypadModifier;
    const Qt::Key key = combination.key();
    // Modifiers must match exactly: Ctrl+R is swallowed, but Ctrl+Shift+R is not.
    const auto is = [&](Qt::KeyboardModifiers wanted, Qt::Key wantedKey) { return mods == wanted && key == wantedKey; };
    return is(Qt::ControlModifier, Qt::Key_R) || is(Qt::NoModifier, Qt::Key_F5)
           || is(Qt::NoModifier, Qt::Key_F12) || is(Qt::ControlModifier | Qt::AltModifier, Qt::Key_I)
           || is(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_I)
           || is(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_J) || is(Qt::ControlModifier, Qt::Key_U);
}

bool InputGuard::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // ShortcutOverride arrives before shortcut handling; accepting it makes Qt deliver the key as
    // an ordinary press, which this filter then consumes too.
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isSwallowed(key->keyCombination())) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zephrin
