#include "tools/readers/markup/libxml_setup.h"

#include <libxml/parser.h>

#include <mutex>
#include <shared_mutex>

namespace vexo::tools {
namespace {

xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

void setUpLibxml() {
  xmlInitParser();
  xmlSetExternalEntityLoader(refuseExternalEntity);
}

std::shared_mutex libxmlState;
thread_local int libxmlUses = 0;

}  // namespace

void initialiseLibxml() {
  static std::once_flag once;
  std::call_once(once, setUpLibxml);
}

LibxmlInUse::LibxmlInUse() {
  if (libxmlUses++ == 0) libxmlState.lock_shared();
}

LibxmlInUse::~LibxmlInUse() {
  if (--libxmlUses == 0) libxmlState.unlock_shared();
}

LibxmlTeardown::LibxmlTeardown() { libxmlState.lock(); }

LibxmlTeardown::~LibxmlTeardown() {
  setUpLibxml();
  libxmlState.unlock();
}

}  // namespace vexo::tools
