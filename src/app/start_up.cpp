#include "app/start_up.h"

#include "app/reader_app.h"
#include "host/applet_state.h"
#include "host/services.h"

namespace vexo {

void startUp(HostWord launchContext) {
  const HostWord context =
      launchContext != 0 ? launchContext : defaultLaunchContext(kDefaultLaunchContextSize);
  (void)context;
}

}  // namespace vexo
