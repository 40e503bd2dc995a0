/*
 * Fills an SGlApi table by expanding the shared function list into one lookup per entry point,
 * stopping with an error text at the first name the lookup cannot resolve.
 */
#include "platform/gl/gl_api.h"

namespace plat {

bool SGlApi::Load(void* (*pfnLookup)(void* pContext, const char* pszName), void* pContext, std::string* pError) {
// The statements expand straight into the body of Load, so this return leaves Load itself; entries
// before the missing one stay filled and later ones keep their earlier value.
#define TV_GL_LOAD(name, type)                                            \
  name = reinterpret_cast<type>(pfnLookup(pContext, #name));             \
  if (name == nullptr) {                                                  \
    if (pError != nullptr) *pError = "OpenGL entry point missing: " #name; \
    return false;                                                         \
  }
  TV_GL_FUNCTIONS(TV_GL_LOAD)
#undef TV_GL_LOAD
  return true;
}

}  // namespace plat
