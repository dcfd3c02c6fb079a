#include "cli/options.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "cli/version.h"

namespace vexo::cli {

OptionParser::OptionParser(const common::CommandReport& report, std::string usage,
                           std::string description)
    : report_(report), usage_(std::move(usage)), description_(std::move(description)) {}

const std::string* OptionParser::value(std::string name, std::string placeholder,
                                       std::string help) {
  // Adding at the end of a deque leaves its existing elements in place, so pointers handed out
  // earlier stay valid. A vector could reallocate and leave them dangling.
  std::string* storage = &valueStorage_.emplace_back();
  options_.push_back(
      {std::move(name), std::move(placeholder), std::move(help), storage, nullptr, nullptr});
  return storage;
}

const std::vector<std::string>* OptionParser::values(std::string name, std::string placeholder,
                                                     std::string help) {
  std::vector<std::string>* storage = &listStorage_.emplace_back();
  options_.push_back(
      {std::move(name), std::move(placeholder), std::move(help), nullptr, storage, nullptr});
  return storage;
}

const bool* OptionParser::flag(std::string name, std::string help) {
  // A deque of bool holds real bool objects whose address can be taken, which vector<bool> does
  // not.
  bool* storage = &flagStorage_.emplace_back(false);
  options_.push_back({std::move(name), "", std::move(help), nullptr, nullptr, storage});
  return storage;
}

const std::vector<std::string>* OptionParser::positionals() { return &positionals_; }

int OptionParser::parse(Arguments arguments) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      printHelp();
      return 0;
    }
    if (!optionsEnded && argument == "--version") {
      printVersion();
      return 0;
    }
    if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      std::string name = argument;
      std::string inlineValue;
      bool hasInlineValue = false;
      if (auto equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        inlineValue = argument.substr(equals + 1);
        hasInlineValue = true;
      }
      Option* option = nullptr;
      for (Option& candidate : options_) {
        if (candidate.name == name) option = &candidate;
      }
      if (!option && unknownOption_) return unknownOption_(name);
      if (!option) return usageError("unknown option '" + name + "'");
      if (option->set) {
        if (hasInlineValue) return usageError("option " + name + " takes no value");
        *option->set = true;
        continue;
      }
      if (!hasInlineValue) {
        if (i + 1 >= arguments.size()) {
          return usageError("option " + name + " needs a value (" + option->placeholder + ")");
        }
        inlineValue = arguments[++i];
      }
      if (option->value) *option->value = inlineValue;
      if (option->values) option->values->push_back(inlineValue);
      continue;
    }
    positionals_.push_back(argument);
  }
  return -1;
}

void OptionParser::printHelp() const {
  std::printf("Usage: %s\n\n%s\n\nOptions:\n", usage_.c_str(), description_.c_str());
  // The rows are collected before printing because the column width depends on the longest of
  // them.
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Option& option : options_) {
    rows.emplace_back(option.name + (option.placeholder.empty() ? "" : " " + option.placeholder),
                      option.help);
  }
  rows.emplace_back("-h, --help", "show this help");
  rows.emplace_back("--version", "show the version");
  rows.emplace_back("--", "end the options (before a path that begins with -)");
  // At least two spaces before each help text, which is how the completion and the man page
  // tell an option's value from its help.
  std::size_t width = 22;
  // The extra 1 here and the space in the format make the two. A left part of 30 characters gives
  // width 31, so its help starts after two spaces.
  for (const auto& row : rows) width = std::max(width, row.first.size() + 1);
  for (const auto& [left, help] : rows) {
    std::printf("  %-*s %s\n", static_cast<int>(width), left.c_str(), help.c_str());
  }
}

}  // namespace vexo::cli
