// What sampler.out, the example driver, offers to its clients. It reports on the console.
//
// Boards are numbered from 0 as they are found. Tasks only, and one task at a time for each board.
#pragma once

#include <qvzor/types.h>

extern "C" {
/// Identifies the board, tests its interrupt and counts the run. kStatusNotPresent when there is no such board.
void sampler_open(u32 board, i32* status);

/// Acquires that many samples of the board's test signal; kStatusNoMatch if one is wrong. kStatusDefunct once the
/// board has been removed, also in mid-transfer.
void sampler_acquire(u32 board, u32 samples, i32* status);

/// Shows that the driver's pointers outlive a board that has been removed and deleted. kStatusNoMatch unless they all
/// answer kStatusDefunct.
void sampler_probeDeleted(u32 board, i32* status);

/// A board that is not open is ignored.
void sampler_close(u32 board);
}
