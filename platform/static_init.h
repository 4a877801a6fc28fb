#pragma once
// VX_CONSTINIT marks a global whose initial value the compiler sets before
// any code runs (constinit), checked where the compiler can: clang up to 14
// cannot evaluate libstdc++'s std::string constructor at compile time, so
// there records holding a string are initialized when the program loads,
// before main, like any other global with a constructor (the others are
// still constant-initialized, as the language requires where it can be).
#if defined(__clang__) && __clang_major__ < 15
#define VX_CONSTINIT
#else
#define VX_CONSTINIT constinit
#endif
