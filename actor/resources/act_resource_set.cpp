/*
 * Keeps the shared tables in a function-local static, constructed once.
 */
#include "actor/resources/act_resource_set.h"

CActResourceSet& CActResourceSet::Get() {
  static CActResourceSet s_Set;
  return s_Set;
}
