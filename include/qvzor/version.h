// Versions, the run-time compatibility check and the module's record about itself. Any context may call.
#pragma once

#include <qvzor/status.h>

#include <compare>

/// A version packed into one word, so that a later version is a larger number.
///
///    bits 31-24 major, 23-20 minor, 19-16 update, 15-14 phase
///    phases 'd' and 'a': bits 13-9 extra number, 8-0 build
///    phases 'b' and 'f': bits 13-0 build
struct tSSVersion {
   enum tPhase : u32 { kPhaseDevelopment, kPhaseAlpha, kPhaseBeta, kPhaseFinal };

   /// Room for either text form, with its NUL.
   static constexpr u32 kTextSize = 17;

   /// In the first two phases `build` is the extra number times 512 plus the build.
   static constexpr tSSVersion make(u32 major, u32 minor, u32 update, tPhase phase, u32 build)
   {
      return {major << 24 | minor << 20 | update << 16 | phase << 14 | build};
   }

   /// Writes, for instance, "1.2.3d45".
   void toString(char* buffer) const;

   /// The same, with the extra number where the phase has one: "1.2.3d7.45".
   void toStringInterface(char* buffer) const;

   constexpr auto operator<=>(tSSVersion const&) const = default;

   u32 word = 0;
};

tSSVersion zorGetCurrentVersion();
tSSVersion zorGetOldestCompatibleVersion();

/// Checks a client's versions against the module's: `tSSVersion_check` with the client as the first party.
i32 zorCompareVersion(tSSVersion version, tSSVersion oldestCompatible);

extern "C" {

/// Whether two parties can work together, given each one's version and the oldest version that it still accepts.
/// kStatusInvalidParameter for a party older than its own oldest, kStatusVersionTooOld when the first party is too old
/// for the second, kStatusVersionTooNew when the second is too old for the first.
i32 tSSVersion_check(u32 version1, u32 oldest1, u32 version2, u32 oldest2);

void tSSVersion_toString(u32 version, char* buffer);
void tSSVersion_toStringInterface(u32 version, char* buffer);
i32 zorCompareVersionForC(u32 version, u32 oldestCompatible);
u32 zorGetCurrentVersionForC();
u32 zorGetOldestCompatibleVersionForC();

/// Texts of the form "nQVVersion_<key>=<value>" that describe the module, ended by a null pointer.
char const* const* nQVVersion_QVZOR_getVersionStringArray();
}
