#pragma once

#include <qvzor/status.h>
#include <qvzor/string.h>
#include <qvzor/text.h>

/// The plain-function form of `object.toString`: copies what fits into `*size` bytes, and leaves in `*size` what the
/// whole text needs.
template <typename tObject>
void copyTextForm(tObject& object, char* buffer, u32* size, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (!size || (!buffer && *size != 0)) return status.set(kStatusInvalidObject);

   tSSString text;
   object.toString(text, status);
   if (status.failed()) return;

   if (*size != 0) zorStrCpy(buffer, text.c_str(), *size);
   *size = text.length() + 1;
}
