/*
 * Turns shader assembly text into bytecode through the loaded MojoShader library. The Shader*
 * helpers fill in constant descriptions; AssembleShaderProgram has CSymbolStore turn them into
 * MojoShader symbols, assembles the text with them, copies the output and has
 * PatchPs30InputDeclarations correct a ps_3_0 program's input declarations from a second reading
 * of the same text. The symbols only borrow the constants' names, so the constants and the store
 * must outlive the assemble call.
 */
#include "tools/shader_assembler.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/shader/mojoshader_library.h"

namespace tools {

namespace {

std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Takes a word index, not a byte index. A word not wholly inside the buffer reads as 0.
uint32_t Token(const std::vector<uint8_t>& bytes, size_t i) {
  uint32_t v = 0;
  if ((i + 1) * 4 <= bytes.size()) std::memcpy(&v, bytes.data() + i * 4, 4);
  return v;
}

// Input register number -> declaration token (usage and index) named by the source's
// "dcl_<usage><index> v<n>" lines.
std::map<uint32_t, uint32_t> InputDeclarations(const std::string& source) {
  static const std::map<std::string, uint32_t> kUsage = {
      {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3},     {"psize", 4},
      {"texcoord", 5}, {"tangent", 6},     {"binormal", 7},     {"tessfactor", 8}, {"positiont", 9},
      {"color", 10},   {"fog", 11},        {"depth", 12},       {"sample", 13},
  };
  std::map<uint32_t, uint32_t> out;
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(Lower(line));
    std::string op;
    std::string reg;
    // Only "dcl_" lines whose register is v and a digit count, so "dcl_2d s0" and plain
    // instructions are skipped.
    if (!(words >> op >> reg) || op.rfind("dcl_", 0) != 0 || reg.size() < 2 || reg[0] != 'v' ||
        !std::isdigit(static_cast<unsigned char>(reg[1]))) {
      continue;
    }
    std::string usage = op.substr(4);
    // The trailing digits are the usage index, and none means 0: "texcoord1" splits into
    // "texcoord" and 1.
    size_t digits = usage.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(usage[digits - 1]))) --digits;
    uint32_t index = 0;
    if (digits < usage.size()) {
      index = static_cast<uint32_t>(std::stoul(usage.substr(digits)));
      usage.resize(digits);
    }
    const auto it = kUsage.find(usage);
    if (it == kUsage.end()) continue;
    // Bit 31 marks a parameter token, the usage sits in the low bits and the index from bit 16 up:
    // "dcl_texcoord1 v2" gives out[2] = 0x80010005. stoul stops at the first non-digit, so a write
    // mask as in "v2.xy" is ignored.
    out[static_cast<uint32_t>(std::stoul(reg.substr(1)))] = 0x80000000u | it->second | (index << 16);
  }
  return out;
}

// The packaged assembler writes usage 0 into every input declaration of a ps_3_0
// program; the usage and index the source names are written back here.
void PatchPs30InputDeclarations(std::vector<uint8_t>* pBytes, const std::string& source) {
  std::istringstream words(Lower(source));
  std::string first;
  words >> first;
  if (first != "ps_3_0") return;
  const std::map<uint32_t, uint32_t> decls = InputDeclarations(source);
  const size_t n = pBytes->size() / 4;
  // Word 0 is the version token. From there i must land on the first word of each instruction, or
  // operands would be taken for opcodes.
  for (size_t i = 1; i < n;) {
    const uint32_t t = Token(*pBytes, i);
    if (t == 0x0000FFFFu) break;
    // A comment token (0xFFFE), such as the one holding the constant table, has its length in bits
    // 16-30, other instructions in bits 24-27. The length leaves out the token itself, hence the
    // step of 1 + len.
    const size_t len = (t & 0xFFFF) == 0xFFFE ? ((t >> 16) & 0x7FFF) : ((t >> 24) & 0x0F);
    // A dcl (0x1F) has its usage token at i + 1 and its destination register at i + 2.
    if ((t & 0xFFFF) == 0x1F && len == 2 && i + 2 < n) {
      const uint32_t dest = Token(*pBytes, i + 2);
      // The register type is split: bits 28-30 give its low three bits, bits 11-12 its upper two.
      // Type 1 is an input register, so sampler declarations stay as they are.
      const uint32_t regType = ((dest >> 28) & 0x7) | ((dest >> 8) & 0x18);
      const auto it = decls.find(dest & 0x7FF);
      if (regType == 1 && it != decls.end()) std::memcpy(pBytes->data() + (i + 1) * 4, &it->second, 4);
    }
    i += 1 + len;
  }
}


