// The object type of our JSON values: members in one vector, kept sorted by key. The files are
// written with their keys sorted, so objects keep the order std::map gave them and every
// written byte stays the same, while a parse appends in order (no node per member) and a
// lookup searches one block of memory. Unlike std::map, adding a member moves the others:
// hold no pointer into an object across an insertion into it.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace vaskel {

// The compare and allocator parameters are the JSON library's; keys compare as std::less<>.
template <class Key, class T, class IgnoredCompare = std::less<>, class IgnoredAllocator = void>
class SortedMap : public std::vector<std::pair<Key, T>> {
  using Members = std::vector<std::pair<Key, T>>;

 public:
  using key_type = Key;
  using mapped_type = T;
  using key_compare = std::less<>;
  using typename Members::const_iterator;
  using typename Members::iterator;
  using typename Members::size_type;
  using typename Members::value_type;

  SortedMap() = default;
  template <class Allocator, class = std::enable_if_t<!std::is_same_v<std::decay_t<Allocator>, SortedMap>>>
  explicit SortedMap(const Allocator& /*unused*/) {}
  template <class It>
  SortedMap(It first, It last) {
    insert(first, last);
  }
  SortedMap(std::initializer_list<value_type> members) { insert(members.begin(), members.end()); }

  template <class K>
  iterator find(const K& key) {
    return this->begin() + (std::as_const(*this).find(key) - this->cbegin());
  }
  template <class K>
  const_iterator find(const K& key) const {
    // A plan has about twenty members: comparing lengths first beats halving by order there.
    if (this->size() <= kScannedSize) {
      return std::find_if(this->begin(), this->end(), [&key](const value_type& member) { return member.first == key; });
    }
    const const_iterator it = lower_bound(key);
    return it != this->end() && !(key < it->first) ? it : this->end();
  }
  template <class K>
  size_type count(const K& key) const {
    return find(key) == this->end() ? 0 : 1;
  }

  template <class K>
  T& at(const K& key) {
    return const_cast<T&>(std::as_const(*this).at(key));
  }
  template <class K>
  const T& at(const K& key) const {
    const const_iterator it = find(key);
    if (it == this->end()) throw std::out_of_range("key not found");
    return it->second;
  }

  // Keeps the member already there, as std::map does.
  template <class K, class V>
  std::pair<iterator, bool> emplace(K&& key, V&& value) {
    const iterator it = this->begin() + (lower_bound(key) - this->cbegin());
    if (it != this->end() && !(key < it->first)) return {it, false};
    return {Members::emplace(it, Key(std::forward<K>(key)), T(std::forward<V>(value))), true};
  }
  template <class K>
  T& operator[](K&& key) {
    return emplace(std::forward<K>(key), T{}).first->second;
  }

  std::pair<iterator, bool> insert(value_type&& member) {
    return emplace(std::move(member.first), std::move(member.second));
  }
  std::pair<iterator, bool> insert(const value_type& member) { return emplace(member.first, member.second); }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) emplace(first->first, first->second);
  }

  template <class K, class = std::enable_if_t<!std::is_convertible_v<const K&, const_iterator>>>
  size_type erase(const K& key) {
    const iterator it = find(key);
    if (it == this->end()) return 0;
    Members::erase(it);
    return 1;
  }
  iterator erase(const_iterator position) { return Members::erase(position); }
  iterator erase(const_iterator first, const_iterator last) { return Members::erase(first, last); }

  // For parsers: members appended as they come, then put in order once, so that an object of
  // many members out of order costs n log n, not n squared.
  T& append(Key key, T value) { return Members::emplace_back(std::move(key), std::move(value)).second; }
  // Of a repeated key the last value appended stays, as the last member of a text wins.
  void sort_appended() {
    const auto before = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    const auto not_before = [&before](const value_type& a, const value_type& b) { return !before(a, b); };
    if (std::adjacent_find(this->begin(), this->end(), not_before) == this->end()) return;
    std::stable_sort(this->begin(), this->end(), before);
    iterator kept = this->begin();
    for (iterator run = this->begin(); run != this->end();) {
      iterator last = run;
      while (last + 1 != this->end() && !(run->first < (last + 1)->first)) ++last;
      if (kept != last) *kept = std::move(*last);
      ++kept;
      run = last + 1;
    }
    Members::erase(kept, this->end());
  }

 private:
  static constexpr size_type kScannedSize = 32;

  template <class K>
  const_iterator lower_bound(const K& key) const {
    // Members usually arrive in key order, so the end is checked first.
    if (this->empty() || this->back().first < key) return this->end();
    return std::lower_bound(this->begin(), this->end(), key,
                            [](const value_type& member, const K& wanted) { return member.first < wanted; });
  }
};

}  // namespace vaskel
