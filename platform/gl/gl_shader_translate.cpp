/*
 * Parses a program's bytecode into a record of GLSL text and register tables, then assembles
 * complete source from that record by rewriting text. TranslateShader fills an SShaderTranslation;
 * BuildVertexSource and BuildPixelSource read it as const, so one translation can give several
 * sources that differ in shadow mask or extra varyings. Both builders emit the same layout: shared
 * interface, rewritten body, finish function, then a generated main. That main must call tv_start,
 * run the moved initializers, then call tv_program and tv_finish, because the stages communicate
 * through tv_* globals which tv_start sets and tv_finish reads.
 */
#include "platform/gl/gl_shader_translate.h"

#include "platform/shader/mojoshader_library.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <type_traits>

namespace plat::gl {
namespace {

// An enumerator MojoShader filled in from the program's own declarations (usages,
// sampler kinds): read as its integer, since a corrupt program can leave a value
// outside the enumeration.
template <class E>
int RawEnum(const E& value) {
  // Copies the bytes instead of loading the enum, so the compiler never handles an out-of-range
  // value as an E. Callers range-check or compare the resulting integer.
  std::underlying_type_t<E> raw;
  std::memcpy(&raw, &value, sizeof(raw));
  return static_cast<int>(raw);
}

// The cast matters where char is signed: passing a negative value other than EOF to isalpha or
// isalnum is undefined.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Replaces whole identifiers by the map's values.
std::string ReplaceIdentifiers(const std::string& text, const std::map<std::string, std::string>& names) {
  // One left-to-right pass over the input. Replacements go straight to the output and are not
  // scanned again, so a new name can't trigger a second substitution, and a value may be more than
  // an identifier, such as tv_Out[0].
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t i = 0;
  while (i < text.size()) {
    // A word can't start right after an identifier character, so the f in 1.0f stays part of the
    // number. Comments and preprocessor lines get no special treatment: names in a #define are
    // replaced too.
    if (IsIdentStart(text[i]) && (i == 0 || !IsIdentChar(text[i - 1]))) {
      size_t end = i + 1;
      while (end < text.size() && IsIdentChar(text[end])) ++end;
      const std::string word = text.substr(i, end - i);
      const auto found = names.find(word);
      out += found != names.end() ? found->second : word;
      i = end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The value of "#define <name> <array>[<slot>]" or "#define <name> <slot>" lines.
bool FindDefine(const std::string& text, const std::string& name, std::string* pValue) {
  // The trailing space ends the name, so a search for ps_c1 doesn't stop at the define of ps_c10.
  const std::string key = "#define " + name + " ";
  size_t at = 0;
  while ((at = text.find(key, at)) != std::string::npos) {
    // A match counts at the start of a line, and the first such line wins. The value runs to the
    // newline, or to the end of the text if there is none.
    if (at == 0 || text[at - 1] == '\n') {
      const size_t begin = at + key.size();
      const size_t end = text.find('\n', begin);
      *pValue = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
      return true;
    }
    at += key.size();
  }
  return false;
}

// "<array>[<n>]" -> array name and n.
bool ParseSlot(const std::string& value, std::string* pArray, uint32_t* pSlot) {
  const size_t open = value.find('[');
  const size_t close = value.find(']');
  // At least one character must stand between the brackets: for a[] open is 1 and close is 2,
  // which is less than 3, so it is refused.
  if (open == std::string::npos || close == std::string::npos || close < open + 2) return false;
  *pArray = value.substr(0, open);
  char* pEnd = nullptr;
  const unsigned long slot = std::strtoul(value.c_str() + open + 1, &pEnd, 10);
  // The number has to end exactly at the bracket. vs_uniforms_vec4[12] gives slot 12, while a[1+2]
  // stops at the plus sign and fails. pArray has already been written by then, so callers must use
  // it on success alone.
  if (pEnd != value.c_str() + close) return false;
  *pSlot = static_cast<uint32_t>(slot);
  return true;
}

// Global declarations with an initializer that is not a constant expression (the pixel
// position, the face register) become plain declarations; the assignments move to main.
std::string MoveGlobalInitializers(const std::string& text, std::string* pAssignments) {
  std::istringstream lines(text);
  std::string line;
  std::string out;
  // Brace depth: 0 means file scope. Assignments inside function bodies also match the pattern
  // below and must stay where they are.
  int depth = 0;
  while (std::getline(lines, line)) {
    if (depth == 0 && !line.empty() && line[0] != '#' && line.rfind("const ", 0) != 0 &&
        line.rfind("uniform ", 0) != 0) {
      const size_t eq = line.find(" = ");
      const size_t space = line.find(' ');
      // For example, "vec4 a = gl_FragCoord;" leaves "vec4 a;" in the text and adds "a =
      // gl_FragCoord;" to the assignments. The closing semicolon is required so that an
      // initializer spread over several lines is not cut in half.
      if (eq != std::string::npos && space != std::string::npos && space < eq && line.back() == ';') {
        const std::string name = line.substr(space + 1, eq - space - 1);
        bool bIdent = !name.empty() && IsIdentStart(name[0]);
        // What lies between the first space and the equals sign must be one plain identifier. A
        // declaration with an extra qualifier or an array size fails this test and is kept whole.
        for (char c : name) bIdent = bIdent && IsIdentChar(c);
        if (bIdent) {
          out += line.substr(0, eq) + ";\n";
          *pAssignments += "\t" + name + line.substr(eq) + "\n";
          continue;
        }
      }
    }
    for (char c : line) {
      if (c == '{') ++depth;
      if (c == '}') --depth;
    }
    // The interface text put in front of the body brings its own #version, which GLSL requires to
    // come first, and #extension lines may not follow the declarations that would then precede
    // them.
    if (line.rfind("#version", 0) == 0 || line.rfind("#extension", 0) == 0) continue;
    out += line + "\n";
  }
  return out;
}

// The argument list of the call whose '(' is at `open`: the index of its ')'.
size_t MatchParen(const std::string& text, size_t open) {
  // Counts nesting, so in f(a, g(b)) the inner closing parenthesis brings the depth from 2 to 1
  // and the outer one ends the search. Unbalanced text gives npos.
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

// Reads of sampler `name` with a depth compare: the sampler becomes a shadow sampler,
// a projected read compares z/w, a plain read compares the coordinate's third
// component; either gives the comparison result in all four channels.
std::string MakeShadowSampler(std::string text, const std::string& name) {
  const std::string decl = "uniform sampler2D " + name + ";";
  const size_t at = text.find(decl);
  // Without the exact declaration the text is returned unchanged: rewriting the reads while the
  // sampler kept its old type would give source that doesn't compile.
  if (at == std::string::npos) return text;
  text.replace(at, decl.size(), "uniform sampler2DShadow " + name + ";");
  struct SCall {
    const char* pszFrom;
    bool bProjected;
  };
  for (const SCall call : {SCall{"texture2DProj(", true}, SCall{"texture2D(", false}}) {
    // The comma after the name keeps ps_s1 from matching ps_s10, and the parenthesis in pszFrom
    // keeps texture2D from matching texture2DProj.
    const std::string head = std::string(call.pszFrom) + name + ", ";
    size_t pos = 0;
    while ((pos = text.find(head, pos)) != std::string::npos) {
      if (pos > 0 && IsIdentChar(text[pos - 1])) {
        pos += head.size();
        continue;
      }
      const size_t open = pos + std::strlen(call.pszFrom) - 1;
      const size_t close = MatchParen(text, open);
      if (close == std::string::npos) break;
      std::string arg = text.substr(pos + head.size(), close - pos - head.size());
      std::string replacement;
      if (call.bProjected) {
        replacement = "vec4(textureProj(" + name + ", " + arg + "))";
      } else {
        // A read of v.xy becomes a read of v.xyz, so z serves as the reference depth. A coordinate
        // without that ending has no third component to recover and is compared against 0.0.
        if (arg.size() > 3 && arg.compare(arg.size() - 3, 3, ".xy") == 0) {
          arg = arg.substr(0, arg.size() - 3) + ".xyz";
        } else {
          arg = "vec3(" + arg + ", 0.0)";
        }
        // A shadow lookup returns a single float, and vec4() spreads it over the channels the
        // program expects. The new call names are not keys of CommonNames, so the later renaming
        // leaves them alone.
        replacement = "vec4(texture(" + name + ", " + arg + "))";
      }
      text.replace(pos, close + 1 - pos, replacement);
      pos += replacement.size();
    }
  }
  return text;
}

// Renames shared by both stages; each builder copies the map and adds its own. GLSL 3.30 overloads
// texture and its variants by sampler type, so the 2D, cube and volume names collapse into one.
// Renaming main to tv_program frees that name for the generated main.
const std::map<std::string, std::string>& CommonNames() {
  static const std::map<std::string, std::string> names = {
      {"gl_TexCoord", "tv_T"},
      {"gl_FogFragCoord", "tv_Fog"},
      {"texture2D", "texture"},
      {"texture2DLod", "textureLod"},
      {"texture2DProj", "textureProj"},
      {"texture2DProjLod", "textureProjLod"},
      {"texture2DGradARB", "textureGrad"},
      {"texture2DLodARB", "textureLod"},
      {"textureCube", "texture"},
      {"textureCubeLod", "textureLod"},
      {"textureCubeGradARB", "textureGrad"},
      {"texture3D", "texture"},
      {"texture3DLod", "textureLod"},
      {"texture3DProj", "textureProj"},
      {"main", "tv_program"},
  };
  return names;
}

}  // namespace

// The program writes plain globals (tv_T, tv_C0, tv_C1, tv_Fog), and tv_finish copies them to the
// real outputs. tv_start gives them defaults first, so an output the program never writes is still
// defined: white for tv_C0, zero for tv_C1, 1.0 for fog. Point size is also set before the
// program, which may then override it. The two tv_scalar overloads let the fog output be either a
// float or a vec4.
std::string VertexInterface(bool bClampColors) {
  return std::string("#version 330 core\n") +
         (bClampColors ? "const int tv_ClampColors = 1;\n" : "const int tv_ClampColors = 0;\n") +
         "out vec4 tv_vT[8];\n"
         "out vec4 tv_vC0;\n"
         "out vec4 tv_vC1;\n"
         "out float tv_vFog;\n"
         "out float gl_ClipDistance[6];\n"
         "uniform vec4 tv_Screen;\n"
         "uniform vec4 tv_Clip[6];\n"
         "vec4 tv_T[8];\n"
         "vec4 tv_C0;\n"
         "vec4 tv_C1;\n"
         "float tv_Fog;\n"
         "float tv_scalar(float v) { return v; }\n"
         "float tv_scalar(vec4 v) { return v.x; }\n"
         "void tv_start() {\n"
         "\tfor (int i = 0; i < 8; ++i) tv_T[i] = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "\ttv_C0 = vec4(1.0);\n"
         "\ttv_C1 = vec4(0.0);\n"
         "\ttv_Fog = 1.0;\n"
         "\tgl_PointSize = tv_Screen.z;\n"
         "}\n";
}

// Clip distances are taken before the position is changed, because the planes apply to the
// program's own clip space. The depth term maps z = 0 to -w and z = w to w. With a viewport 800
// wide, tv_Screen.x is 1/800; a pixel spans 2/800 of the -1..1 range, so the shift is half a
// pixel.
const char* VertexFinish() {
  return "void tv_finish() {\n"
         "\tfor (int i = 0; i < 8; ++i) tv_vT[i] = tv_T[i];\n"
         "\ttv_vC0 = tv_ClampColors != 0 ? clamp(tv_C0, 0.0, 1.0) : tv_C0;\n"
         "\ttv_vC1 = tv_ClampColors != 0 ? clamp(tv_C1, 0.0, 1.0) : tv_C1;\n"
         "\ttv_vFog = tv_Fog;\n"
         "\tvec4 p = gl_Position;\n"
         "\tfor (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(p, tv_Clip[i]);\n"
         // Direct3D's pixel centres sit half a pixel up-left of GL's; rows are stored top
         // first; clip depth runs 0..w.
         "\tgl_Position = vec4(p.x + p.w * tv_Screen.x, -p.y + p.w * tv_Screen.y, 2.0 * p.z - p.w, p.w);\n"
         "}\n";
}

// The inputs are copied into globals that the program reads in place of the old built-ins. Point
// sprites replace all eight coordinate sets with gl_PointCoord. The first pixel's centre, 0.5 in
// GL, becomes 0 in tv_FragCoord, which holds nothing useful until tv_start has run.
const char* PixelInterface() {
  return "#version 330 core\n"
         "in vec4 tv_vT[8];\n"
         "in vec4 tv_vC0;\n"
         "in vec4 tv_vC1;\n"
         "in float tv_vFog;\n"
         "out vec4 tv_Out[4];\n"
         "uniform ivec4 tv_PsMode;\n"
         "uniform vec4 tv_PsParams;\n"
         "uniform vec4 tv_FogColor;\n"
         "vec4 tv_T[8];\n"
         "vec4 tv_C0;\n"
         "vec4 tv_C1;\n"
         "float tv_Fog;\n"
         "vec4 tv_FragCoord;\n"
         "void tv_start() {\n"
         "\tfor (int i = 0; i < 8; ++i) tv_T[i] = tv_PsMode.z != 0 ? vec4(gl_PointCoord, 0.0, 1.0) : tv_vT[i];\n"
         "\ttv_C0 = tv_vC0;\n"
         "\ttv_C1 = tv_vC1;\n"
         "\ttv_Fog = tv_vFog;\n"
         // Direct3D's pixel position is the pixel's integer coordinates.
         "\ttv_FragCoord = vec4(gl_FragCoord.xy - 0.5, gl_FragCoord.zw);\n"
         "}\n";
}

// Fog factor 1 keeps the colour and 0 gives the fog colour; alpha is untouched. Linear fog from
// 0.2 to 0.8 at depth 0.5 gives 0.3 / 0.6 = 0.5, and an empty range gives 1 rather than a division
// by zero. Alpha is rounded to a whole 0..255 step so the equality tests are exact: 0.5 becomes
// 128. Function 8 skips the test, and output 0 is the one processed.
const char* PixelFinish() {
  return "void tv_finish() {\n"
         "\tvec4 c = tv_Out[0];\n"
         "\tif (tv_PsMode.y != 0) {\n"
         "\t\tfloat d = gl_FragCoord.z;\n"
         "\t\tfloat f = tv_Fog;\n"
         "\t\tif (tv_PsMode.y == 2) f = exp(-tv_PsParams.w * d);\n"
         "\t\telse if (tv_PsMode.y == 3) f = exp(-(tv_PsParams.w * d) * (tv_PsParams.w * d));\n"
         "\t\telse if (tv_PsMode.y == 4) {\n"
         "\t\t\tfloat range = tv_PsParams.z - tv_PsParams.y;\n"
         "\t\t\tf = range != 0.0 ? (tv_PsParams.z - d) / range : 1.0;\n"
         "\t\t}\n"
         "\t\tf = clamp(f, 0.0, 1.0);\n"
         "\t\tc.rgb = mix(tv_FogColor.rgb, c.rgb, f);\n"
         "\t}\n"
         "\tif (tv_PsMode.x != 8) {\n"
         "\t\tfloat a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);\n"
         "\t\tfloat r = tv_PsParams.x;\n"
         "\t\tbool pass = true;\n"
         "\t\tif (tv_PsMode.x == 1) pass = false;\n"
         "\t\telse if (tv_PsMode.x == 2) pass = a < r;\n"
         "\t\telse if (tv_PsMode.x == 3) pass = a == r;\n"
         "\t\telse if (tv_PsMode.x == 4) pass = a <= r;\n"
         "\t\telse if (tv_PsMode.x == 5) pass = a > r;\n"
         "\t\telse if (tv_PsMode.x == 6) pass = a != r;\n"
         "\t\telse if (tv_PsMode.x == 7) pass = a >= r;\n"
         "\t\tif (!pass) discard;\n"
         "\t}\n"
         "\ttv_Out[0] = c;\n"
         "}\n";
}

// Each failure returns before any field is filled, so on false pOut holds a default translation.
// pError may be null.
bool TranslateShader(const void* pCode, size_t cbCode, SShaderTranslation* pOut, std::string* pError) {
  *pOut = SShaderTranslation{};
  // The upper limit keeps the later cast of the size to unsigned int from losing bits.
  if (pCode == nullptr || cbCode < 8 || cbCode > 0x7FFFFFFFu) {
    if (pError != nullptr) *pError = "no program";
    return false;
  }
  std::string why;
  const gfx_internal::SMojoShaderLibrary* pMojo = gfx_internal::AcquireMojoShaderLibrary(&why);
  if (pMojo == nullptr) {
    if (pError != nullptr) *pError = "MojoShader cannot be loaded (" + why + ")";
    return false;
  }
  const MOJOSHADER_parseData* pData =
      pMojo->MOJOSHADER_parse(MOJOSHADER_PROFILE_GLSL, "main", static_cast<const unsigned char*>(pCode),
                              static_cast<unsigned int>(cbCode), nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
  if (pData == nullptr) {
    if (pError != nullptr) *pError = "out of memory";
    return false;
  }
  // Releases the parse data on every path out of the function. Whatever the translation keeps must
  // therefore be copied into its own strings and vectors, not held as a pointer into pData.
  struct SFree {
    const gfx_internal::SMojoShaderLibrary* pMojo;
    const MOJOSHADER_parseData* p;
    ~SFree() { pMojo->MOJOSHADER_freeParseData(p); }
  } release{pMojo, pData};
  // A failed parse can still return an object that carries the errors, so a non-null result alone
  // does not mean success.
  if (pData->error_count > 0 || pData->output == nullptr) {
    if (pError != nullptr) {
      *pError = pData->error_count > 0 && pData->errors[0].error != nullptr ? pData->errors[0].error
                                                                           : "no GLSL written";
    }
    return false;
  }
  if (pData->shader_type != MOJOSHADER_TYPE_VERTEX && pData->shader_type != MOJOSHADER_TYPE_PIXEL) {
    if (pError != nullptr) *pError = "neither a vertex nor a pixel program";
    return false;
  }
  SShaderTranslation& t = *pOut;
  t.bPixel = pData->shader_type == MOJOSHADER_TYPE_PIXEL;
  t.dwMajor = static_cast<uint32_t>(pData->major_ver);
  t.dwMinor = static_cast<uint32_t>(pData->minor_ver);
  t.text.assign(pData->output, static_cast<size_t>(pData->output_len));

  // Constant registers: where each sits in the packed arrays, read from the defines the
  // text makes of them.
  for (int i = 0; i < pData->uniform_count; ++i) {
    const MOJOSHADER_uniform& u = pData->uniforms[i];
    if (u.index < 0 || u.array_count < 0 || u.name == nullptr) continue;
    // An array_count of 0 marks a single register, which still takes one slot.
    const uint32_t count = u.array_count > 0 ? static_cast<uint32_t>(u.array_count) : 1;
    if (u.constant) {
      SConstArray array;
      array.name = u.name;
      // Registers of the array that no constant defines keep the value zero.
      array.values.assign(static_cast<size_t>(count) * 4, 0.0f);
      for (int c = 0; c < pData->constant_count; ++c) {
        const MOJOSHADER_constant& k = pData->constants[c];
        // The test for a lower index comes first, so the difference is not negative when it is
        // cast to unsigned.
        if (k.type != MOJOSHADER_UNIFORM_FLOAT || k.index < u.index ||
            static_cast<uint32_t>(k.index - u.index) >= count) {
          continue;
        }
        // Four floats per register: in an array starting at register 10, constant 11 fills
        // values[4] to values[7].
        std::memcpy(&array.values[static_cast<size_t>(k.index - u.index) * 4], k.value.f, 16);
      }
      t.constArrays.push_back(std::move(array));
      // This array is a uniform of its own and takes no slots in the packed arrays.
      continue;
    }
    std::string value;
    std::string arrayName;
    uint32_t slot = 0;
    if (u.array_count > 0) {
      // The define for an array's base holds just a slot number, so the packed array's name is
      // composed from stage and type. A single register's define holds both, as in
      // vs_uniforms_vec4[12]. A register without a usable define is left out of the ranges.
      if (!FindDefine(t.text, "ARRAYBASE_" + std::to_string(u.index), &value)) continue;
      slot = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
      const char* pszSuffix = u.type == MOJOSHADER_UNIFORM_FLOAT ? "uniforms_vec4"
                              : u.type == MOJOSHADER_UNIFORM_INT ? "uniforms_ivec4"
                                                                 : "uniforms_bool";
      arrayName = std::string(t.bPixel ? "ps_" : "vs_") + pszSuffix;
    } else if (!FindDefine(t.text, u.name, &value) || !ParseSlot(value, &arrayName, &slot)) {
      continue;
    }
    const SRegisterRange range{static_cast<uint32_t>(u.index), count, slot};
    switch (u.type) {
      case MOJOSHADER_UNIFORM_FLOAT:
        t.floatArray = arrayName;
        t.floats.push_back(range);
        // The slot count is the highest end seen, whatever order the uniforms come in: a range of
        // 4 registers at slot 6 needs at least 10 slots.
        t.dwFloatSlots = std::max(t.dwFloatSlots, slot + count);
        break;
      case MOJOSHADER_UNIFORM_INT:
        t.intArray = arrayName;
        t.ints.push_back(range);
        t.dwIntSlots = std::max(t.dwIntSlots, slot + count);
        break;
      case MOJOSHADER_UNIFORM_BOOL:
        t.boolArray = arrayName;
        t.bools.push_back(range);
        t.dwBoolSlots = std::max(t.dwBoolSlots, slot + count);
        break;
      default:
        break;
    }
  }
  for (int i = 0; i < pData->sampler_count; ++i) {
    const MOJOSHADER_sampler& s = pData->samplers[i];
    // aSamplers has 16 entries; a register the program doesn't report stays None.
    if (s.index < 0 || s.index >= 16) continue;
    const int type = RawEnum(s.type);
    t.aSamplers[s.index] = type == MOJOSHADER_SAMPLER_CUBE     ? ESamplerKind::Cube
                           : type == MOJOSHADER_SAMPLER_VOLUME ? ESamplerKind::Volume
                                                                 : ESamplerKind::Tex2D;
  }
  if (!t.bPixel) {
    for (int i = 0; i < pData->attribute_count; ++i) {
      const MOJOSHADER_attribute& a = pData->attributes[i];
      const int usage = RawEnum(a.usage);
      // Usage and index are narrowed to uint8_t below, so values outside these ranges are dropped
      // instead of wrapping into a different input.
      if (a.name == nullptr || usage < 0 || usage > 13 || a.index < 0 || a.index > 255) continue;
      t.inputs.push_back({static_cast<uint8_t>(usage), static_cast<uint8_t>(a.index), a.name});
    }
    for (int i = 0; i < pData->output_count; ++i) {
      const MOJOSHADER_attribute& o = pData->outputs[i];
      // If several outputs carry the fog usage, the last one is kept. BuildVertexSource copies it
      // into tv_Fog after the program has run.
      if (RawEnum(o.usage) == MOJOSHADER_USAGE_FOG && o.name != nullptr) t.fogOutput = o.name;
    }
  }
  // "varying <type> io_<usage>_<index>;"
  size_t at = 0;
  while ((at = t.text.find("varying ", at)) != std::string::npos) {
    const size_t io = t.text.find(" io_", at + 8);
    const size_t end = t.text.find(';', at);
    // Name and semicolon must be on the same line as the keyword, so a match can't run into a
    // later declaration. "varying vec4 io_5_0;" yields io_5_0.
    if (io != std::string::npos && end != std::string::npos && io < end && t.text.find('\n', at) > end) {
      const std::string name = t.text.substr(io + 1, end - io - 1);
      if (std::find(t.varyings.begin(), t.varyings.end(), name) == t.varyings.end()) t.varyings.push_back(name);
    }
    at += 8;
  }
  // A plain search of the whole text, so any mention of the name sets the flag.
  t.bVposFlip = t.text.find("vposFlip") != std::string::npos;
  return true;
}

std::string BuildVertexSource(const SShaderTranslation& vs, const std::vector<std::string>& extraVaryings) {
  std::map<std::string, std::string> names = CommonNames();
  names["attribute"] = "in";
  names["varying"] = "out";
  names["gl_FrontColor"] = "tv_C0";
  names["gl_FrontSecondaryColor"] = "tv_C1";
  std::string assignments;
  // The initializers are split off before the renaming, so they need the same renaming afterwards;
  // otherwise main would assign from built-ins that the body no longer uses.
  const std::string body = ReplaceIdentifiers(MoveGlobalInitializers(vs.text, &assignments), names);
  assignments = ReplaceIdentifiers(assignments, names);
  // Programs below major version 3 get the colour clamp.
  std::string source = VertexInterface(vs.dwMajor < 3);
  for (const std::string& name : extraVaryings) source += "out vec4 " + name + ";\n";
  source += body;
  source += VertexFinish();
  source += "void main() {\n\ttv_start();\n";
  // Zeroed before the program runs, so the pixel stage reads a defined value from a varying this
  // program doesn't write.
  for (const std::string& name : extraVaryings) source += "\t" + name + " = vec4(0.0);\n";
  source += assignments;
  source += "\ttv_program();\n";
  // Has to come after tv_program has written the output and before tv_finish copies tv_Fog to the
  // varying.
  if (!vs.fogOutput.empty()) source += "\ttv_Fog = tv_scalar(" + vs.fogOutput + ");\n";
  source += "\ttv_finish();\n}\n";
  return source;
}

std::string BuildPixelSource(const SShaderTranslation& ps, uint32_t dwShadowMask) {
  std::string text = ps.text;
  for (uint32_t n = 0; n < 16; ++n) {
    // Mask 0x5 converts ps_s0 and ps_s2, provided both are 2D samplers; bits for cube, volume or
    // undeclared samplers are ignored. This must precede the renaming, since MakeShadowSampler
    // looks for the old texture2D names.
    if ((dwShadowMask & (1u << n)) != 0 && ps.aSamplers[n] == ESamplerKind::Tex2D) {
      text = MakeShadowSampler(std::move(text), "ps_s" + std::to_string(n));
    }
  }
  std::map<std::string, std::string> names = CommonNames();
  names["varying"] = "in";
  names["gl_Color"] = "tv_C0";
  names["gl_SecondaryColor"] = "tv_C1";
  // gl_FragColor becomes the first output, while gl_FragData becomes the array itself, so
  // gl_FragData[2] turns into tv_Out[2].
  names["gl_FragColor"] = "tv_Out[0]";
  names["gl_FragData"] = "tv_Out";
  names["gl_FragCoord"] = "tv_FragCoord";
  std::string assignments;
  const std::string body = ReplaceIdentifiers(MoveGlobalInitializers(text, &assignments), names);
  assignments = ReplaceIdentifiers(assignments, names);
  std::string source = PixelInterface();
  source += body;
  source += PixelFinish();
  source += "void main() {\n\ttv_start();\n";
  // These follow tv_start because they may read tv_FragCoord, which tv_start sets. Left as global
  // initializers, they would run before main and see it unset.
  source += assignments;
  source += "\ttv_program();\n\ttv_finish();\n}\n";
  return source;
}

}  // namespace plat::gl
