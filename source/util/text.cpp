#include <qvzor/text.h>

#include <cstring>

namespace {

constexpr u32 kWholeText = 0xFFFFFFFF;
constexpr u32 kAmpleRoom = 0x7FFFFFFF;
constexpr u32 kNoDigit = 0xFF;

constexpr i32 byteOf(char character) { return u8(character); }

constexpr i32 lowerCaseOf(char character)
{
   return character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : byteOf(character);
}

template <i32 kRankOf(char)>
i32 compare(char const* a, char const* b, u32 count)
{
   for (; count > 0; --count, ++a, ++b) {
      i32 const difference = kRankOf(*a) - kRankOf(*b);
      if (difference != 0 || *a == '\0') return difference;
   }
   return 0;
}

constexpr u32 digitValue(char character)
{
   if (character >= '0' && character <= '9') return character - '0';
   i32 const letter = lowerCaseOf(character);
   return letter >= 'a' && letter <= 'f' ? letter - 'a' + 10 : kNoDigit;
}

u32 parseDigits(char const* text, u32 base)
{
   u32 value = 0;
   for (; text && _isDigitInBase(*text, base); ++text) value = value * base + digitValue(*text);
   return value;
}

} // namespace

u32 zorStrLen(char const* text) { return std::strlen(text); }

i32 zorStrCmp(char const* a, char const* b) { return compare<byteOf>(a, b, kWholeText); }
i32 zorStriCmp(char const* a, char const* b) { return compare<lowerCaseOf>(a, b, kWholeText); }
i32 zorStrnCmp(char const* a, char const* b, u32 count) { return compare<byteOf>(a, b, count); }
i32 zorStrniCmp(char const* a, char const* b, u32 count) { return compare<lowerCaseOf>(a, b, count); }

char* zorStrCpy(char* destination, char const* source, u32 size)
{
   if (size == 0) return destination;
   u32 length = 0;
   for (; length < size - 1 && source[length] != '\0'; ++length) destination[length] = source[length];
   destination[length] = '\0';
   return destination;
}

char* zorStrnCpy(char* destination, char const* source, u32 count)
{
   for (u32 index = 0; index < count; ++index) {
      destination[index] = source[index];
      if (source[index] == '\0') break;
   }
   return destination;
}

char* zorStrCat(char* destination, char const* source, u32 size)
{
   u32 const length = zorStrLen(destination);
   if (length < size) zorStrCpy(destination + length, source, size - length);
   return destination;
}

i32 _isDigitInBase(char character, u32 base) { return (base == 10 || base == 16) && digitValue(character) < base; }

u32 zorASCIIToU32Base10(char const* text) { return parseDigits(text, 10); }

u32 zorASCIIToU32Base16(char const* text)
{
   bool const prefixed = text && zorStrniCmp(text, "0x", 2) == 0;
   return parseDigits(prefixed ? text + 2 : text, 16);
}

i32 zorVSNPrintf(char* buffer, u32 size, char const* format, va_list arguments)
{
   return _ssVSNPrintf(buffer, size, format, arguments);
}

i32 zorSNPrintf(char* buffer, u32 size, char const* format, ...)
{
   va_list arguments;
   va_start(arguments, format);
   i32 const length = zorVSNPrintf(buffer, size, format, arguments);
   va_end(arguments);
   return length;
}

i32 zorSPrintf(char* buffer, char const* format, ...)
{
   va_list arguments;
   va_start(arguments, format);
   i32 const length = zorVSNPrintf(buffer, kAmpleRoom, format, arguments);
   va_end(arguments);
   return length;
}
