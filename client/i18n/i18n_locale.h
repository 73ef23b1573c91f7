#pragma once

namespace zephrin {

// The two interface languages.
enum class Locale { En, Tr };

} // namespace zephrin
