// The vector of the module and its drivers. It takes no lock, and whatever allocates is for tasks only.
#pragma once

#include <qvzor/allocator.h>

#include <algorithm>

/// A growing array that marks itself as failed, instead of throwing, when memory runs out. A failed vector keeps its
/// elements and takes no more; callers report it as kStatusMemoryFull. Copies carry the mark.
///
/// Every slot up to the capacity holds a constructed element; those beyond `size()` hold `T()`.
template <typename T, typename tAllocator = tSSAllocator<T>>
class tSSVector {
public:
   using value_type = T;
   using iterator = T*;
   using const_iterator = T const*;

   /// An empty vector with room for one element.
   tSSVector() : tSSVector(1) {}

   /// An empty vector with room for `capacity` elements, and for at least one.
   explicit tSSVector(u32 capacity) { _reallocate(std::max<u32>(capacity, 1), 0, 0); }

   tSSVector(tSSVector const& source) { _copy(source); }

   /// Leaves `source` empty and without storage. It can be used again.
   tSSVector(tSSVector&& source) noexcept { swap(source); }

   ~tSSVector() { _freeStorage(); }

   tSSVector& operator=(tSSVector const& source)
   {
      if (this != &source) *this = tSSVector(source);
      return *this;
   }

   tSSVector& operator=(tSSVector&& source) noexcept
   {
      tSSVector(std::move(source)).swap(*this);
      return *this;
   }

   bool failed() const { return _failed != 0; }
   bool empty() const { return _size == 0; }
   u32 size() const { return _size; }
   u32 capacity() const { return _capacity; }

   /// Indexes are not checked, and `front` and `back` need an element.
   T& operator[](u32 index) { return _data[index]; }
   T const& operator[](u32 index) const { return _data[index]; }
   T& front() { return _data[0]; }
   T const& front() const { return _data[0]; }
   T& back() { return _data[_size - 1]; }
   T const& back() const { return _data[_size - 1]; }

   T* data() { return _data; }
   T const* data() const { return _data; }
   T* begin() { return _data; }
   T const* begin() const { return _data; }
   T* end() { return _data + _size; }
   T const* end() const { return _data + _size; }

   bool contains(T const& value) const { return std::find(begin(), end(), value) != end(); }

   /// These answer false, with the elements as they were, when the vector is or becomes failed. What is added may come
   /// from the vector itself.
   bool push_back(T value);
   bool insert(T const* position, T value);
   bool insert(T const* position, T const* elements, u32 count);

   /// Sets the size; new elements are `T()`.
   bool resize(u32 size);

   /// Removes the last element, which must exist, and returns it.
   T pop_back();

   /// These close the gap and return the position of the element that followed.
   T* erase(T const* position) { return erase(position, position + 1); }
   T* erase(T const* first, T const* last);

   /// Erases the first element that equals `value`; false when there is none.
   bool remove(T const& value);

   /// Keeps the storage and the mark of failure.
   void clear() { erase(begin(), end()); }

   void swap(tSSVector& other) noexcept
   {
      std::swap(_failed, other._failed);
      std::swap(_capacity, other._capacity);
      std::swap(_size, other._size);
      std::swap(_data, other._data);
   }

   friend bool operator==(tSSVector const& a, tSSVector const& b)
   {
      return std::equal(a.begin(), a.end(), b.begin(), b.end());
   }

   /// Moves the elements from `index` on up by `count` slots, doubling the capacity as needed. The size stays.
   void _insertGap(u32 index, u32 count);

private:
   /// An element that is itself a container may have run out of memory while it was copied.
   static bool _isDamaged(T const& element)
   {
      if constexpr (requires { element.failed(); })
         return element.failed();
      else
         return false;
   }

   bool _fail()
   {
      _failed = 1;
      return false;
   }

   /// Builds anew instead of assigning, so that nothing of the slot's old element lingers.
   template <typename... tArguments>
   void _store(u32 index, tArguments&&... arguments)
   {
      _allocator.destroy(_data + index);
      _allocator.construct(_data + index, std::forward<tArguments>(arguments)...);
   }

   void _copy(tSSVector const& source);
   void _reallocate(u32 capacity, u32 gapIndex, u32 gapCount);
   void _freeStorage();

   u32 _failed = 0;
   u32 _capacity = 0;
   u32 _size = 0;
   T* _data = nullptr;
   tAllocator _allocator;
};

