#include <qvzor/string.h>

#include <algorithm>

namespace {

constexpr u32 kCapacityStep = 32;
constexpr u32 kLargestReservation = UINT32_MAX - kCapacityStep;
constexpr u32 kWholeText = UINT32_MAX;

/// The characters before the NUL, but no more than `limit`.
std::string_view textOf(char const* text, u32 limit = kWholeText)
{
   u32 length = 0;
   while (text && length < limit && text[length] != '\0') ++length;
   return {text, length};
}

i32 order(std::string_view a, std::string_view b) { return std::clamp(a.compare(b), -1, 1); }

} // namespace

/// Answers the buffer that was replaced, if any, for the caller to free.
template <typename C, typename T, typename A>
C* tSSBasicString<C, T, A>::_grow(std::uint64_t count)
{
   std::uint64_t const capacity = count / kCapacityStep * kCapacityStep + kCapacityStep;
   if (capacity <= _capacity) return nullptr;

   C* const buffer = count <= kLargestReservation ? _allocator.allocate(u32(capacity)) : nullptr;
   if (!buffer) {
      _failed = 1;
      return nullptr;
   }

   std::copy_n(c_str(), length() + 1, buffer);
   _size = length() + 1;
   _capacity = u32(capacity);
   return std::exchange(_data, buffer);
}

template <typename C, typename T, typename A>
void tSSBasicString<C, T, A>::_terminate(u32 length)
{
   _data[length] = kTerminator;
   _size = length + 1;
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::_write(u32 position, tView text, std::uint64_t reservation) -> tSSBasicString&
{
   // The text may lie in the old buffer, which therefore goes last.
   C* const oldBuffer = _grow(reservation);
   if (!failed()) {
      tView::traits_type::move(_data + position, text.data(), text.size());
      _terminate(position + u32(text.size()));
   }
   _allocator.deallocate(oldBuffer, 0);
   return *this;
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::_fill(u32 position, u32 count, C character) -> tSSBasicString&
{
   reserve(requestSize(std::uint64_t{position} + count + 1));
   if (failed()) return *this;

   std::fill_n(_data + position, count, character);
   _terminate(position + count);
   return *this;
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::_range(u32 position, u32 count) const -> tView
{
   position = std::min(position, length());
   return {c_str() + position, std::min(count, length() - position)};
}

template <typename C, typename T, typename A>
tSSBasicString<C, T, A>::tSSBasicString(A const& allocator) : _allocator{allocator}
{
   reserve(1);
}

template <typename C, typename T, typename A>
tSSBasicString<C, T, A>::tSSBasicString(C const* text, A const& allocator) : _allocator{allocator}
{
   assign(text);
}

template <typename C, typename T, typename A>
tSSBasicString<C, T, A>::tSSBasicString(tSSBasicString const& source, u32 position, u32 count, A const& allocator)
   : _allocator{allocator}
{
   assign(source, position, count);
}

template <typename C, typename T, typename A>
tSSBasicString<C, T, A>::tSSBasicString(tSSBasicString&& source) noexcept
   : _failed{source._failed}, _data{std::exchange(source._data, nullptr)},
     _capacity{std::exchange(source._capacity, 0)}, _size{std::exchange(source._size, 0)}
{}

template <typename C, typename T, typename A>
tSSBasicString<C, T, A>::~tSSBasicString()
{
   _allocator.deallocate(std::exchange(_data, nullptr), _capacity);
   _capacity = _size = 0;
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::operator=(tSSBasicString&& source) noexcept -> tSSBasicString&
{
   _failed |= source._failed;
   if (failed()) return *this;

   std::swap(_data, source._data);
   std::swap(_capacity, source._capacity);
   std::swap(_size, source._size);
   return *this;
}

template <typename C, typename T, typename A>
void tSSBasicString<C, T, A>::reserve(u32 count)
{
   _allocator.deallocate(_grow(count), 0);
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::assign(C const* text) -> tSSBasicString&
{
   return assign(text, kWholeText);
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::assign(C const* text, u32 count) -> tSSBasicString&
{
   // A count that no buffer could hold stands for the whole text.
   tView const characters = textOf(text, count);
   return _write(0, characters, (count < kLargestReservation ? count : characters.size()) + 1);
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::assign(tSSBasicString const& source, u32 position, u32 count) -> tSSBasicString&
{
   tView const characters = source._range(position, count);
   return _write(0, characters, characters.size());
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::assign(u32 count, C character) -> tSSBasicString&
{
   return _fill(0, count, character);
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::append(C const* text) -> tSSBasicString&
{
   return append(text, kWholeText);
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::append(C const* text, u32 count) -> tSSBasicString&
{
   tView const characters = textOf(text, count);
   return _write(length(), characters, std::uint64_t{length()} + characters.size() + 1);
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::append(tSSBasicString const& source, u32 position, u32 count) -> tSSBasicString&
{
   tView const characters = source._range(position, count);
   return _write(length(), characters, std::uint64_t{length()} + characters.size() + 1);
}

template <typename C, typename T, typename A>
auto tSSBasicString<C, T, A>::append(u32 count, C character) -> tSSBasicString&
{
   return _fill(length(), count, character);
}

template <typename C, typename T, typename A>
i32 tSSBasicString<C, T, A>::compare(C const* text) const
{
   return order(view(), textOf(text));
}

template <typename C, typename T, typename A>
i32 tSSBasicString<C, T, A>::compare(u32 position, u32 count, C const* text, u32 textCount) const
{
   return order(_range(position, count), textOf(text, textCount));
}

template <typename C, typename T, typename A>
i32 tSSBasicString<C, T, A>::compare(u32 position, u32 count, tSSBasicString const& other, u32 otherPosition,
                                     u32 otherCount) const
{
   return order(_range(position, count), other._range(otherPosition, otherCount));
}

template class tSSBasicString<char>;

static_assert(!kTargetWordSize || sizeof(tSSString) == 20);
