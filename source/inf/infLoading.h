// Reading INF files into the collection. The loads share one buffer, so only one task may load at a time.
#pragma once

#include <qvzor/types.h>

/// Loads every INF file of the system's INF directory. A file that fails does not stop the others.
void _loadInfDirectory(i32* status);

/// Whether `path` names a regular file and ends in ".inf", in any case.
bool _isInfFile(char const* path);

void _loadInfFile(char const* path, i32* status);
