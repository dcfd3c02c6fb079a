// The options by which the book commands name a book: --number N or --id ID, exactly one.
#pragma once

#include <string>

#include "cli/options.h"
#include "common/command_report.h"
#include "tools/library/book_choice.h"

namespace vexo::cli {

// Takes the values of --number and --id. Returns -1 with the choice filled in; otherwise the exit
// status, the error printed: 2 for wrong usage, 1 for an id that cannot be one.
int chooseBook(const OptionParser& parser, const common::CommandReport& report,
               const std::string& number, const std::string& id, tools::BookChoice& choice);

}  // namespace vexo::cli