// MojoShader symbols with the storage their struct members point into.
class CSymbolStore {
 public:
  std::vector<MOJOSHADER_symbol> Build(const std::vector<SShaderConstant>& aConstants) {
    std::vector<MOJOSHADER_symbol> out;
    for (const SShaderConstant& c : aConstants) {
      MOJOSHADER_symbol s{};
      s.name = c.name.c_str();
      s.register_set = static_cast<MOJOSHADER_symbolRegisterSet>(c.dwRegisterSet);
      s.register_index = c.dwRegisterIndex;
      s.register_count = c.dwRegisterCount;
      s.info = TypeInfo(c);
      out.push_back(s);
    }
    return out;
  }

 private:
  // Calls itself for struct members, so each nested struct gets its own array in m_members;
  // without members the pointer stays null.
  MOJOSHADER_symbolTypeInfo TypeInfo(const SShaderConstant& c) {
    MOJOSHADER_symbolTypeInfo t{};
    t.parameter_class = static_cast<MOJOSHADER_symbolClass>(c.dwClass);
    t.parameter_type = static_cast<MOJOSHADER_symbolType>(c.dwType);
    t.rows = c.dwRows;
    t.columns = c.dwColumns;
    t.elements = c.dwElements;
    t.member_count = static_cast<unsigned>(c.members.size());
    if (!c.members.empty()) {
      std::vector<MOJOSHADER_symbolStructMember>& members = m_members.emplace_back();
      // Sized once before filling, since growing it later could move the array that t.members
      // points at.
      members.resize(c.members.size());
      for (size_t i = 0; i < c.members.size(); ++i) {
        members[i].name = c.members[i].name.c_str();
        members[i].info = TypeInfo(c.members[i]);
      }
      t.members = members.data();
    }
    return t;
  }

  // A deque keeps earlier member arrays in place while later ones are added.
  std::deque<std::vector<MOJOSHADER_symbolStructMember>> m_members;
};

}  // namespace

SShaderConstant ShaderFloat4(const std::string& name, uint32_t dwRegister, uint32_t dwElements) {
  SShaderConstant c;
  c.name = name;
  c.dwRegisterIndex = dwRegister;
  c.dwRegisterCount = dwElements;
  c.dwElements = dwElements;
  return c;
}

SShaderConstant ShaderMatrix4x4(const std::string& name, uint32_t dwRegister, uint32_t dwElements) {
  SShaderConstant c;
  c.name = name;
  c.dwRegisterIndex = dwRegister;
  // Four registers an element: two matrices from register 8 fill 8 to 15.
  c.dwRegisterCount = 4 * dwElements;
  c.dwClass = 2;
  c.dwRows = 4;
  c.dwElements = dwElements;
  return c;
}

SShaderConstant ShaderColumnMatrix4x4(const std::string& name, uint32_t dwRegister, uint32_t dwElements) {
  SShaderConstant c = ShaderMatrix4x4(name, dwRegister, dwElements);
  c.dwClass = 3;
  return c;
}

SShaderConstant ShaderSampler2D(const std::string& name, uint32_t dwSampler) {
  SShaderConstant c;
  c.name = name;
  c.dwRegisterSet = 3;
  c.dwRegisterIndex = dwSampler;
  c.dwClass = 4;
  c.dwType = 12;
  c.dwColumns = 1;
  return c;
}

std::vector<uint8_t> AssembleShaderProgram(const std::string& source, const std::vector<SShaderConstant>& aConstants) {
  std::string why;
  const plat::gfx_internal::SMojoShaderLibrary* pMojo = plat::gfx_internal::AcquireMojoShaderLibrary(&why);
  if (pMojo == nullptr) throw std::runtime_error("MojoShader cannot be loaded: " + why);
  CSymbolStore store;
  std::vector<MOJOSHADER_symbol> symbols = store.Build(aConstants);
  // The free function comes from the loaded library, so the deleter carries its pointer; the parse
  // data is released when an error is thrown, too.
  struct Deleter {
    decltype(&::MOJOSHADER_freeParseData) pfnFree;
    void operator()(const MOJOSHADER_parseData* p) const { pfnFree(p); }
  };
  std::unique_ptr<const MOJOSHADER_parseData, Deleter> data(
      pMojo->MOJOSHADER_assemble("program", source.data(), static_cast<unsigned>(source.size()), nullptr, 0,
                                 symbols.empty() ? nullptr : symbols.data(), static_cast<unsigned>(symbols.size()),
                                 nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
      Deleter{pMojo->MOJOSHADER_freeParseData});
  if (data == nullptr) throw std::runtime_error("assembler gave no result");
  // Only the first error is reported; its text is copied into the exception before data is freed.
  if (data->error_count > 0) {
    const char* msg = data->errors[0].error != nullptr ? data->errors[0].error : "?";
    throw std::runtime_error(std::string("assembly refused: ") + msg + " (line " +
                             std::to_string(data->errors[0].error_position) + ")");
  }
  // A copy, because the output belongs to the parse data freed on return.
  std::vector<uint8_t> bytes(data->output, data->output + data->output_len);
  PatchPs30InputDeclarations(&bytes, source);
  return bytes;
}

}  // namespace tools
