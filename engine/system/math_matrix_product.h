// The matrix product and the quaternion matrices, which every skeleton's posing runs
// once a node, use four doubles a register where the processor has AVX2 and two
// elsewhere. Both forms give exactly the bits of the plain formulas.
#pragma once

// The processor has the wide form.
bool Matrix44HasQuads();
// Tests switch the wide form off (and on again where the processor has it) to hold
// both forms to the plain formulas; not for use while other threads do matrix work.
void Matrix44UseQuads(bool bUse);
