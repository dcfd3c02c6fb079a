// The image's entry point, placed right after the loader header: the firmware calls it once per
// launch with the launch context and takes the application object it returns.
#include "app/reader_app.h"

namespace vexo {

extern "C" __attribute__((section(".vexobook.entry"))) HostWord vexobookEntry(
    HostWord launchContext) {
  return appEntry(launchContext);
}

}  // namespace vexo
