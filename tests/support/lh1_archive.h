// A one-member LHA archive around an LZHUF stream, stored with method -lh1-: lhasa, an
// independent decoder of the same bit stream, extracts it. For the interoperability test and the
// benchmark that times lhasa against our own decoder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/little_endian.h"

namespace vexo::test {

// LHA's CRC-16 (the ARC one): reflected polynomial 0x8005, initial value 0.
inline std::uint16_t crc16Arc(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                           : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

// A level-0 archive whose member `name` is `text`, coded as `stream`: the LZHUF bit stream
// without its 4-byte length, which the header's original size takes over.
inline std::vector<std::uint8_t> lh1Archive(const std::string& name,
                                            std::span<const std::uint8_t> text,
                                            std::span<const std::uint8_t> stream) {
  const std::size_t codedSize = stream.size() - 4;
  std::vector<std::uint8_t> header{0, 0, '-', 'l', 'h', '1', '-'};
  common::appendLe32(header, static_cast<std::uint32_t>(codedSize));
  common::appendLe32(header, static_cast<std::uint32_t>(text.size()));
  common::appendLe32(header, 0x5A210000);  // MS-DOS time and date: 2025-01-01 00:00
  header.push_back(0x20);                  // archive attribute
  header.push_back(0);                     // header level
  header.push_back(static_cast<std::uint8_t>(name.size()));
  header.insert(header.end(), name.begin(), name.end());
  common::appendLe16(header, crc16Arc(text));
  header[0] = static_cast<std::uint8_t>(header.size() - 2);
  std::uint8_t checksum = 0;
  for (std::size_t i = 2; i < header.size(); ++i)
    checksum = static_cast<std::uint8_t>(checksum + header[i]);
  header[1] = checksum;

  std::vector<std::uint8_t> archive = header;
  archive.insert(archive.end(), stream.begin() + 4, stream.end());
  archive.push_back(0);  // end of archive
  return archive;
}

}  // namespace vexo::test
