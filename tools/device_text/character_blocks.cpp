/*
 * Turns counted characters into one phrase by summing the counts per block name and listing the
 * sums from largest to smallest.
 */
#include "tools/device_text/character_blocks.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>

namespace vexo::tools {
namespace {

std::string blockName(char32_t character) {
  const UBlockCode block = ublock_getCode(static_cast<UChar32>(character));
  const char* name = u_getPropertyValueName(UCHAR_BLOCK, block, U_LONG_PROPERTY_NAME);
  std::string text = name ? name : "unassigned characters";
  std::replace(text.begin(), text.end(), '_', ' ');
  // Block names join words with a capital "And", so "Greek And Coptic" becomes "Greek and Coptic";
  // a replaced word no longer matches, which ends the loop.
  for (std::size_t at = text.find(" And "); at != std::string::npos; at = text.find(" And ", at))
    text[at + 1] = 'a';
  return text;
}

}  // namespace

std::string describeBlocks(const std::vector<UnmappedCharacter>& characters) {
  std::map<std::string, std::uint64_t> counts;
  for (const UnmappedCharacter& entry : characters)
    counts[blockName(entry.character)] += entry.count;
  std::vector<std::pair<std::string, std::uint64_t>> blocks(counts.begin(), counts.end());
  // The map hands the blocks over in name order, and the stable sort keeps that order among equal
  // counts.
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string text;
  for (const auto& [name, count] : blocks) {
    if (!text.empty()) text += ", ";
    text += name + " (" + std::to_string(count) + (count == 1 ? " character)" : " characters)");
  }
  return text;
}

}  // namespace vexo::tools
