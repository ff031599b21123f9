#include "kz/container/match_finder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace kz {

namespace {

constexpr long kWindow = stream::kMaxDistance;             // the farthest distance a copy reaches
constexpr long kMaxLength = stream::kMaxCopyLength;        // the longest copy
constexpr long kLowestCovered = stream::kLowestExtension;  // no copy covers positions 1 and 0
constexpr std::uint32_t kRingMask = 8191;  // chain links are kept for the last 8,192 positions
constexpr long kPadding = 32;              // zero bytes after the reversed input, for word-wide reads

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;  // the byte at p is the least significant
}

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How many of the first `cap` bytes at a and b agree. Reads up to 7 bytes past the cap.
long common_length(const std::uint8_t* a, const std::uint8_t* b, long cap) {
  for (long k = 0; k < cap; k += 8) {
    const std::uint64_t diff = load64(a + k) ^ load64(b + k);
    if (diff != 0) return std::min(cap, k + std::countr_zero(diff) / 8);
  }
  return cap;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// The key's bytes as one number (keys of 9 to 16 bytes fold their second word in).
template <int Key>
std::uint64_t key_word(const std::uint8_t* p) {
  if constexpr (Key > 8) {
    return load64(p) ^ ((load64(p + 8) << (8 * (16 - Key))) * 0xC2B2AE3D27D4EB4Full);
  } else if constexpr (Key == 8) {
    return load64(p);
  } else {
    return load64(p) & ((std::uint64_t{1} << (8 * Key)) - 1);
  }
}

// Whether the key at p is one byte value repeated.
template <int Key>
bool key_is_run(const std::uint8_t* p) {
  const std::uint64_t same = p[0] * kEveryByte;
  if constexpr (Key > 8) {
    return (load64(p) ^ same) == 0 && ((load64(p + 8) ^ same) << (8 * (16 - Key))) == 0;
  } else if constexpr (Key == 8) {
    return load64(p) == same;
  } else {
    return ((load64(p) ^ same) & ((std::uint64_t{1} << (8 * Key)) - 1)) == 0;
  }
}

// One chain: for each key slot the nearest position filed under it, and for each position the
// next older one in the same slot. Positions are numbers that grow across inputs (see Tables).
template <int Key, int SlotBits>
struct Chain {
  static constexpr int key = Key;
  // Made by the first input that uses the chain, so that a program whose inputs never need it
  // never touches its memory. Made later, its zeros are below every position number still in use.
  std::vector<std::uint32_t> head;
  std::vector<std::uint32_t> prev;

  void make() {
    if (!head.empty()) return;
    head.assign(std::size_t{1} << SlotBits, 0);
    prev.assign(kRingMask + 1, 0);
  }

  static std::uint32_t slot(const std::uint8_t* p) {
    if constexpr (Key == 2 && SlotBits == 16) {
      return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
    } else {
      return static_cast<std::uint32_t>((key_word<Key>(p) * 0x9E3779B97F4A7C15ull) >> (64 - SlotBits));
    }
  }
  void file(std::uint32_t g, const std::uint8_t* p) {
    std::uint32_t& h = head[slot(p)];
    prev[g & kRingMask] = h;
    h = g;
  }
  void clear() { std::fill(head.begin(), head.end(), 0); }
};

}  // namespace

struct MatchFinder::Tables {
  // Positions are numbered across inputs: local position i of the current input is base + i.
  // Each input starts more than a window beyond the last number of the one before, so every
  // entry left from an earlier input (and every 0 of a fresh table) is below base.
  std::uint32_t base = 0;
  std::uint32_t next_base = kWindow + 1;
  long n = 0;
  long filed = 0;                 // local positions below this are in the chains
  std::vector<std::uint8_t> rev;  // the input reversed, then kPadding zeros
  // Stretches of one byte value, the zero padding included: the one holding the last position
  // looked at, and the end of every stretch of 2 or more, kept at its first position.
  long run_start = 0;
  long run_end = -1;
  std::vector<std::int32_t> run_end_at;

  Chain<2, 16> two;
  Chain<4, 13> four;
  Chain<12, 13> twelve;

