// Time-based identifiers, in the layout and the text form of RFC 4122's version 1.
#pragma once

#include <qvzor/status.h>

#include <compare>

struct tSSGUID {
   /// The characters of the text form, without its terminator.
   static constexpr u32 kTextLength = 36;

   u32 timeLow = 0;
   u16 timeMid = 0;
   u16 timeHighAndVersion = 0;
   u8 clockSequenceHigh = 0; ///< With the variant in its top bits.
   u8 clockSequenceLow = 0;
   u8 node[6]{}; ///< Random for each identifier, with the top bit of the first byte set.

   /// A new identifier, or the one of all zeros on failure. Tasks only; may sleep until the clock has moved on.
   static tSSGUID generateGUID(i32* status = nullptr);

   /// Takes exactly the text form, in either case, whatever the status. kStatusInvalidParameter for anything else,
   /// which leaves the identifier as it was.
   void _fromString(char const* text, i32* status = nullptr);

   friend auto operator<=>(tSSGUID const&, tSSGUID const&) = default;
};

static_assert(sizeof(tSSGUID) == 16);

extern "C" {
tSSGUID tSSGUID_generateGUID(i32* status);

/// A refused text leaves all zeros.
void tSSGUID_fromString(char const* text, tSSGUID* guid, i32* status);

/// Writes the text form and its terminator, whatever the status, and returns its length.
i32 tSSGUID_toString(tSSGUID guid, char* buffer, i32* status);

u32 tSSGUID_equals(tSSGUID a, tSSGUID b);
u32 tSSGUID_notEquals(tSSGUID a, tSSGUID b);
u32 tSSGUID_lessThan(tSSGUID a, tSSGUID b);
u32 tSSGUID_greaterThan(tSSGUID a, tSSGUID b);
u32 tSSGUID_lessThanEquals(tSSGUID a, tSSGUID b);
u32 tSSGUID_greaterThanEquals(tSSGUID a, tSSGUID b);
}