template <typename T, typename tAllocator>
bool tSSVector<T, tAllocator>::push_back(T value)
{
   if (_size == _capacity) _reallocate(requestSize(std::max<std::uint64_t>(2 * std::uint64_t{_size}, 1)), 0, 0);
   return insert(end(), std::move(value));
}

template <typename T, typename tAllocator>
bool tSSVector<T, tAllocator>::insert(T const* position, T value)
{
   if (_isDamaged(value)) return _fail();

   u32 const index = u32(position - _data);
   _insertGap(index, 1);
   if (failed()) return false;

   _store(index, std::move(value));
   ++_size;
   return true;
}

template <typename T, typename tAllocator>
bool tSSVector<T, tAllocator>::insert(T const* position, T const* elements, u32 count)
{
   u32 const index = u32(position - _data);

   // Opening the gap moves the vector's own elements, so those are found again by index.
   uptr const ownIndex = (uptr(elements) - uptr(_data)) / sizeof(T);
   bool const own = ownIndex < _size;

   _insertGap(index, count);
   if (failed()) return false;

   for (u32 i = 0; i < count; ++i) {
      uptr const from = ownIndex + i;
      _store(index + i, own ? _data[from < index ? from : from + count] : elements[i]);
   }
   _size += count;

   if (std::none_of(_data + index, _data + index + count, _isDamaged)) return true;
   erase(_data + index, _data + index + count);
   return _fail();
}

template <typename T, typename tAllocator>
bool tSSVector<T, tAllocator>::resize(u32 size)
{
   if (size <= _size) {
      erase(_data + size, end());
      return !failed();
   }

   u32 const oldSize = _size;
   _insertGap(_size, size - _size);
   if (failed()) return false;

   // A spare slot holds a default element that may have found no memory of its own when it was built.
   for (u32 i = oldSize; i < size; ++i) {
      if (_isDamaged(_data[i])) _store(i);
      if (_isDamaged(_data[i])) return _fail();
   }
   _size = size;
   return true;
}

template <typename T, typename tAllocator>
T tSSVector<T, tAllocator>::pop_back()
{
   T last = std::move(back());
   _store(--_size);
   return last;
}

template <typename T, typename tAllocator>
T* tSSVector<T, tAllocator>::erase(T const* first, T const* last)
{
   u32 const index = u32(first - _data);
   u32 const count = u32(last - first);
   if (count == 0) return _data + index;

   for (u32 i = index; i + count < _size; ++i) _store(i, std::move(_data[i + count]));
   for (u32 i = 0; i < count; ++i) _store(--_size);
   return _data + index;
}

template <typename T, typename tAllocator>
bool tSSVector<T, tAllocator>::remove(T const& value)
{
   T* const found = std::find(begin(), end(), value);
   if (found == end()) return false;

   erase(found);
   return true;
}

template <typename T, typename tAllocator>
void tSSVector<T, tAllocator>::_insertGap(u32 index, u32 count)
{
   if (failed() || count == 0) return;

   std::uint64_t const needed = std::uint64_t{_size} + count;
   if (needed <= _capacity) {
      for (u32 i = _size; i > index; --i) _store(i - 1 + count, std::move(_data[i - 1]));
      return;
   }

   std::uint64_t capacity = std::max<u32>(_capacity, 1);
   while (capacity < needed) capacity *= 2;
   _reallocate(requestSize(capacity), index, count);
}

template <typename T, typename tAllocator>
void tSSVector<T, tAllocator>::_copy(tSSVector const& source)
{
   if (source._capacity != 0) _reallocate(source._capacity, 0, 0);
   insert(begin(), source._data, source._size);
   _failed |= source._failed;
}

template <typename T, typename tAllocator>
void tSSVector<T, tAllocator>::_reallocate(u32 capacity, u32 gapIndex, u32 gapCount)
{
   T* const storage = _allocator.allocate(capacity, nullptr);
   if (!storage) return void(_fail());

   u32 slot = 0;
   for (u32 i = 0; i < _size; ++i) {
      while (i == gapIndex && slot < gapIndex + gapCount) _allocator.construct(storage + slot++);
      _allocator.construct(storage + slot++, std::move(_data[i]));
   }
   while (slot < capacity) _allocator.construct(storage + slot++);

   _freeStorage();
   _data = storage;
   _capacity = capacity;
}

template <typename T, typename tAllocator>
void tSSVector<T, tAllocator>::_freeStorage()
{
   if (!_data) return;

   for (u32 i = 0; i < _capacity; ++i) _allocator.destroy(_data + i);
   _allocator.deallocate(_data, _capacity);
}
