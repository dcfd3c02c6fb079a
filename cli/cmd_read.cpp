#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/sample_library.h"
#include "common/command_report.h"
#include "common/library_files.h"
#include "common/path_kinds.h"
#include "sim/arm_cpu.h"
#include "sim/device.h"
#include "sim/png.h"
#include "sim/script.h"
#include "sim/terminal_ui.h"
#include "storage/book_container.h"

namespace vexo::cli {
namespace {

// The handheld opens its files as the firmware would: a FIFO in the library would keep it
// waiting for ever, and a device could give it anything.
std::optional<std::string> notAFileIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files = {folder / common::kStateFileName};
  for (std::int32_t fileId = kFirstContainerFileId; fileId <= kLastContainerFileId; ++fileId)
    files.push_back(folder / common::numberedFileName(fileId));
  for (const std::filesystem::path& file : files) {
    const common::PathDescription kind = common::describePath(file);
    if (kind.kind == common::PathKind::Other) {
      return file.string() + " is " + kind.what +
             ", not a file: the handheld cannot read it; remove or rename it";
    }
  }
  return std::nullopt;
}

}  // namespace

int runRead(Arguments arguments) {
  OptionParser options(
      "vexobook read [--library DIR] [--image FILE] [--keys \"KEYS\"] [--screenshot FILE.png] "
      "[--print-page] [--scale N]",
      "Runs the reader in the simulated handheld. Without --keys, --screenshot or --print-page it\n"
      "opens in this terminal. KEYS are space-separated: 0-9 * # next prev select back relaunch;\n"
      "each is a key press followed by a timer tick. Without --library the bundled sample library\n"
      "is used (a copy in your data folder, so reading it keeps its place).");
  const std::string* library =
      options.value("--library", "DIR", "the library folder (containers and state.rms)");
  const std::string* image = options.value(
      "--image", "FILE", "run this device image (vexobook.bin) on the emulated ARM core");
  const std::string* keys = options.value("--keys", "\"KEYS\"", "run these keys, then stop");
  const std::string* screenshot =
      options.value("--screenshot", "FILE.png", "write the display as PNG at the end");
  const bool* printPage = options.flag("--print-page", "print what the screen shows, as UTF-8");
  const std::string* scaleText =
      options.value("--scale", "N", "pixels per device pixel, 1 to 8 (default 1)");
  if (int status = options.parse(arguments); status >= 0) return status;
  const common::CommandReport report("vexobook read");
  if (!options.positionals()->empty()) {
    return options.usageError("unexpected argument '" + options.positionals()->front() + "'");
  }

  int scale = 1;
  if (!scaleText->empty()) {
    try {
      scale = std::stoi(*scaleText);
    } catch (const std::exception&) {
      scale = 0;
    }
    if (scale < 1 || scale > 8)
      return options.usageError("--scale takes a whole number from 1 to 8");
  }
  const sim::ParsedScript script = sim::parseScript(*keys);
  if (!script.error.empty()) return options.usageError(script.error);

  std::filesystem::path folder;
  if (!library->empty()) {
    folder = *library;
    if (!std::filesystem::is_directory(folder)) {
      return options.usageError(
          "library folder '" + *library +
          "' does not exist (create it, or omit --library for the sample library)");
    }
  } else {
    try {
      folder = prepareSampleLibrary();
    } catch (const std::exception& error) {
      return report.fail(error.what());
    }
  }

  if (const std::optional<std::string> problem = notAFileIn(folder)) return report.fail(*problem);

  std::unique_ptr<sim::AppletCpu> cpu;
  try {
    if (!image->empty()) cpu = std::make_unique<sim::ArmCpu>(*image);
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }
  sim::Device device(folder, std::move(cpu));
  device.launch();
  const bool scripted = !keys->empty() || !screenshot->empty() || *printPage;
  if (!scripted) return sim::runTerminal(device, scale);

  sim::runScript(device, script.steps);
  if (!screenshot->empty()) {
    try {
      sim::writePng(*screenshot, sim::imageOf(device.display(), scale));
    } catch (const std::exception& error) {
      return report.fail(error.what());
    }
  }
  if (*printPage) {
    try {
      std::fputs(sim::describeScreen(device.screenContents()).c_str(), stdout);
    } catch (const std::exception& error) {
      return report.fail(error.what());
    }
  }
  return common::kExitSuccess;
}

}  // namespace vexo::cli
