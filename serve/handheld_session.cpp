/*
 * Keeps one simulated device behind a mutex and launches it when a screen or key first needs it.
 * The public methods take the mutex; launchIfNeeded and shown expect it to be held already, and
 * locking it again there would deadlock.
 */
#include "serve/handheld_session.h"

#include <stdexcept>
#include <string>

#include "sim/firmware/firmware.h"
#include "sim/front_ends/keypad.h"
#include "sim/front_ends/png.h"
#include "sim/front_ends/terminal_keys.h"
#include "sim/handheld/library_folder_checks.h"
#include "tools/library/library_lock.h"

namespace vexo::serve {

HandheldSession::HandheldSession(std::filesystem::path library) : library_(std::move(library)) {}

HandheldSession::~HandheldSession() { close(); }

void HandheldSession::close() {
  const std::lock_guard lock(mutex_);
  if (device_) device_->destroy();
  device_.reset();
}

void HandheldSession::launchIfNeeded() {
  if (device_ && device_->running()) return;
  // Dropped before the checks, so that when one throws, device_ is null and the next call starts
  // over.
  device_.reset();
  if (const std::optional<std::string> problem = sim::linkedStateStoreIn(library_))
    throw std::runtime_error(*problem);
  if (const std::optional<std::string> problem = sim::notAFileIn(library_))
    throw std::runtime_error(*problem);
  tools::finishInterruptedChanges(library_);
  device_ = std::make_unique<sim::Firmware>(library_);
  device_->launch();
  device_->paint();
}

Screen HandheldSession::shown() const { return sim::imageOf(device_->display()).grey; }

Screen HandheldSession::screen() {
  const std::lock_guard lock(mutex_);
  launchIfNeeded();
  return shown();
}

Screen HandheldSession::press(std::string_view key) {
  // The name is resolved before the lock and the launch, so an unknown key throws without starting
  // the reader.
  sim::TerminalKey pressed{sim::TerminalKey::Kind::Press};
  if (key == "home") {
    pressed.kind = sim::TerminalKey::Kind::ToStart;
  } else if (key == "end") {
    pressed.kind = sim::TerminalKey::Kind::ToEnd;
  } else if (const std::optional<std::uint16_t> code = sim::keyCodeOf(key)) {
    pressed.code = *code;
  } else {
    throw std::invalid_argument("unknown key '" + std::string(key) +
                                "' (keys are 0-9, *, #, next, prev, select, back, home and end)");
  }
  const std::lock_guard lock(mutex_);
  launchIfNeeded();
  sim::pressTerminalKey(*device_, pressed);
  device_->tick();
  if (device_->paintPending()) device_->paint();
  // A key that stops the reader leaves device_ set, so there is still a display to read; the next
  // call launches anew.
  return shown();
}

}  // namespace vexo::serve
