// Bad input to the book tool's importers: a file that is not what it claims to be, or that
// goes past a limit. The message names the file and says what to do.
#pragma once

#include <stdexcept>

namespace vexo::tools {

class ImportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vexo::tools
