// The layout of the store's file. Every number in it is big-endian.
//
//    header        64 bytes: data offset, data size, table size, names size, valid word; then zeros
//    data area     the entries' bytes, in table order; an entry that has shrunk leaves a gap
//    record table  16 bytes for each entry: name index, offset in the data area, size, 0
//    names area    for each entry a 16-bit length, the name and a NUL
#pragma once

#include <qvzor/status.h>
#include <qvzor/vector.h>

#include <span>
#include <string_view>

/// One entry. Its name is not its own.
struct tDevStorageRecord {
   std::string_view name;
   u32 offset;
   u32 size;
};

struct tDevStorageHeader {
   static constexpr u32 kSize = 64;

   /// Positions in a file are signed words.
   static constexpr u32 kLongestFile = 0x7FFFFFFF;

   static tDevStorageHeader decode(std::span<u8 const, kSize> bytes);
   void encode(std::span<u8, kSize> bytes) const;

   std::uint64_t fileSize() const { return std::uint64_t{dataOffset} + dataSize + tableSize + namesSize; }
   bool isPlausible() const;

   u32 dataOffset = kSize;
   u32 dataSize = 0;
   u32 tableSize = 0;
   u32 namesSize = 0;
   u32 valid = 1;
};

/// All of the file but its data area. It never changes: a change to the store makes a new directory, which replaces
/// the old one once the file agrees with it.
class tDevStorageDirectory {
public:
   /// An empty store.
   tDevStorageDirectory() = default;

   /// From a plausible header and the table and names that were read with it; kStatusBadFile if they do not agree.
   tDevStorageDirectory(tDevStorageHeader const& header, tSSVector<u8> image, i32* status);

   /// For these entries, in a data area of this place and size. kStatusBadSize if the format cannot hold them.
   tDevStorageDirectory(u32 dataOffset, std::uint64_t dataSize, tSSVector<tDevStorageRecord> const& records,
                        i32* status);

   tDevStorageDirectory(tDevStorageDirectory&&) = default;
   tDevStorageDirectory& operator=(tDevStorageDirectory&&) = default;

   tDevStorageHeader const& header() const { return _header; }
   tSSVector<tDevStorageRecord> const& records() const { return _records; }

   /// The record table and the names area, as they lie in the file.
   std::span<u8 const> image() const { return _image; }

   tDevStorageRecord const* find(std::string_view name) const;

   /// Entry number `index` of those whose names begin with `prefix`, or null.
   tDevStorageRecord const* findByPrefix(std::string_view prefix, u32 index) const;

private:
   void _decodeImage(tStatus& status);

   tDevStorageHeader _header;
   tSSVector<u8> _image;
   tSSVector<tDevStorageRecord> _records; ///< Their names point into the image.
};
