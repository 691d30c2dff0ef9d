// The string of the module and its drivers. It takes no lock, and whatever allocates is for tasks only.
#pragma once

#include <qvzor/allocator.h>

#include <string_view>

/// A text that marks itself as failed, instead of throwing, when memory runs out. A failed string keeps its text for
/// good; callers report it as kStatusMemoryFull. A copy starts sound, a move carries the mark.
///
/// The forms that take a `char const*` stop at its NUL. Those that take a string or a character go by length, so a
/// string can hold NULs. A position and a count are cut to what the string has. A source may lie in the string itself.
template <typename tChar, typename tTraits = tChar, typename tAllocator = tSSAllocator<tChar>>
class tSSBasicString {
public:
   tSSBasicString() : tSSBasicString(tAllocator{}) {}
   explicit tSSBasicString(tAllocator const& allocator);
   tSSBasicString(tChar const* text, tAllocator const& allocator = {});
   tSSBasicString(tSSBasicString const& source, u32 position, u32 count, tAllocator const& allocator = {});
   tSSBasicString(tSSBasicString const& source) : tSSBasicString(source, 0, source.length()) {}
   tSSBasicString(tSSBasicString&& source) noexcept;
   ~tSSBasicString();

   tSSBasicString& operator=(tChar const* text) { return assign(text); }
   // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): assign copies a text that lies in its own buffer safely.
   tSSBasicString& operator=(tSSBasicString const& source) { return assign(source); }
   tSSBasicString& operator=(tSSBasicString&& source) noexcept;

   bool failed() const { return _failed != 0; }
   bool empty() const { return length() == 0; }
   u32 length() const { return _size == 0 ? 0 : _size - 1; }
   u32 size() const { return length(); }
   u32 capacity() const { return _capacity; }

   /// Never null: a string without a buffer reads as empty.
   tChar const* c_str() const { return _data ? _data : &kTerminator; }
   std::basic_string_view<tChar> view() const { return {c_str(), length()}; }

   tChar& operator[](u32 index) { return _data[index]; }
   tChar operator[](u32 index) const { return c_str()[index]; }
   tChar* begin() { return _data; }
   tChar const* begin() const { return _data; }
   tChar* end() { return _data + length(); }
   tChar const* end() const { return _data + length(); }

   /// Grows the buffer to the next multiple of 32 above `count`.
   void reserve(u32 count);
   void clear() { assign(u32{0}, kTerminator); }

   tSSBasicString& assign(tChar const* text);
   tSSBasicString& assign(tChar const* text, u32 count);
   tSSBasicString& assign(tSSBasicString const& source) { return assign(source, 0, source.length()); }
   tSSBasicString& assign(tSSBasicString const& source, u32 position, u32 count);
   tSSBasicString& assign(u32 count, tChar character);

   tSSBasicString& append(tChar const* text);
   tSSBasicString& append(tChar const* text, u32 count);
   tSSBasicString& append(tSSBasicString const& source) { return append(source, 0, source.length()); }
   tSSBasicString& append(tSSBasicString const& source, u32 position, u32 count);
   tSSBasicString& append(u32 count, tChar character);

   tSSBasicString& operator+=(tChar const* text) { return append(text); }
   tSSBasicString& operator+=(tSSBasicString const& source) { return append(source); }
   tSSBasicString& operator+=(tChar character) { return append(1, character); }

   /// -1, 0 or 1. Bytes compare as unsigned, and a prefix sorts before the longer text.
   i32 compare(tChar const* text) const;
   i32 compare(u32 position, u32 count, tChar const* text, u32 textCount) const;
   i32 compare(tSSBasicString const& other) const { return compare(0, length(), other, 0, other.length()); }
   i32 compare(u32 position, u32 count, tSSBasicString const& other, u32 otherPosition, u32 otherCount) const;

   bool operator==(tChar const* text) const { return compare(text) == 0; }
   bool operator==(tSSBasicString const& other) const { return compare(other) == 0; }

private:
   using tView = std::basic_string_view<tChar>;

   static constexpr tChar kTerminator{};

   tView _range(u32 position, u32 count) const;
   tChar* _grow(std::uint64_t count);
   tSSBasicString& _write(u32 position, tView text, std::uint64_t reservation);
   tSSBasicString& _fill(u32 position, u32 count, tChar character);
   void _terminate(u32 length);

   u32 _failed = 0;
   tChar* _data = nullptr;
   u32 _capacity = 0;
   u32 _size = 0; ///< With the terminator; 0 without a buffer.
   tAllocator _allocator;
};

/// The module holds the code of the one instance there is.
extern template class tSSBasicString<char>;

using tSSString = tSSBasicString<char>;
