// Compile-time CP1251 texts for the constant tables of the panels: kPanelCp<"...">.m_chars
// is a pointer to the text's CP1251 bytes (zero-terminated), usable in constexpr tables.
#pragma once

#include "platform/text_cp1251.h"

template <plat::cp1251_detail::Utf8Literal S>
inline constexpr auto kPanelCp = plat::literals::operator""_cp1251<S>();
