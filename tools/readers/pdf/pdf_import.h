// PDF documents as device text.
#pragma once

#include "tools/readers/book_reader.h"

namespace vexo::tools {

// The reader of a PDF document (tools/readers/book_reader.h).
BookReading readPdf(const BookFile& book, const ReaderOptions& options, DeviceTextWriter& writer,
                    const ProgressCallback& progress);

}  // namespace vexo::tools
