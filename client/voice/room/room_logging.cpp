/*
 * Gives the lcRoom category declared in the header its definition.
 */
#include "voice/room/room_logging.h"

namespace zephrin {

Q_LOGGING_CATEGORY(lcRoom, "zephrin.voice.room")

} // namespace zephrin
