// libxml2 is set up once for every parser of the book tool: no entity or DTD is ever fetched,
// from the network or from disk, whatever a book asks for.
#pragma once

namespace vexo::tools {

// Safe to call from every parser, as often as it likes.
void initialiseLibxml();

}  // namespace vexo::tools
