// Functions on NUL-terminated texts. Bytes compare as unsigned; only 'A' to 'Z' have a case. Any context may call.
#pragma once

#include <qvzor/types.h>

#include <cstdarg>

u32 zorStrLen(char const* text);

/// These return the difference of the first bytes that differ, or 0. The `i` forms ignore case.
i32 zorStrCmp(char const* a, char const* b);
i32 zorStriCmp(char const* a, char const* b);
i32 zorStrnCmp(char const* a, char const* b, u32 count);
i32 zorStrniCmp(char const* a, char const* b, u32 count);

/// Copies what fits into `size` bytes, which must be at least 1, and always terminates.
char* zorStrCpy(char* destination, char const* source, u32 size);

/// Copies up to `count` bytes, stopping after the NUL. Neither pads nor terminates.
char* zorStrnCpy(char* destination, char const* source, u32 count);

/// Appends what fits into a buffer of `size` bytes in all, and always terminates.
char* zorStrCat(char* destination, char const* source, u32 size);

/// The value of the leading digits, modulo 2^32; 0 for a null text. Base 16 skips a leading "0x".
u32 zorASCIIToU32Base10(char const* text);
u32 zorASCIIToU32Base16(char const* text);

/// 1 for a digit of base 10 or 16, else 0.
i32 _isDigitInBase(char character, u32 base);

/// Formatting that always terminates. The result is the length that the whole text would have; after a formatting
/// error it is negative and the text is empty.
i32 zorVSNPrintf(char* buffer, u32 size, char const* format, va_list arguments);
i32 zorSNPrintf(char* buffer, u32 size, char const* format, ...);
i32 _ssVSNPrintf(char* buffer, u32 size, char const* format, va_list arguments);

/// As above, for a buffer that the caller knows to be large enough.
i32 zorSPrintf(char* buffer, char const* format, ...);
