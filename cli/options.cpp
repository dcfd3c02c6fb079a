#include "cli/options.h"

#include <cstdio>

#include "cli/version.h"

namespace vexo::cli {

OptionParser::OptionParser(const common::CommandReport& report, std::string usage,
                           std::string description)
    : report_(report), usage_(std::move(usage)), description_(std::move(description)) {}

const std::string* OptionParser::value(std::string name, std::string placeholder,
                                       std::string help) {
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
  std::printf("usage: %s\n\n%s\n\noptions:\n", usage_.c_str(), description_.c_str());
  for (const Option& option : options_) {
    std::string left = option.name + (option.placeholder.empty() ? "" : " " + option.placeholder);
    std::printf("  %-22s %s\n", left.c_str(), option.help.c_str());
  }
  std::printf("  %-22s %s\n", "-h, --help", "show this help");
  std::printf("  %-22s %s\n", "--version", "show the version");
  std::printf("  %-22s %s\n", "--", "end the options (before a path that begins with -)");
}

}  // namespace vexo::cli
