// Compile-time checks of printf-style format arguments. GCC checks against
// its own printf (gnu_printf: "%zu" and "%lld" hold on MinGW too, whose
// runtime the engine uses in its standard-conforming mode); clang knows
// only printf.
#pragma once

#if defined(__clang__)
#define GK_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define GK_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#endif
