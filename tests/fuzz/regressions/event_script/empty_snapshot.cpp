// The snapshot reader chosen (odd first byte) with no snapshot bytes after it: the
// event part is restored from an all-zero image, which names no running event, an
// empty normal list and an idle voiced line.
#include "tests/fuzz/support/fuzz_inputs.h"

namespace {

std::vector<fuzz::FuzzInput> Build() { return {{"empty_snapshot", {1}}}; }

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "event_script", &Build);

}  // namespace
