// Words of memory that a DMA controller reads while the processor writes them.
#pragma once

#include <qvzor/byteOrder.h>

#include <vx/io.h>

inline u32 loadDescriptorWord(u32 const& word)
{
   nVx::ioBarrier();
   return inByteOrder<std::endian::little>(word);
}

/// The chip sees the word before anything that is stored later.
inline void storeDescriptorWord(u32& word, u32 value)
{
   word = inByteOrder<std::endian::little>(value);
   nVx::ioBarrier();
}
