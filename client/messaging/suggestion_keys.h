#pragma once

namespace zephrin {

// What a key does to an open suggestion list.
enum class SuggestionKey { Unused, Moved, Apply, Dismiss };

// Up and Down move `active` through `count` entries, from the last to the first and back; Enter
// and Tab apply the active entry; Escape closes the list. Other keys belong to the text.
SuggestionKey handleSuggestionKey(int key, int count, int& active);

} // namespace zephrin
