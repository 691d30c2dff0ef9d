#pragma once

#include <qvzor/status.h>

#include "inf/tDevInfDocument.h"
#include "registry/tRegistryKey.h"

/// The values of one AddReg section, whose lines read: HKR, , name, type, data...
class tDevInfAddRegKey final : public tRegistryKey {
public:
   /// A line with another root, a subkey or an unknown type is skipped with kWarningSyntax. One that is too short or
   /// has no name is kStatusSyntax, and spoils the key.
   tDevInfAddRegKey(tDevInfSection const& section, i32* status);

private:
   void _addLine(tSSVector<char const*> const& items, tStatus& status);
};
