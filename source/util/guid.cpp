// The text form and the order of identifiers.
#include "util/isUsable.h"

#include <qvzor/byteOrder.h>
#include <qvzor/guid.h>
#include <qvzor/text.h>

#include <bit>
#include <string_view>

namespace {

// Each x stands for one hexadecimal digit of either case that _isDigitInBase() accepts, and each
// hyphen for itself.
constexpr std::string_view kTextPattern = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
constexpr u32 kHexadecimal = 16;

/// A text that ends early fails at its terminator, so nothing beyond that is read.
bool matchesPattern(char const* text)
{
   for (char const wanted : kTextPattern) {
      char const found = *text++;
      if (wanted == '-' ? found != '-' : !_isDigitInBase(found, kHexadecimal)) return false;
   }
   // Anything after the last digit makes the text invalid.
   return *text == '\0';
}

} // namespace

void tSSGUID::_fromString(char const* text, i32* status)
{
   // The whole text is checked before anything is written, so a bad one leaves the identifier as
   // it was.
   if (!text || !matchesPattern(text)) return tStatus{status}.set(kStatusInvalidParameter);

   u8 bytes[sizeof(tSSGUID)];
   for (u8& byte : bytes) {
      // Hyphens stand only between whole bytes, so looking for one before each pair of digits is
      // enough.
      if (*text == '-') ++text;
      // Elements in braces are evaluated from left to right, which keeps the two digits in order.
      char const digits[] = {*text++, *text++, '\0'};
      byte = u8(zorASCIIToU32Base16(digits));
   }

   // The text spells each word with its most significant byte first.
   *this = std::bit_cast<tSSGUID>(bytes);
   // From "00112233" the bytes 00 11 22 33 read as 0x33221100 on a little-endian machine, and this
   // makes them 0x00112233. The later fields are single bytes and need no swap.
   timeLow = inByteOrder<std::endian::big>(timeLow);
   timeMid = inByteOrder<std::endian::big>(timeMid);
   timeHighAndVersion = inByteOrder<std::endian::big>(timeHighAndVersion);
}

void tSSGUID_fromString(char const* text, tSSGUID* guid, i32* status)
{
   *guid = {};
   // The identifier was cleared first, so a bad text leaves it all zero.
   guid->_fromString(text, status);
}

i32 tSSGUID_toString(tSSGUID guid, char* buffer, i32* status)
{
   if (!isUsable(buffer, status)) return 0;

   // Writes 36 characters and a terminator, so the buffer must hold at least 37 bytes.
   return zorSPrintf(buffer, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.timeLow, guid.timeMid,
                     guid.timeHighAndVersion, guid.clockSequenceHigh, guid.clockSequenceLow, guid.node[0], guid.node[1],
                     guid.node[2], guid.node[3], guid.node[4], guid.node[5]);
}

u32 tSSGUID_equals(tSSGUID a, tSSGUID b) { return a == b; }
u32 tSSGUID_notEquals(tSSGUID a, tSSGUID b) { return a != b; }
u32 tSSGUID_lessThan(tSSGUID a, tSSGUID b) { return a < b; }
u32 tSSGUID_greaterThan(tSSGUID a, tSSGUID b) { return a > b; }
u32 tSSGUID_lessThanEquals(tSSGUID a, tSSGUID b) { return a <= b; }
u32 tSSGUID_greaterThanEquals(tSSGUID a, tSSGUID b) { return a >= b; }
