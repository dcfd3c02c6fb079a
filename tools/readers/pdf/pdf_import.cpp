#include "tools/readers/pdf/pdf_import.h"

#include "tools/files/import_error.h"

namespace vexo::tools {

BookReading readPdf(const BookFile& book, const ReaderOptions&, DeviceTextWriter&,
                    const ProgressCallback&) {
  throw ImportError(book.path.string() +
                    " holds a PDF, which is not read yet; convert it to EPUB first");
}

}  // namespace vexo::tools
