/*
 * Defines the one reading position that the screen's moves update.
 */
#include "screens/reading_position.h"

#include "host/applet_state.h"

namespace vexo {

VEXO_STATE ReadingPosition readingPosition;

}  // namespace vexo
