/*
 * Runtime conversion both ways between CP1251 and UTF-8, one character at a time, using the
 * header's table and decoder.
 */
#include "platform/text_cp1251.h"

namespace plat {

std::string Cp1251ToUtf8(std::string_view text) {
  std::string out;
  // Two bytes per character covers Cyrillic; characters from U+0800 up take three, so the string
  // may still grow.
  out.reserve(text.size() * 2);
  for (const char c : text) {
    const uint32_t cp = Cp1251CodePoint(static_cast<uint8_t>(c));
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      // Byte 0xB9 is U+2116, which becomes E2 84 96.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string Utf8ToCp1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Moves i forward by at least one byte even on malformed input, so the loop ends.
    const int32_t cp = cp1251_detail::DecodeUtf8(text, i);
    const int32_t byte = cp == cp1251_detail::kInvalid ? cp : cp1251_detail::EncodeCodePoint(cp);
    out.push_back(byte == cp1251_detail::kInvalid ? '?' : static_cast<char>(byte));
  }
  return out;
}

}  // namespace plat
