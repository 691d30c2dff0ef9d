#include <qvzor/version.h>

#include <qvzor/text.h>

#include "util/tField.h"

// The text form of kCurrentVersion. A macro, so that the record's texts are whole in the module file.
#define ZOR_VERSION_TEXT "1.7.0f0"

namespace {

constexpr tSSVersion kCurrentVersion = tSSVersion::make(1, 7, 0, tSSVersion::kPhaseFinal, 0);
constexpr tSSVersion kOldestCompatibleVersion = tSSVersion::make(1, 0, 0, tSSVersion::kPhaseFinal, 0);

constexpr tField kMajor{.shift = 24, .bits = 8};
constexpr tField kMinor{.shift = 20, .bits = 4};
constexpr tField kUpdate{.shift = 16, .bits = 4};
constexpr tField kPhase{.shift = 14, .bits = 2};
constexpr tField kEarlyExtra{.shift = 9, .bits = 5};
constexpr tField kEarlyBuild{.shift = 0, .bits = 9};
constexpr tField kLateBuild{.shift = 0, .bits = 14};

constexpr char kPhaseLetters[] = "dabf";

void formatVersion(u32 word, bool withExtra, char* buffer)
{
   auto const field = [word](tField which) { return unsigned(which.of(word)); };
   bool const early = kPhase.of(word) < tSSVersion::kPhaseBeta;

   buffer +=
      zorSPrintf(buffer, "%u.%u.%u%c", field(kMajor), field(kMinor), field(kUpdate), kPhaseLetters[field(kPhase)]);
   if (early && withExtra) buffer += zorSPrintf(buffer, "%u.", field(kEarlyExtra));
   zorSPrintf(buffer, "%u", field(early ? kEarlyBuild : kLateBuild));
}

} // namespace

extern "C" char const* const nQVVersion_versionStringArray[] = {
   "nQVVersion_CompanyName=Kelda Systems",
   "nQVVersion_LegalCopyright=Copyright Kelda Systems",
   "nQVVersion_ProductName=QVZOR",
   "nQVVersion_OriginalFilename=qvzors.out",
   "nQVVersion_FileDescription=Kernel services for device drivers",
   "nQVVersion_ProductVersion=" ZOR_VERSION_TEXT,
   "nQVVersion_FileVersion=" ZOR_VERSION_TEXT,
   "nQVVersion_InternalName=QVZOR " ZOR_VERSION_TEXT,
   "nQVVersion_Comments=" QVZOR_BUILD_TIME ", " QVZOR_BUILD_PATH,
   nullptr,
};

void tSSVersion::toString(char* buffer) const { formatVersion(word, false, buffer); }
void tSSVersion::toStringInterface(char* buffer) const { formatVersion(word, true, buffer); }

tSSVersion zorGetCurrentVersion() { return kCurrentVersion; }
tSSVersion zorGetOldestCompatibleVersion() { return kOldestCompatibleVersion; }

i32 zorCompareVersion(tSSVersion version, tSSVersion oldestCompatible)
{
   return tSSVersion_check(version.word, oldestCompatible.word, kCurrentVersion.word, kOldestCompatibleVersion.word);
}

i32 tSSVersion_check(u32 version1, u32 oldest1, u32 version2, u32 oldest2)
{
   if (version1 < oldest1 || version2 < oldest2) return kStatusInvalidParameter;
   if (version1 < oldest2) return kStatusVersionTooOld;
   if (version2 < oldest1) return kStatusVersionTooNew;
   return kStatusSuccess;
}

void tSSVersion_toString(u32 version, char* buffer) { tSSVersion{version}.toString(buffer); }
void tSSVersion_toStringInterface(u32 version, char* buffer) { tSSVersion{version}.toStringInterface(buffer); }
i32 zorCompareVersionForC(u32 version, u32 oldest) { return zorCompareVersion({version}, {oldest}); }
u32 zorGetCurrentVersionForC() { return kCurrentVersion.word; }
u32 zorGetOldestCompatibleVersionForC() { return kOldestCompatibleVersion.word; }
char const* const* nQVVersion_QVZOR_getVersionStringArray() { return nQVVersion_versionStringArray; }
