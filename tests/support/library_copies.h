// GCC 12 at -O3 (the Release build) reports the standard library's own
// copies, inlined into a test, as overlaps and overflows: -Wrestrict where a
// string is made of a literal and a temporary ("P" + std::to_string(k)),
// -Wstringop-overflow and -Wstringop-overread at a vector's push_back and
// insert. They are false: the copies are the library's, of the sizes it has
// just made room for, and lower optimisation levels see none of them. These
// two lines quieten those three warnings around the code where GCC 12 sees
// them, and nowhere else; every other warning still counts, and other
// compilers see nothing at all.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define QUIET_GCC12_LIBRARY_COPIES                                                \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"") \
      _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")                   \
          _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"")
#define END_QUIET_GCC12_LIBRARY_COPIES _Pragma("GCC diagnostic pop")
#else
#define QUIET_GCC12_LIBRARY_COPIES
#define END_QUIET_GCC12_LIBRARY_COPIES
#endif
