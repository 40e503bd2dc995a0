// Windows-1251, the code page of the game's runtime text (fonts, message files,
// fixed text buffers), and its conversions to and from UTF-8.
//
// Source files hold texts in UTF-8; `"..."_cp1251` turns a literal into CP1251 bytes
// at compile time (a character CP1251 cannot hold, or malformed UTF-8, is a compile
// error). At run time, text leaving the program (message boxes, window titles,
// diagnostics) goes through Cp1251ToUtf8, and host text coming in through Utf8ToCp1251.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

namespace cp1251_detail {

// Code point of each byte 0x80..0xFF. 0x98 has no character; it stands for U+0098 so
// that every byte survives a round trip.
inline constexpr std::array<uint16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr int32_t kInvalid = -1;

// Decodes one UTF-8 sequence at text[i] and advances i past it. A malformed sequence
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short)
// gives kInvalid and advances by the bytes that could belong to it (at least one).
constexpr int32_t DecodeUtf8(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length;
  int32_t cp;
  int32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return kInvalid;
  }
  size_t k = i + 1;
  for (int n = 1; n < length; ++n, ++k) {
    if (k >= text.size() || (byte(k) & 0xC0) != 0x80) {
      i = k;
      return kInvalid;
    }
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  i = k;
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return cp;
}

// The CP1251 byte of a code point, or kInvalid when the code page has none.
constexpr int32_t EncodeCodePoint(int32_t cp) {
  if (cp >= 0 && cp < 0x80) return cp;
  if (cp >= 0x0410 && cp <= 0x044F) return cp - 0x0410 + 0xC0;
  for (size_t k = 0; k < 64; ++k)
    if (kHighHalf[k] == cp) return static_cast<int32_t>(0x80 + k);
  return kInvalid;
}

// Number of CP1251 bytes of a UTF-8 text (one per code point).
consteval size_t CountCodePoints(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    if (DecodeUtf8(text, i) == kInvalid) throw "malformed UTF-8 in a CP1251 literal";
  }
  return count;
}

// A string literal as a template argument.
template <size_t N>
struct Utf8Literal {
  char m_chars[N] = {};
  consteval Utf8Literal(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) m_chars[i] = text[i];
  }
  constexpr std::string_view View() const { return std::string_view(m_chars, N - 1); }
};

}  // namespace cp1251_detail

// The Unicode code point of a CP1251 byte.
constexpr uint32_t Cp1251CodePoint(uint8_t byChar) {
  return byChar < 0x80 ? byChar : cp1251_detail::kHighHalf[byChar - 0x80u];
}

// CP1251 text made at compile time: exactly its bytes plus a terminating zero.
template <size_t N>
struct Cp1251Text {
  char m_chars[N] = {};

  constexpr const char* c_str() const { return m_chars; }
  constexpr size_t size() const { return N - 1; }
  constexpr std::string_view view() const { return std::string_view(m_chars, N - 1); }
  constexpr char operator[](size_t i) const { return m_chars[i]; }
  constexpr operator const char*() const { return m_chars; }
};

namespace literals {

// "Выйти из игры? "_cp1251 -> the CP1251 bytes of the text.
template <cp1251_detail::Utf8Literal S>
consteval auto operator""_cp1251() {
  constexpr size_t kCount = cp1251_detail::CountCodePoints(S.View());
  Cp1251Text<kCount + 1> result;
  const std::string_view text = S.View();
  size_t out = 0;
  for (size_t i = 0; i < text.size();) {
    const int32_t byte = cp1251_detail::EncodeCodePoint(cp1251_detail::DecodeUtf8(text, i));
    if (byte == cp1251_detail::kInvalid) throw "character not in CP1251";
    result.m_chars[out++] = static_cast<char>(byte);
  }
  result.m_chars[out] = '\0';
  return result;
}

}  // namespace literals

// The same text as a constant with static storage, so that a constant table can hold a
// pointer to it: kCp1251<"Выход">.m_chars. Kept as a variable rather than a literal in
// the initialiser, which clang 14 cannot fold there.
template <cp1251_detail::Utf8Literal S>
inline constexpr auto kCp1251 = literals::operator""_cp1251<S>();

// CP1251 bytes to UTF-8. Every byte has a character, so nothing is lost.
std::string Cp1251ToUtf8(std::string_view text);
// UTF-8 to CP1251. A character the code page cannot hold, and each malformed
// UTF-8 sequence, becomes '?'.
std::string Utf8ToCp1251(std::string_view text);

}  // namespace plat
