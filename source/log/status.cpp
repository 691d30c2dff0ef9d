#include <qvzor/status.h>

i32 zorStatusSetStatusWithErrorDetails(i32 current, i32 next) { return current >= 0 && next < 0 ? next : current; }
