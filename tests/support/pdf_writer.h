// PDF documents written by hand, as small as one can be: pages of text in the standard Helvetica
// font (not embedded), with an information dictionary and XMP metadata when given.
#pragma once

#include <string>
#include <vector>

namespace vexo::test {

// `pages` are content streams, their font /F1 (Helvetica) on a page of 200 by 200 points;
// `info` is the information dictionary's entries ("/Title (Ice)"), `xmp` the metadata packet.
inline std::string handMadePdf(const std::vector<std::string>& pages, const std::string& info = "",
                               const std::string& xmp = "") {
  const std::size_t font = 3, firstPage = 4;
  const std::size_t metadata = firstPage + 2 * pages.size(), infoObject = metadata + 1;
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i)
    kids += std::to_string(firstPage + 2 * i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R" +
          (xmp.empty() ? std::string() : " /Metadata " + std::to_string(metadata) + " 0 R") + " >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  const auto stream = [](const std::string& dictionary, const std::string& data) {
    return "<< " + dictionary + "/Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  };
  for (std::size_t i = 0; i < pages.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                      std::to_string(firstPage + 2 * i + 1) + " 0 R /Resources << /Font << /F1 " +
                      std::to_string(font) + " 0 R >> >> >>");
    objects.push_back(stream("", pages[i]));
  }
  objects.push_back(stream("/Type /Metadata /Subtype /XML ", xmp));
  objects.push_back("<< " + info + " >>");
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    const std::string number = std::to_string(offset);
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         (info.empty() ? std::string() : " /Info " + std::to_string(infoObject) + " 0 R") +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// A page's content stream: lines of text in Helvetica at `size` points, from the top down, each
// at its left and its height above the page's bottom.
struct PdfTextLine {
  double left, bottom, size;
  std::string text;  // in the font's encoding, without parentheses or backslashes
};

inline std::string pdfContent(const std::vector<PdfTextLine>& lines) {
  std::string content;
  for (const PdfTextLine& line : lines) {
    content += "BT /F1 " + std::to_string(line.size) + " Tf " + std::to_string(line.left) + " " +
               std::to_string(line.bottom) + " Td (" + line.text + ") Tj ET\n";
  }
  return content;
}

}  // namespace vexo::test
