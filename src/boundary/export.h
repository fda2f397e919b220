// Marks a routine as part of the library's export table. Everything else is
// compiled with hidden visibility and kept local by the linker's version
// script (boundary/tavik.map).
#ifndef TAVIK_BOUNDARY_EXPORT_H
#define TAVIK_BOUNDARY_EXPORT_H

#define TAVIK_EXPORT extern "C" __attribute__((visibility("default")))

#endif  // TAVIK_BOUNDARY_EXPORT_H
