/*
 * Stores addresses, not values, in the seam record, so a watcher that follows them sees later
 * changes without another publish call.
 */
#include "app/applet_seam.h"

#include "host/applet_state.h"
#include "screens/bookmark_prompt.h"
#include "screens/ui_mode.h"
#include "storage/library_scan.h"
#include "text/page_window.h"

namespace vexo {

extern "C" {
VEXO_STATE AppletSeam vexobookAppletSeam = {kAppletSeamVersion, 0, 0, 0, 0, 0};
}

void publishAppletSeam() {
  vexobookAppletSeam.uiMode = addressOf(uiModeLocation());
  vexobookAppletSeam.promptMode = addressOf(promptModeLocation());
  // Slot 0 stands for them all: a reader steps on from it by kLineSlotSize.
  vexobookAppletSeam.pageLines = addressOf(lineSlot(0));
  vexobookAppletSeam.currentBookIndex = addressOf(&currentBookIndex);
  vexobookAppletSeam.currentBook = addressOf(&currentBook);
}

}  // namespace vexo
