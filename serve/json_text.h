// JSON text for the page's requests: strings quoted, objects built a field after another.
#pragma once

#include <string>
#include <string_view>

namespace vexo::serve {

// `text` as a JSON string, quotes included. Bytes that are not UTF-8 become U+FFFD, so that a
// message quoting a file's bytes still makes valid JSON.
std::string jsonString(std::string_view text);

}  // namespace vexo::serve