  // Makes run_start and run_end describe the stretch holding x (x never goes back).
  void track(long x) {
    if (x <= run_end) return;
    run_start = x;
    const std::uint8_t* r = rev.data();
    if (r[x + 1] != r[x]) {
      run_end = x;
      return;
    }
    const std::uint64_t same = r[x] * kEveryByte;
    const long end = n + kPadding;
    long k = x + 2;
    while (k + 8 <= end && load64(r + k) == same) k += 8;
    while (k < end && r[k] == r[x]) ++k;
    run_end = k - 1;
    run_end_at[x] = static_cast<std::int32_t>(run_end);
  }
};

namespace {

using Tables = MatchFinder::Tables;
// `exact`: the chain's slots are the key's bytes themselves, so a chain holds one key alone.
struct UseTwo {
  static auto& of(Tables& t) { return t.two; }
  static constexpr int key = 2;
  static constexpr bool exact = true;
};
struct UseFour {
  static auto& of(Tables& t) { return t.four; }
  static constexpr int key = 4;
  static constexpr bool exact = false;
};
struct UseTwelve {
  static auto& of(Tables& t) { return t.twelve; }
  static constexpr int key = 12;
  static constexpr bool exact = false;
};

// Files every position below i. Inside a stretch of one byte, a chain whose key is all that
// byte gets only the stretch's first position, which stands for all of them.
template <class... Use>
[[gnu::always_inline]] inline void file_up_to(Tables& t, long i) {
  constexpr long longest = std::max({Use::key...});
  const std::uint8_t* const rev = t.rev.data();
  while (t.filed < i) {
    const long x = t.filed;
    if (x > t.run_end && rev[x + 1] != rev[x]) {  // a byte of its own: every chain files it
      const std::uint32_t g = t.base + static_cast<std::uint32_t>(x);
      (Use::of(t).file(g, rev + x), ...);
      ++t.filed;
      continue;
    }
    t.track(x);
    const long run = t.run_end - x + 1;
    const bool inside = x != t.run_start;
    if (inside && run >= longest) {
      t.filed = std::min(i, t.run_end - longest + 2);
      continue;
    }
    const std::uint32_t g = t.base + static_cast<std::uint32_t>(x);
    ((inside && run >= Use::key ? void() : Use::of(t).file(g, rev + x)), ...);
    ++t.filed;
  }
}

struct Search {
  Tables& t;
  long i;
  const std::uint8_t* rev;
  const std::uint8_t* cur;
  long window_start;
  long run_i;
  long cap;  // no candidate is longer than this
};

// The nearest longest candidate among those of at least the chain's key length, if any.
// JG is the chain's head for our key: the nearest position filed under it.
template <class Use>
[[gnu::always_inline]] inline bool search_chain(Search& s, Match& out, std::uint32_t jg) {
  constexpr long key = Use::key;
  if (key > s.cap) return false;
  auto& chain = Use::of(s.t);
  const std::uint8_t* const rev = s.rev;
  const std::uint8_t* const cur = s.cur;
  const long cap = s.cap;
  long best = key - 1;  // a candidate counts here only when it reaches the key's length
  long best_j = -1;
  auto consider = [&](long j) {
    const std::uint8_t* cand = rev + j;
    // A longer copy must agree on the bytes up to `best`: try the last four of them first.
    if (best >= 3 ? load32(cand + best - 3) != load32(cur + best - 3) : cand[best] != cur[best]) return;
    const long len = common_length(cand, cur, cap);
    if (len > best) {
      best = len;
      best_j = j;
    }
  };
  // A stretch of one byte value b, filed by its first position s and ending at e, stands for the
  // candidates s .. e - key + 1. When our bytes start with b repeated `key` times or more, a
  // candidate j of the stretch matches e - j + 1 bytes if that is below r (our own stretch,
  // capped), at least r if it is r, and exactly r if more: nearer positions match less, farther
  // ones no more, so only the position whose stretch is r long, or the first if the stretch is
  // shorter, can win. A stretch of another value cannot reach the key's length.
  const bool in_run = s.run_i >= key;
  const long r = std::min(s.run_i, cap);
  auto consider_run = [&](long first, long lowest) {
    const long e = s.t.run_end_at[first];
    const long top = std::min(e - key + 1, s.i - 1);
    if (top >= lowest) consider(std::clamp(e - r + 1, lowest, top));
  };

  const std::uint32_t base = s.t.base;
  if constexpr (Use::exact) {
    // Every position in this chain starts with our two bytes: all of them are stretches of our
    // byte (filed by their first position) when our two bytes are alike, and none is otherwise.
    if (in_run) {
      while (jg >= base) {
        const long j = static_cast<long>(jg - base);
        if (j < s.window_start) {
          consider_run(j, s.window_start);
          break;
        }
        consider_run(j, j);
        if (best == cap) break;
        jg = chain.prev[jg & kRingMask];
      }
    } else {
      while (jg >= base) {
        const long j = static_cast<long>(jg - base);
        if (j < s.window_start) break;
        consider(j);
        if (best == cap) break;
        jg = chain.prev[jg & kRingMask];
      }
    }
  } else {
    while (jg >= base) {
      const long j = static_cast<long>(jg - base);
      if (j < s.window_start) {  // only a stretch of ours can still reach into the window
        if (in_run && rev[j] == cur[0] && key_is_run<key>(rev + j)) consider_run(j, s.window_start);
        break;
      }
      const bool run_entry = key_is_run<key>(rev + j);
      const bool ours = run_entry && in_run && rev[j] == cur[0];
      if (run_entry) {
        if (ours) consider_run(j, j);
      } else {
        consider(j);
      }
      if (best == cap) break;
      jg = chain.prev[jg & kRingMask];
    }
  }
  if (best_j >= 0) {
    out = {best, s.i - best_j};
    return true;
  }
  s.cap = key - 1;
  return false;
}

template <class... Use>
[[gnu::always_inline]] inline Match find(Tables& t, long p) {
  // Lengths are capped at 256 and at the extension limit: from p down to position 2.
  const long lim = std::min(kMaxLength, p - kLowestCovered + 1);
  if (lim < 2) return {};
  const long i = t.n - 1 - p;
  // The slots of a position a little further on are likely asked for soon: start fetching them.
  (__builtin_prefetch(&Use::of(t).head[Use::of(t).slot(t.rev.data() + i + 4)]), ...);
  file_up_to<Use...>(t, i);
  // Our own stretch: a byte unlike the next one is a stretch of 1 (or the end of a longer one).
  const std::uint8_t* const cur = t.rev.data() + i;
  long run_i = 1;
  if (cur[1] == cur[0]) {
    t.track(i);
    run_i = t.run_end - i + 1;
  }
  Search s{t, i, t.rev.data(), cur, std::max(0L, i - kWindow), run_i, lim};
  if constexpr (sizeof...(Use) > 1) {
    // No copy at all unless the nearest position filed under our 2-byte slot is in reach (or
    // stands for a stretch that reaches into the window).
    const std::uint32_t jg = t.two.head[t.two.slot(s.cur)];
    if (jg < t.base) return {};
    const long j = static_cast<long>(jg - t.base);
    if (j < s.window_start && !(key_is_run<2>(s.rev + j) && t.run_end_at[j] - 1 >= s.window_start)) return {};
  }
  Match out;
  if constexpr (sizeof...(Use) == 1) {
    // One chain: its slot for our key is looked up once, for the search and then to file our own
    // position, which the search of the next position would otherwise file by looking it up again.
    // Only a byte of its own is filed here; a stretch is left to file_up_to.
    auto& chain = (Use::of(t), ...);
    std::uint32_t& head = chain.head[chain.slot(cur)];
    (search_chain<Use>(s, out, head), ...);
    if (i > t.run_end && cur[1] != cur[0]) {
      const std::uint32_t g = t.base + static_cast<std::uint32_t>(i);
      chain.prev[g & kRingMask] = head;
      head = g;
      t.filed = i + 1;
    }
  } else {
    (search_chain<Use>(s, out, Use::of(t).head[Use::of(t).slot(cur)]) || ...);
  }
  return out;
}

// The chains to use for an input, from how many byte values a sample of it shows. With many values
// 2-byte keys are already rare and one chain is cheapest; with few, 2- and 4-byte keys repeat
// often, and a chain of longer keys keeps the walks short. Any choice finds the same copies.
// From position p down, the first position with a copy: p is left there (or at -1).
template <class... Use>
Match next_copy(Tables& t, long& p) {
  for (; p >= 0; --p) {
    const Match copy = find<Use...>(t, p);
    if (copy.length >= 2) return copy;
  }
  return {};
}

template <class... Use>
Match find_at(Tables& t, long p) {
  return find<Use...>(t, p);
}

struct Config {
  Match (*at)(Tables&, long);
  Match (*next)(Tables&, long&);
  int chains;  // 1: the 2-byte chain; 2: and the 4-byte one; 3: and the 12-byte one
};

// The chains to use for an input, from how often 2-byte keys repeat in a sample of it: four
// stretches of 128 bytes (of n / 64 bytes, at least 32, for inputs below 8 KiB, whose search is
// short anyway), pairs of two equal bytes left out (stretches of one value are handled as
// stretches). The sample's collisions per pair, above the pair itself, grow with the sample's
// length over the number of different pairs; scaled to a sample of 4 x 128 bytes, they estimate
// how long a 2-byte chain is. Rare repeats (random bytes, long periods, level files): one chain is
// cheapest. Frequent repeats (text, small alphabets): chains of longer keys keep the walks short.
// Any choice finds the same copies.
Config config_for(std::span<const std::uint8_t> input) {
  std::array<std::uint16_t, 1024> counts{};
  long collisions = 0, pairs = 0;
  const std::size_t n = input.size();
  const std::size_t length = std::clamp<std::size_t>(n / 64, 32, 128);
  for (std::size_t stretch = 0; stretch < 4; ++stretch) {
    const std::size_t from = n > length ? (n - length) * stretch / 3 : 0;
    for (std::size_t k = from; k + 1 < n && k < from + length; ++k) {
      if (input[k] == input[k + 1]) continue;
      std::uint16_t& count = counts[(input[k] * 0x9E37u ^ input[k + 1] * 0x85EBu) & 1023u];
      collisions += 2 * count + 1;  // the growth of the sum of squared counts
      ++count;
      ++pairs;
    }
  }
  // (collisions - pairs) / pairs against 7 and 23 for the full sample, in proportion for a shorter one.
  const long repeats = (collisions - pairs) * 128;
  const long scaled_pairs = pairs * static_cast<long>(length);
  if (repeats < 7 * scaled_pairs) return {find_at<UseTwo>, next_copy<UseTwo>, 1};
  if (repeats < 23 * scaled_pairs) return {find_at<UseFour, UseTwo>, next_copy<UseFour, UseTwo>, 2};
  return {find_at<UseTwelve, UseFour, UseTwo>, next_copy<UseTwelve, UseFour, UseTwo>, 3};
}

}  // namespace

