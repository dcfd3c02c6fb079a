// libxml2 is set up once for every parser of the book tool: no entity or DTD is ever fetched,
// from the network or from disk, whatever a book asks for.
#pragma once

namespace vexo::tools {

// Safe to call from every parser, as often as it likes.
void initialiseLibxml();

// libmobi tears libxml2's global state down as it parses a book (xmlCleanupParser), which
// would pull it from under a parse on another thread. A use of libxml2 holds this for as long as
// its parser, reader or document lives; uses nested on one thread share the outer one's hold.
class LibxmlInUse {
 public:
  LibxmlInUse();
  ~LibxmlInUse();
  LibxmlInUse(const LibxmlInUse&) = delete;
  LibxmlInUse& operator=(const LibxmlInUse&) = delete;
};

// Held alone around a call of libmobi that tears libxml2 down, which it sets up again after.
class LibxmlTeardown {
 public:
  LibxmlTeardown();
  ~LibxmlTeardown();
  LibxmlTeardown(const LibxmlTeardown&) = delete;
  LibxmlTeardown& operator=(const LibxmlTeardown&) = delete;
};

}  // namespace vexo::tools
