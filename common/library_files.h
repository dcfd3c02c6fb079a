// The names of a library folder's files on the desktop: each numbered file of the handheld is
// its id in four lowercase hex digits with ".vbd" (the book containers 1209.vbd to 121d.vbd), and
// the application data file is state.rms.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vexo::common {

inline constexpr std::string_view kContainerExtension = ".vbd";
inline constexpr std::string_view kStateFileName = "state.rms";

// "1209.vbd" for 0x1209. The id must not be negative.
std::string numberedFileName(std::int32_t fileId);

// A file of a library and the id the handheld knows it by.
struct NumberedFile {
  std::int32_t fileId;
  std::filesystem::path path;
};

}  // namespace vexo::common
