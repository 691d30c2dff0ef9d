// What echo.out, the second example driver, offers to its clients. It reports on the console.
//
// The driver takes the first Echo board that it finds. It agrees to stop or suspend the board, except in
// the middle of a run, and reports what it was asked. Tasks only, one at a time.
#pragma once

#include <qvzor/types.h>

extern "C" {
/// Moves `bytes` from the device into memory on request line 0, then from memory back to the device on line 1.
/// kStatusNotPresent without a board, kStatusNotAvailable while it is suspended, kStatusTimeout when the device gave
/// or took too little.
void echo_run(u32 bytes, i32* status);
}
