/*
 * Maps key presses to actions on a suggestion list and moves the active index with wrap-around.
 */
#include "messaging/suggestion_keys.h"

#include <Qt>

namespace zephrin {

SuggestionKey handleSuggestionKey(int key, int count, int& active) {
    // An empty list claims no key, which also keeps the modulo below from dividing by zero.
    if (count <= 0)
        return SuggestionKey::Unused;
    switch (key) {
    case Qt::Key_Down:
        active = (active + 1) % count;
        return SuggestionKey::Moved;
    case Qt::Key_Up:
        // Adding the count first avoids a negative remainder: from 0 of 5 entries, Up gives 4.
        active = (active + count - 1) % count;
        return SuggestionKey::Moved;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        return SuggestionKey::Apply;
    case Qt::Key_Escape:
        return SuggestionKey::Dismiss;
    default:
        return SuggestionKey::Unused;
    }
}

} // namespace zephrin
