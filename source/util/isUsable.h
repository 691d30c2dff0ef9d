#pragma once

#include <qvzor/status.h>

/// Guards a plain-function form. In a run of calls under one status, the object is null once its creation has failed,
/// and the calls that follow must do nothing. Without an earlier error, null is kStatusInvalidObject.
inline bool isUsable(void const* object, i32* status)
{
   if (!object) tStatus{status}.set(kStatusInvalidObject);
   return object != nullptr;
}
