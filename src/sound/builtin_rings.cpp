/*
 * Embeds two ring files in the binary at assembly time, each between a begin and an end label, and
 * hands them out as views whose length is the distance between the labels, with no copy and no
 * run-time file access.
 */
#include "sound/builtin_rings.h"

#include <cstddef>

// The ring files are assembled straight into read-only data; the build passes their paths.
asm(".pushsection .rodata.vaskel_rings, \"a\"\n"
    ".balign 16\n"
    ".globl vaskel_ring01_begin\n.hidden vaskel_ring01_begin\n"
    ".globl vaskel_ring01_end\n.hidden vaskel_ring01_end\n"
    ".globl vaskel_ring02_begin\n.hidden vaskel_ring02_begin\n"
    ".globl vaskel_ring02_end\n.hidden vaskel_ring02_end\n"
    "vaskel_ring01_begin:\n"
    ".incbin \"" VASKEL_RING01_FILE "\"\n"
    "vaskel_ring01_end:\n"
    ".balign 16\n"
    "vaskel_ring02_begin:\n"
    ".incbin \"" VASKEL_RING02_FILE "\"\n"
    "vaskel_ring02_end:\n"
    ".popsection\n");

extern "C" {
// Declared as arrays so the name itself is the label's address; a pointer declaration would read
// the file's first bytes as an address.
extern const char vaskel_ring01_begin[] __attribute__((visibility("hidden")));
extern const char vaskel_ring01_end[] __attribute__((visibility("hidden")));
extern const char vaskel_ring02_begin[] __attribute__((visibility("hidden")));
extern const char vaskel_ring02_end[] __attribute__((visibility("hidden")));
}

namespace vaskel {

std::string_view builtin_ring01() {
  return {vaskel_ring01_begin, static_cast<std::size_t>(vaskel_ring01_end - vaskel_ring01_begin)};
}

std::string_view builtin_ring02() {
  return {vaskel_ring02_begin, static_cast<std::size_t>(vaskel_ring02_end - vaskel_ring02_begin)};
}

}  // namespace vaskel
