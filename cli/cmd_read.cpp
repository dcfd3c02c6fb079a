/*
 * Runs the reader in the simulated handheld on a library folder, either live in the terminal or
 * through a list of keys whose outcome is reported at the end. Control passes through fixed
 * stages: options are checked, the folder is chosen and examined, interrupted changes in it are
 * finished, the outputs and the processor are set up, and only then is the device launched. Both
 * public entry points share one routine and differ only in how an unknown option is answered. A
 * failure in an early stage returns before the reader has run.
 */
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "cli/png_output.h"
#include "cli/sample_library.h"
#include "common/command_report.h"
#include "sim/cpus/arm_cpu.h"
#include "sim/firmware/firmware.h"
#include "sim/front_ends/script.h"
#include "sim/front_ends/terminal_ui.h"
#include "sim/handheld/library_folder_checks.h"
#include "tools/files/command_output.h"
#include "tools/library/book_choice.h"
#include "tools/library/library_books.h"
#include "tools/library/library_lock.h"

namespace vexo::cli {
namespace {

// An option it does not know is the command's error, or, run as vexobook without a command,
// vexobook's.
int runReadAs(Arguments arguments, bool byDefault) {
  const common::CommandReport report("vexobook read");
  OptionParser options(
      report,
      "vexobook read [--library DIR] [--image FILE.bin] [--keys \"KEYS\"] [--screenshot FILE.png] "
      "[--print-page] [--scale N] [--cells half|quadrant|braille] [--stats]",
      "Runs the reader in the simulated handheld. Without --keys, --screenshot, --print-page or\n"
      "--stats it opens in this terminal. KEYS are space-separated: 0-9 * # next prev select back\n"
      "relaunch; each is a key press followed by a timer tick. Without --library the bundled\n"
      "sample library is used (a copy in your data folder, so reading it keeps its place).\n"
      "--stats prints on stderr, for each key, the ARM instructions and firmware calls of the key\n"
      "and of the paint after it (\"key 5: 1234 instructions, 56 firmware calls; paint: ...\");\n"
      "it needs --image.\n"
      "In the terminal the display is drawn in the largest cells that fit: half blocks from\n"
      "96x47, quadrant blocks from 48x47, braille patterns from 48x24 (--cells chooses).\n"
      "\n"
      "Keys in the terminal (the handheld's): on the library screen / on the reading screen\n"
      "  Down Right PageDown Space, Up Left PageUp (NEXT, PREV)\n"
      "                  next, previous book / page down, page up\n"
      "  Enter (SELECT)  open the book\n"
      "  Backspace Esc (BACK)\n"
      "                  back to the library, from the reading screen\n"
      "  1 4, 2 5, 3 6 (the digits)\n"
      "                  on the reading screen: line up/down, page up/down, start/end\n"
      "  Home End        first, last book / start, end (as 3, 6)\n"
      "  * # (* #)       #: restore a bookmark / *: save a bookmark, #: restore one\n"
      "  q               quit");
  const std::string* library =
      options.value("--library", "DIR", "the library folder (containers and state.rms)");
  const std::string* image = options.value(
      "--image", "FILE.bin", "run this device image (vexobook.bin) on the emulated ARM core");
  const std::string* keys = options.value("--keys", "\"KEYS\"", "run these keys, then stop");
  const std::string* screenshot = options.value(
      "--screenshot", "FILE.png", "write the display as PNG at the end (- for standard output)");
  const bool* printPage = options.flag("--print-page", "print what the screen shows, as UTF-8");
  const std::string* scaleText =
      options.value("--scale", "N", "pixels per device pixel, 1 to 8 (default 1)");
  const std::string* cellsText = options.value(
      "--cells", "half|quadrant|braille",
      "draw the display in the terminal with these cells only (default: the largest that fit)");
  const bool* stats = options.flag(
      "--stats", "print what each key and its paint cost the emulated core (with --image)");
  // Has to be set before parse(), which is where an unknown option is met.
  if (byDefault) options.onUnknownOption(unknownCommandOrOption);
  if (int status = options.parse(arguments); status >= 0) return status;
  if (!options.positionals()->empty()) {
    return options.usageError("unexpected argument '" + options.positionals()->front() + "'");
  }

  const std::optional<std::int32_t> scale =
      scaleText->empty() ? std::optional<std::int32_t>(1) : tools::positiveNumberOf(*scaleText);
  if (!scale || *scale > 8) {
    return options.usageError("--scale takes a whole number from 1 to 8, not '" + *scaleText + "'");
  }
  // No value here can mean two things, that --cells was not given or that its name is unknown; the
  // check below tells them apart by the text, and only the second is an error.
  const std::optional<sim::CellKind> cells =
      cellsText->empty() ? std::nullopt : sim::cellKindNamed(*cellsText);
  if (!cellsText->empty() && !cells) {
    return options.usageError("--cells takes half, quadrant or braille, not '" + *cellsText + "'");
  }
  // The keys are parsed before a folder is prepared or a device started, so a mistyped key stops
  // the run with nothing done.
  const sim::ParsedScript script = sim::parseScript(*keys);
  if (!script.error.empty()) return options.usageError(script.error);
  // The counting run further down dereferences arm, which is set only when an image is given; this
  // check is what keeps that pointer from being null there.
  if (*stats && image->empty()) {
    return options.usageError(
        "--stats counts the instructions of the emulated ARM core: give --image FILE too");
  }

  if (const std::optional<std::string> refusal = pngRefusedFor(*screenshot))
    return report.fail(*refusal);

  std::filesystem::path folder;
  if (!library->empty()) {
    folder = *library;
    // A folder named by the user has to exist already; only the sample library is prepared on
    // demand.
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

  // Both checks on the folder come before finishInterruptedChanges(), so a folder they refuse does
  // not get that far.
  if (const std::optional<std::string> problem = sim::linkedStateStoreIn(folder))
    return report.fail(*problem);
  if (const std::optional<std::string> problem = sim::notAFileIn(folder))
    return report.fail(*problem);
  try {
    // Done before the device is given the folder, so that the reader starts on a library with no
    // change left half made.
    tools::finishInterruptedChanges(folder);
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }

  // Opened before the reader runs, so that an output it may not write stops the run before the
  // reader saves anything.
  std::optional<tools::CommandOutput> screenshotOutput;
  // Stays null without --image, and the device is then built with no processor of its own given to
  // it.
  std::unique_ptr<sim::AppletCpu> cpu;
  // A second, non-owning pointer to the processor. Ownership goes on through cpu into the device,
  // so arm may be used only while the device exists.
  sim::ArmCpu* arm = nullptr;
  try {
    if (!screenshot->empty()) screenshotOutput.emplace(*screenshot, folder);
    if (!image->empty()) {
      auto armCpu = std::make_unique<sim::ArmCpu>(*image);
      // Taken before the move, after which armCpu is empty.
      arm = armCpu.get();
      cpu = std::move(armCpu);
    }
  } catch (const std::exception& error) {
    return report.fail(error.what());
  }
  sim::Firmware device(folder, std::move(cpu));
  device.launch();
  // One of these four options is enough to keep the terminal display from opening: --print-page
  // alone, for example, launches the reader, prints its screen and ends.
  const bool scripted = !keys->empty() || !screenshot->empty() || *printPage || *stats;
  // The terminal session's result becomes the exit status, and nothing below runs for it.
  if (!scripted) return sim::runTerminal(device, {*scale, cells});

  if (*stats) {
    const std::vector<sim::StepCost> costs = sim::runScriptCounting(device, *arm, script.steps);
    // Entry i of the costs belongs to token i of the script, so the two lists have to stay in step
    // for each line to name the right key.
    for (std::size_t i = 0; i < costs.size(); ++i) {
      // Written to stderr, so the figures stay out of a page or an image sent to standard output.
      // The casts make the counts match %llu whatever their own integer type is.
      std::fprintf(stderr,
                   "key %s: %llu instructions, %llu firmware calls; "
                   "paint: %llu instructions, %llu firmware calls\n",
                   script.tokens[i].c_str(),
                   static_cast<unsigned long long>(costs[i].keyInstructions),
                   static_cast<unsigned long long>(costs[i].keyFirmwareCalls),
                   static_cast<unsigned long long>(costs[i].paintInstructions),
                   static_cast<unsigned long long>(costs[i].paintFirmwareCalls));
    }
  } else {
    sim::runScript(device, script.steps);
  }
  if (!screenshot->empty()) {
    try {
      // The output was opened under the same condition, a --screenshot that is not empty, so it
      // holds a value here. The picture is taken after the last key has been run.
      writePngOutput(*screenshotOutput, sim::imageOf(device.display(), *scale));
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

}  // namespace

int runRead(Arguments arguments) { return runReadAs(arguments, false); }

// Used when vexobook is run without a command: a mistyped command then arrives here as an unknown
// word, and the answer lists the commands there are.
int runReadByDefault(Arguments arguments) { return runReadAs(arguments, true); }

}  // namespace vexo::cli
