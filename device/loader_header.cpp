#include "device/loader_header.h"

namespace vexo {

// Placed at offset 0 of the image by the linker script.
extern "C" __attribute__((section(".vexobook.header"), used))
const LoaderHeader vexobookLoaderHeader = kLoaderHeader;

}  // namespace vexo
