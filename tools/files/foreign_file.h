// Files people take for books that the tool does not read, as libmagic tells them
// (file_kind.h), each with what it is in the user's words and the way forward: a DjVu scan holds
// images of pages, a Word 97 document is saved as DOCX or RTF first, a RAR archive is unpacked
// first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/files/file_kind.h"

namespace vexo::tools {

struct ForeignFile {
  std::string label;  // a short name for a list of files passed over: "Word 97"
  std::string what;   // for "FILE is ...": "a Word 97 document (Composite Document File V2)"
  std::string_view nextStep;  // "save it as DOCX or RTF first"
  // What the list of a folder's files passed over says after the label, when more than what
  // libmagic says of it: "holds images of pages, not text".
  std::string_view brief;
};

// nullopt for a kind of file that is not one of them: text, or data of a kind without advice.
std::optional<ForeignFile> foreignFileOf(const FileKind& kind);

// "(Word 97: save it as DOCX or RTF first)", "(PNG image data)": why a file of this kind is passed
// over, for the list of a folder's files that are no books.
std::string whyPassedOver(const FileKind& kind);

}  // namespace vexo::tools
