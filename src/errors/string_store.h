#ifndef PAGITOR_ERRORS_STRING_STORE_H_
#define PAGITOR_ERRORS_STRING_STORE_H_

#include <cstddef>

namespace pagitor {

/// The accounting of the one store that every text of the run is taken from.
///
/// Texts are not kept here; only their room is counted, as the original
/// 64 KB data area would have: each text costs its length rounded up to an
/// even number plus 2 bytes of bookkeeping (the empty text costs nothing),
/// and blocks for open files are taken from the top.
class StringStore {
 public:
  /// Bytes the store offers in a full 64 KB data area.
  static constexpr std::size_t kCapacity = 61387;
  /// Fewest bytes a run can start with.
  static constexpr std::size_t kMinimum = 256;

  /// The room a text of |length| bytes takes.
  static constexpr std::size_t cost(std::size_t length) {
    return length == 0 ? 0 : ((length + 1) & ~std::size_t{1}) + 2;
  }

  /// Empties the store and sets its size; raises kOutOfMemory below kMinimum.
  void reset(std::size_t capacity = kCapacity);
  /// Allocates room for a new text of |length| bytes; raises
  /// kOutOfStringSpace when it does not fit.
  void allocate(std::size_t length);
  /// Gives back the room of a text of |length| bytes.
  void release(std::size_t length);
  /// Replaces a live text of |from| bytes by a copy of |to| bytes; the copy
  /// is made while the old text still takes its room. Raises kOutOfStringSpace when both
  /// do not fit together.
  void lengthen(std::size_t from, std::size_t to);
  /// Allocates a block of |bytes| from the top for an open file; raises
  /// kOutOfMemory.
  void allocateBlock(std::size_t bytes);
  /// Gives back a block allocated with allocateBlock.
  void releaseBlock(std::size_t bytes);
  /// The length a live text of |length| bytes reaches when it is lengthened
  /// one byte at a time until lengthen() raises kOutOfStringSpace: at least |length|.
  std::size_t longestByOneByte(std::size_t length) const {
    // Growing a text from k - 1 to k bytes needs room for both copies:
    // cost(k - 1) + cost(k), which is 4 for k = 1 and 2k + 4 from k = 2 on.
    const std::size_t room = available() + cost(length);
    std::size_t longest = 0;
    if (room >= 8) {
      longest = (room - 4) / 2;
    } else if (room >= 4) {
      longest = 1;
    }
    return longest > length ? longest : length;
  }
  /// Bytes still free for texts.
  std::size_t available() const { return capacity_ - blocks_ - used_; }

 private:
  std::size_t capacity_ = kCapacity;
  std::size_t used_ = 0;
  std::size_t blocks_ = 0;
};

}  // namespace pagitor

#endif  // PAGITOR_ERRORS_STRING_STORE_H_
