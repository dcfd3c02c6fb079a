#include "host/services.h"

#include "host/binding.h"
#include "host/service_entries.h"

namespace vexo {
namespace {

HostWord wordOfColour(Colour colour) { return wordOf(static_cast<std::int32_t>(colour)); }

}  // namespace

void memSet(void* dst, std::int32_t value, std::uint32_t count) {
  callCode(resolveEntry(entry::kMemSet), addressOf(dst), wordOf(value), count);
}

void* memAlloc(std::uint32_t size) {
  return pointerAt(callCode(resolveEntry(entry::kMemAlloc), size));
}

void memFree(void* block) { callCode(resolveEntry(entry::kMemFree), addressOf(block)); }

void* memCopy(void* dst, const void* src, std::uint32_t count) {
  return pointerAt(callCode(resolveEntry(entry::kMemCopy), addressOf(dst), addressOf(src), count));
}

HostWord fileOpen(std::int32_t fileId, std::int32_t mode) {
  return callCode(resolveEntry(entry::kFileOpen), wordOf(fileId), wordOf(mode));
}

std::int32_t fileRead(HostWord handle, std::int32_t count, void* buffer) {
  return signedOf(
      callCode(resolveEntry(entry::kFileRead), handle, wordOf(count), addressOf(buffer)));
}

void fileWrite(HostWord handle, std::int32_t count, const void* buffer) {
  callCode(resolveEntry(entry::kFileWrite), handle, wordOf(count), addressOf(buffer));
}

void fileClose(HostWord handle) { callCode(resolveEntry(entry::kFileClose), handle); }

void fileSeek(HostWord handle, std::uint32_t offset, std::int32_t origin) {
  callCode(resolveEntry(entry::kFileSeek), handle, offset, wordOf(origin));
}

std::uint32_t fileSize(std::int32_t fileId) {
  return callCode(resolveEntry(entry::kFileSize), wordOf(fileId));
}

void drawLine(HostWord ctx, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
              Colour colour) {
  callCode(resolveEntry(entry::kDrawLine), ctx, wordOf(x1), wordOf(y1), wordOf(x2), wordOf(y2),
           wordOfColour(colour), 0);
}

void setPixel(HostWord ctx, std::int32_t x, std::int32_t y, Colour colour) {
  callCode(resolveEntry(entry::kSetPixel), ctx, wordOf(x), wordOf(y), wordOfColour(colour));
}

HostWord currentParent() { return callCode(resolveEntry(entry::kCurrentParent)); }

HostWord defaultLaunchContext(std::int32_t size) {
  return callCode(resolveEntry(entry::kDefaultLaunchContext), wordOf(size));
}

void viewConstruct(HostWord object, HostWord launchContext, HostWord parent) {
  callCode(resolveEntry(entry::kViewConstruct), object, launchContext, parent);
}

void viewInvalidate(HostWord object) { callCode(resolveEntry(entry::kViewInvalidate), object); }

void timerInit(HostWord timer, HostWord listener) {
  callCode(resolveEntry(entry::kTimerInit), timer, listener);
}

void timerStart(HostWord timer, std::int32_t period, std::int32_t repeat) {
  callCode(resolveEntry(entry::kTimerStart), timer, wordOf(period), wordOf(repeat));
}

void timerRestart(HostWord timer) { callCode(resolveEntry(entry::kTimerRestart), timer); }

void timerControl(HostWord timer, std::int32_t code) {
  callCode(resolveEntry(entry::kTimerControl), timer, wordOf(code));
}

}  // namespace vexo