// The tables are made by the first reset (the 2-byte chain, about 290 KB) and by the first input
// that needs the longer chains (64 KB each), so a finder that is never used, or is forgotten and
// not used again, costs no memory and no time.
MatchFinder::MatchFinder() = default;
MatchFinder::~MatchFinder() = default;

void MatchFinder::reset(std::span<const std::uint8_t> input) {
  if (!t_) t_ = std::make_unique<Tables>();
  Tables& t = *t_;
  const long n = static_cast<long>(input.size());
  if (t.next_base > 0xF0000000u - static_cast<std::uint32_t>(n)) {  // numbers about to run out
    t.two.clear();
    t.four.clear();
    t.twelve.clear();
    t.next_base = kWindow + 1;
  }
  t.base = t.next_base;
  t.next_base = t.base + static_cast<std::uint32_t>(n) + kWindow + 1;
  t.n = n;
  t.filed = 0;
  t.run_start = 0;
  t.run_end = -1;
  t.rev.resize(static_cast<std::size_t>(n + kPadding));
  // Reversed eight bytes at a time, the rest one by one.
  std::uint8_t* const rev = t.rev.data();
  long k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t v;
    std::memcpy(&v, input.data() + k, sizeof v);
    v = __builtin_bswap64(v);
    std::memcpy(rev + n - 8 - k, &v, sizeof v);
  }
  for (; k < n; ++k) rev[n - 1 - k] = input[static_cast<std::size_t>(k)];
  std::fill(t.rev.begin() + n, t.rev.end(), 0);
  if (t.run_end_at.size() < static_cast<std::size_t>(n)) t.run_end_at.resize(static_cast<std::size_t>(n));
  const Config config = config_for(input);
  t.two.make();
  if (config.chains >= 2) t.four.make();
  if (config.chains >= 3) t.twelve.make();
  at_ = config.at;
  next_ = config.next;
}

void MatchFinder::forget() {
  t_.reset();
  at_ = nullptr;
  next_ = nullptr;
}

Match MatchFinder::at(long p) { return at_(*t_, p); }

Match MatchFinder::next(long& p) { return next_(*t_, p); }

}  // namespace kz
