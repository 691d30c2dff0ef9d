// Plain `new` and `delete`. Every module, this one and each driver, links a private copy of this file.
#include <qvzor/new.h>

void* operator new(std::size_t size) { return _memNew(requestSize(size), kMemNonPaged); }
void* operator new[](std::size_t size) { return _memNew(requestSize(size), kMemNonPaged); }

void operator delete(void* pointer) noexcept { _memDelete(pointer); }
void operator delete[](void* pointer) noexcept { _memDelete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { _memDelete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { _memDelete(pointer); }
