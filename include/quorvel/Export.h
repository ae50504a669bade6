#pragma once
// QUORVEL_API marks what the shared library exports. The library is built with hidden visibility,
// so everything else in it (the whole conversion core) stays private to it: programs see only the
// classes and functions of these headers, and the library may change its insides in a minor
// release without breaking them.
#if defined(_WIN32)
#  if defined(QUORVEL_BUILDING_SHARED)
#    define QUORVEL_API __declspec(dllexport)
#  elif defined(QUORVEL_SHARED)
#    define QUORVEL_API __declspec(dllimport)
#  else
#    define QUORVEL_API
#  endif
#elif defined(__GNUC__)
#  define QUORVEL_API __attribute__((visibility("default")))
#else
#  define QUORVEL_API
#endif
