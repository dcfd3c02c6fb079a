/*
 * Runs libxml2's global initialisation exactly once, even with concurrent callers, and makes its
 * external entity loader return no input for any request.
 */
#include "tools/readers/markup/libxml_setup.h"

#include <libxml/parser.h>

#include <mutex>

namespace vexo::tools {
namespace {

xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

}  // namespace

void initialiseLibxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(refuseExternalEntity);
  });
}

}  // namespace vexo::tools
