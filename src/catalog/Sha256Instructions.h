// SHA-256 blocks compressed by the SHA instructions of x86 processors, where the processor has
// them: many times the speed of the portable rounds, for hashing whole images and every file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik {

// Whether this processor has the instructions (and the build the code for them).
bool HaveSha256Instructions();

// Compresses count 64-byte blocks into the eight chaining words, as FIPS 180-4 does.
void Sha256CompressWithInstructions(uint32_t state[8], const uint8_t* blocks, size_t count);

}  // namespace dravik
