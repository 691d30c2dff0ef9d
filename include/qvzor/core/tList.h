// A circular list whose elements carry their own links, so that joining it needs no memory and cannot fail.
#pragma once

/// The base of an element. It is in at most one list, and linked to itself while it is in none.
class tListLink {
public:
   constexpr tListLink() = default;
   tListLink(tListLink const&) = delete;
   tListLink& operator=(tListLink const&) = delete;

   bool isLinked() const { return _next != this; }

   /// Leaves the list that the element is in, if any.
   void unlink()
   {
      _previous->_next = _next;
      _next->_previous = _previous;
      _next = _previous = this;
   }

   /// Goes in front of `successor`. The element must be in no list.
   void linkBefore(tListLink& successor)
   {
      _next = &successor;
      _previous = successor._previous;
      _previous->_next = successor._previous = this;
   }

private:
   template <typename>
   friend class tList;

   tListLink* _next = this;
   tListLink* _previous = this;
};

/// Owns no element and takes no lock. A loop over it may unlink or free the element that it is at, but no other.
template <typename T>
class tList {
public:
   class tIterator {
   public:
      explicit tIterator(tListLink* link) : _link{link}, _following{link->_next} {}

      T& operator*() const { return static_cast<T&>(*_link); }
      tIterator& operator++() { return *this = tIterator{_following}; }
      bool operator==(tIterator const& other) const { return _link == other._link; }

   private:
      tListLink* _link;
      tListLink* _following;
   };

   bool empty() const { return !_head.isLinked(); }

   /// Null for an empty list.
   T* first() { return empty() ? nullptr : static_cast<T*>(_head._next); }

   /// The first element that `wanted` accepts, or null.
   template <typename tPredicate>
   T* find(tPredicate wanted)
   {
      for (T& element : *this)
         if (wanted(element)) return &element;
      return nullptr;
   }

   void prepend(T& element) { element.linkBefore(*_head._next); }
   void append(T& element) { element.linkBefore(_head); }

   tIterator begin() { return tIterator{_head._next}; }
   tIterator end() { return tIterator{&_head}; }

private:
   tListLink _head;
};
