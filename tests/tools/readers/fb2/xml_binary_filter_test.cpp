/*
 * Runs small FB2 documents through XmlBinaryFilter and compares the result byte for byte. The text
 * inside binary elements must vanish while their tags and the rest stay. One filter takes a
 * document's pieces in order, so what it knows of an open tag has to survive from call to call.
 */
#include "tools/readers/fb2/xml_binary_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo::tools {
namespace {

// The document through the filter in pieces of `piece` bytes.
std::string filtered(const std::string& document, std::size_t piece) {
  XmlBinaryFilter filter;
  std::string out;
  for (std::size_t at = 0; at < document.size(); at += piece) {
    std::vector<std::uint8_t> bytes(
        document.begin() + static_cast<std::ptrdiff_t>(at),
        document.begin() + static_cast<std::ptrdiff_t>(std::min(at + piece, document.size())));
    // The filter works in place and returns how many bytes it kept at the front; what lies behind
    // them is leftover and must not be appended.
    const std::size_t kept = filter.filter(bytes);
    out.append(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
  }
  return out;
}

struct FilterCase {
  const char* name;
  std::string document;
  std::string expected;
};

// The UTF-16 strings need their length of 6 spelled out, since a plain literal would end at its
// first NUL.
const FilterCase kCases[] = {
    {"BinaryTextDropped", "<a><p>x</p><binary id=\"c\">QUJD</binary><p>y</p></a>",
     "<a><p>x</p><binary id=\"c\"></binary><p>y</p></a>"},
    {"WithANamespacePrefix", "<f:binary>QUJD</f:binary>", "<f:binary></f:binary>"},
    {"WithoutAttributes", "<binary>QUJD</binary>", "<binary></binary>"},
    {"QuotedGreaterThan", "<binary note='a>b'>QUJD</binary>", "<binary note='a>b'></binary>"},
    {"SelfClosingKeepsWhatFollows", "<binary id=\"c\"/><p>text</p>",
     "<binary id=\"c\"/><p>text</p>"},
    {"OtherElementsKeepTheirText", "<binaryish>keep</binaryish><p>keep</p>",
     "<binaryish>keep</binaryish><p>keep</p>"},
    {"CommentsAndEndTags", "<!-- <binary> --><p>a</p>", "<!-- <binary> --><p>a</p>"},
    {"Utf16PassesUnchanged", std::string("\xFF\xFE<\0b\0", 6), std::string("\xFF\xFE<\0b\0", 6)},
};

class XmlBinaryFilterCases : public ::testing::TestWithParam<FilterCase> {};

TEST_P(XmlBinaryFilterCases, DropsTheTextOfBinariesInPiecesOfAnySize) {
  // Pieces of 1 byte split each tag and name, 3 shifts the cuts, and 4096 takes a whole document
  // at once.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    EXPECT_EQ(filtered(GetParam().document, piece), GetParam().expected) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Fb2, XmlBinaryFilterCases, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace vexo::tools
