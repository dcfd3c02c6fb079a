/*
 * Builds the application object that the firmware drives, and handles its paint, key, tick and
 * destroy events. appEntry restores the reader's state, constructs the view, points it at a
 * private copy of its dispatch table and starts a timer whose ticks invalidate the view. The
 * paint, key and destroy handlers also call the firmware's own, found in a second, unaltered copy
 * in the same heap block. That block and the listener table sit in static state, so the code
 * serves one live application object at a time.
 */
#include "app/reader_app.h"

#include "app/applet_seam.h"
#include "app/routing.h"
#include "app/start_up.h"
#include "host/applet_state.h"
#include "host/services.h"

namespace vexo {
namespace {

struct ListenerTable {
  HostWord listenerOffset;
  HostWord reserved;
  DispatchEntry slots[kListenerSlots];
};
static_assert(sizeof(ListenerTable) == kListenerTableSize);

VEXO_STATE std::uint8_t* handlerBlock;
VEXO_STATE ListenerTable listenerTable;

std::uint8_t* baseTable() { return handlerBlock; }
std::uint8_t* appTable() { return handlerBlock + kTableCopySize; }

// Table copies are host bytes; their words are read and written as little-endian bytes.
std::uint8_t* handlerFieldOf(std::uint8_t* table, int slot) {
  return table + dispatchEntryOffset(slot) + kDispatchHandlerOffset;
}

void setHandler(std::uint8_t* table, int slot, HandlerFunction handler) {
  const HostWord word = codeAddressOf(handler);
  std::uint8_t* field = handlerFieldOf(table, slot);
  // 0x08012345 is stored as 45 23 01 08.
  for (int i = 0; i < 4; ++i) field[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

HostWord handlerOf(std::uint8_t* table, int slot) {
  const std::uint8_t* field = handlerFieldOf(table, slot);
  // The top byte is widened before its shift: as an int, a value from 0x80 up would run into the
  // sign bit.
  return static_cast<HostWord>(field[0] | field[1] << 8 | field[2] << 16) |
         static_cast<HostWord>(field[3]) << 24;
}

HostWord handlerWord(HandlerFunction handler) { return codeAddressOf(handler); }

void installHandlers(HostWord app) {
  handlerBlock = static_cast<std::uint8_t*>(memAlloc(kHandlerBlockSize));
  HostWord* viewTablePointer = pointerTo<HostWord>(app + kViewTableOffset);
  // The view must still point at the firmware's table here. The second copy starts out equal to
  // the first, so slots that are not replaced below keep the firmware's handlers.
  memCopy(baseTable(), pointerAt(*viewTablePointer), kTableCopySize);
  memCopy(appTable(), baseTable(), kTableCopySize);
  setHandler(appTable(), kKeySlot, onKey);
  setHandler(appTable(), kDestroySlot, onDestroy);
  setHandler(appTable(), kPaintSlot, onPaint);
  *viewTablePointer = addressOf(appTable());
}

void fillListenerTable() {
  listenerTable.listenerOffset = kListenerOffset;
  listenerTable.reserved = 0;
  // The way back from the listener word to the start of the object: an offset of 32 would give
  // -32. onTick and onDestroy add kTimerOffset to what they receive, so they need that start.
  const auto delta = static_cast<std::int16_t>(-static_cast<std::int32_t>(kListenerOffset));
  listenerTable.slots[kListenerTickSlot] = DispatchEntry{delta, 0, handlerWord(onTick)};
  listenerTable.slots[kListenerDestroySlot] = DispatchEntry{delta, 0, handlerWord(onDestroy)};
}

// The slot's delta is not applied: the host handler gets the object exactly as we got it.
HostWord callHostHandler(int slot, HostWord a0, HostWord a1, HostWord a2, HostWord a3) {
  return callCode(handlerOf(baseTable(), slot), a0, a1, a2, a3);
}

void releaseHandlerTables() { memFree(handlerBlock); }

}  // namespace

HostWord appEntry(HostWord launchContext) {
  publishAppletSeam();
  // One context for start-up and the view: without one from the firmware, its default.
  const HostWord context =
      launchContext != 0 ? launchContext : defaultLaunchContext(kLaunchContextSize);
  startUp(context);
  const HostWord parent = currentParent();
  const HostWord app = addressOf(memAlloc(kReaderAppSize));
  viewConstruct(app, context, parent);
  installHandlers(app);
  fillListenerTable();
  *pointerTo<HostWord>(app + kListenerOffset) = addressOf(&listenerTable);
  // The listener word is already in place, so the first tick finds its table.
  timerInit(app + kTimerOffset, app + kListenerOffset);
  timerStart(app + kTimerOffset, kTimerPeriod, kTimerRepeat);
  return app;
}

HostWord onPaint(HostWord app, HostWord ctx, HostWord a2, HostWord a3) {
  // The firmware paints first, so that the applet's screen is drawn after it and stays on top.
  callHostHandler(kPaintSlot, app, ctx, a2, a3);
  paintActiveScreen(ctx);
  return 0;
}

HostWord onKey(HostWord app, HostWord event, HostWord a2, HostWord a3) {
  const std::uint8_t* record = pointerTo<const std::uint8_t>(event);
  const auto type = static_cast<std::uint16_t>(record[kKeyEventTypeOffset] |
                                               record[kKeyEventTypeOffset + 1] << 8);
  const auto code = static_cast<std::uint16_t>(record[kKeyEventCodeOffset] |
                                               record[kKeyEventCodeOffset + 1] << 8);
  // The screen acts on the key first; the firmware's handler then gets the same event whatever the
  // screen did, and its result is returned.
  routeKeyToActiveScreen(code, type);
  return callHostHandler(kKeySlot, app, event, a2, a3);
}

HostWord onTick(HostWord app, HostWord, HostWord, HostWord) {
  viewInvalidate(app);
  timerRestart(app + kTimerOffset);
  return 0;
}

HostWord onDestroy(HostWord app, HostWord a1, HostWord a2, HostWord a3) {
  // The timer stops first, so that no tick arrives during the teardown. The block is freed last,
  // because callHostHandler reads the firmware's handler from it.
  timerControl(app + kTimerOffset, kTimerStop);
  callHostHandler(kDestroySlot, app, a1, a2, a3);
  releaseHandlerTables();
  return 0;
}

const std::uint8_t* handlerTableBlock() { return handlerBlock; }
const std::uint8_t* listenerTableBytes() {
  return reinterpret_cast<const std::uint8_t*>(&listenerTable);
}

}  // namespace vexo
