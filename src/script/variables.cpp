#include "script/variables.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>

namespace zx::script {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline std::uint64_t load_word(const char* data) {
  std::uint64_t word;
  std::memcpy(&word, data, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

inline std::uint64_t byte_at(const char* data, std::size_t i) {
  return static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
}

// Up to eight bytes of text as one little-endian word, zero-padded. Two
// overlapping loads instead of a loop: most variable names are short.
inline std::uint64_t load_word(const char* data, std::size_t size) {
  if (size >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, data, 4);
    std::memcpy(&high, data + size - 4, 4);
    if constexpr (std::endian::native == std::endian::big) {
      low = __builtin_bswap32(low);
      high = __builtin_bswap32(high);
    }
    return low | (static_cast<std::uint64_t>(high) << (8 * (size - 4)));
  }
  if (size == 0) return 0;
  return byte_at(data, 0) | byte_at(data, size / 2) | byte_at(data, size - 1);
}

// A to Z made lower case in all eight bytes at once; every other byte,
// including those above 0x7F, stays as it is.
inline std::uint64_t fold_word(std::uint64_t word) {
  const std::uint64_t low7 = word & ~kHighBits;
  const std::uint64_t at_least_a = low7 + (0x80 - 'A') * kEveryByte;
  const std::uint64_t above_z = low7 + (0x80 - 'Z' - 1) * kEveryByte;
  const std::uint64_t upper = at_least_a & ~above_z & ~word & kHighBits;
  return word | (upper >> 2);
}

// Eight folded bytes per multiply: names are looked up on every reference of
// every expansion, so the hash must not cost a multiply per character. The
// first eight folded bytes are kept with the entry: they settle the
// comparison of a name of up to eight bytes in one step.
inline NameKey key_of(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const std::size_t size = name.size();
  std::uint64_t hash = size * kMultiplier;
  std::uint64_t head;
  if (size <= 8) {
    head = fold_word(load_word(name.data(), size));
    hash = (hash ^ head) * kMultiplier;
  } else {
    head = fold_word(load_word(name.data()));
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      hash = (hash ^ fold_word(load_word(name.data() + i))) * kMultiplier;
      hash ^= hash >> 29;
    }
    if (i < size) hash = (hash ^ fold_word(load_word(name.data() + i, size - i))) * kMultiplier;
  }
  hash ^= hash >> 32;
  hash *= 0xD6E8FEB86659FD93ull;
  hash ^= hash >> 32;
  return NameKey{head, size, static_cast<std::uint32_t>(hash)};
}

// Most texts the store scans or compares are a few bytes long: for those a
// plain loop costs less than the library call.
inline std::size_t find_char(std::string_view text, char c, std::size_t from = 0) {
  constexpr std::size_t kShortScan = 8;
  if (from >= text.size()) return std::string_view::npos;
  if (text.size() - from > kShortScan) return text.find(c, from);
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

inline bool same_text(std::string_view a, std::string_view b) {
  constexpr std::size_t kShortCompare = 64;
  if (a.size() != b.size()) return false;
  if (a.size() > kShortCompare) return a == b;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    if (load_word(a.data() + i) != load_word(b.data() + i)) return false;
  }
  return i == a.size() || load_word(a.data() + i, a.size() - i) == load_word(b.data() + i, b.size() - i);
}

// Room for the variables a run seeds before the first statement, so a fresh
// store does not grow at once.
constexpr std::size_t kInitialSlots = 256;

// Most writes of the engine's own variables store the value they already
// hold (the clock and the cancel state before every statement), and a
// comparison costs less than a copy.
inline void replace_value(std::string& stored, std::string_view value) {
  if (!same_text(stored, value)) stored.assign(value);
}

std::uint64_t next_generation() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

inline bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    if (fold_word(load_word(a.data() + i)) != fold_word(load_word(b.data() + i))) return false;
  }
  const std::size_t rest = a.size() - i;
  return rest == 0 || fold_word(load_word(a.data() + i, rest)) == fold_word(load_word(b.data() + i, rest));
}

}  // namespace

bool names_equal(std::string_view a, std::string_view b) { return equal_folded(a, b); }

bool truth(std::string_view text) { return text == "-1" || names_equal(text, "TRUE"); }

std::string_view truth_text(bool value) { return value ? "TRUE" : "FALSE"; }

std::string encode_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t last = 0;
  for (std::size_t i = find_char(text, '\r'); i != std::string_view::npos; i = find_char(text, '\r', i)) {
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      out.append(text, last, i - last);
      out.append(kNewlineEscape);
      i += 2;
      last = i;
    } else {
      ++i;
    }
  }
  out.append(text, last);
  return out;
}

std::string decode_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t last = 0;
  for (std::size_t i = find_char(text, '$'); i != std::string_view::npos; i = find_char(text, '$', i)) {
    if (names_equal(text.substr(i, kNewlineEscape.size()), kNewlineEscape)) {
      out.append(text, last, i - last);
      out.append("\r\n");
      i += kNewlineEscape.size();
      last = i;
    } else {
      ++i;
    }
  }
  out.append(text, last);
  return out;
}

// ---- compiler variables ---------------------------------------------------------

namespace {

// Replaces every "#" + name + "#" in text (letter case ignored), left to right
// without overlaps and without scanning inserted values. False when the
// inserted bytes would pass budget: text then holds the replacements made so
// far and the rest unchanged.
bool replace_compiler_reference(std::string& text, std::string_view name, std::string_view value,
                                std::size_t& budget) {
  const std::size_t reference_size = name.size() + 2;
  std::string out;
  std::size_t last = 0;
  bool replaced = false;
  bool within_budget = true;
  for (std::size_t i = text.find('#'); i != std::string::npos; i = text.find('#', i)) {
    const bool match = i + reference_size <= text.size() && text[i + reference_size - 1] == '#' &&
                       names_equal(std::string_view(text).substr(i + 1, name.size()), name);
    if (!match) {
      ++i;
      continue;
    }
    if (value.size() > budget) {
      within_budget = false;
      break;
    }
    budget -= value.size();
    out.append(text, last, i - last);
    out.append(value);
    i += reference_size;
    last = i;
    replaced = true;
  }
  if (replaced) {
    out.append(text, last);
    text = std::move(out);
  }
  return within_budget;
}

}  // namespace

std::string expand_compiler_variables(std::string_view text, std::span<const NamedValue> table,
                                      const CompilerNotice& notice, const ExpansionLimits& limits) {
  std::string current(text);
  if (current.find('#') == std::string::npos) return current;
  for (std::size_t pass = 0;; ++pass) {
    std::string result = current;
    std::size_t budget = limits.max_inserted_bytes;
    for (const NamedValue& variable : table) {
      if (variable.name.empty()) continue;
      if (!replace_compiler_reference(result, variable.name, variable.value, budget)) return result;
    }
    const bool another_pass = result.find('#') != std::string::npos && result != current;
    if (!another_pass || pass >= limits.max_compiler_passes) return result;
    if (notice) notice(result);
    current = std::move(result);
  }
}

// ---- the store -------------------------------------------------------------------

VariableName::VariableName(std::string_view name) : text_(name), key_(key_of(name)) {}

TVariableManager::TVariableManager() : generation_(next_generation()), slots_(kInitialSlots, Slot{}) {}

inline std::size_t TVariableManager::find_locked(std::string_view name, const NameKey& key) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key.hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.index == kNoEntry) return kNotFound;
    if (slot.hash != key.hash) continue;
    const Entry& entry = entries_[slot.index];
    if (entry.head != key.head || entry.name.size() != key.size) continue;
    if (key.size <= 8 || equal_folded(std::string_view(entry.name).substr(8), name.substr(8))) return slot.index;
  }
}

std::size_t TVariableManager::find_and_remember_locked(const VariableName& name) const {
  const std::size_t index = find_locked(name.text_, name.key_);
  if (index != kNotFound) {
    name.generation_ = generation_;
    name.index_ = static_cast<std::uint32_t>(index);
    entries_[index].watched = true;
  }
  return index;
}

void TVariableManager::write_locked(Entry& entry, std::string_view value) {
  if (same_text(entry.value, value)) return;
  entry.value.assign(value);
  if (entry.watched) watched_changed_.store(true, std::memory_order_release);
}

void TVariableManager::grow_locked() {
  std::vector<Slot> grown(slots_.size() * 2, Slot{});
  const std::size_t mask = grown.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.index == kNoEntry) continue;
    std::size_t i = slot.hash & mask;
    while (grown[i].index != kNoEntry) i = (i + 1) & mask;
    grown[i] = slot;
  }
  slots_ = std::move(grown);
}

void TVariableManager::insert_locked(std::string_view name, std::string_view value, const NameKey& key) {
  // At most half the slots in use keeps probe runs short.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow_locked();
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = key.hash & mask;
  while (slots_[i].index != kNoEntry) i = (i + 1) & mask;
  entries_.push_back(Entry{std::string(name), std::string(value), key.head});
  watched_changed_.store(true, std::memory_order_release);
  slots_[i] = Slot{static_cast<std::uint32_t>(entries_.size() - 1), key.hash};
}

void TVariableManager::set(std::string_view name, std::string_view value) {
  if (name.empty()) return;
  const NameKey key = key_of(name);
  std::lock_guard lock(mutex_);
  const std::size_t index = find_locked(name, key);
  if (index == kNotFound) {
    insert_locked(name, value, key);
  } else {
    write_locked(entries_[index], value);
  }
}

void TVariableManager::set_locked(const VariableName& name, std::string_view value) {
  if (name.text_.empty()) return;
  const std::size_t index = find_locked(name);
  if (index == kNotFound) {
    insert_locked(name.text_, value, name.key_);
  } else {
    replace_value(entries_[index].value, value);
  }
}

std::optional<std::string> TVariableManager::find(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  const NameKey key = key_of(name);
  std::lock_guard lock(mutex_);
  const std::size_t index = find_locked(name, key);
  if (index == kNotFound) return std::nullopt;
  return entries_[index].value;
}

std::string TVariableManager::get(std::string_view name) const {
  std::optional<std::string> value = find(name);
  return value ? std::move(*value) : std::string();
}

bool TVariableManager::exists(std::string_view name) const {
  if (name.empty()) return false;
  const NameKey key = key_of(name);
  std::lock_guard lock(mutex_);
  return find_locked(name, key) != kNotFound;
}

void TVariableManager::clear() {
  std::lock_guard lock(mutex_);
  // Release the memory too: validation fills the store with every declared
  // name just before a run clears it again.
  std::vector<Entry>().swap(entries_);
  std::vector<Slot>(kInitialSlots, Slot{}).swap(slots_);
  generation_ = next_generation();
  watched_changed_.store(true, std::memory_order_release);
}

std::size_t TVariableManager::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t TVariableManager::list_all(std::vector<std::string>& lines) const {
  lines.clear();
  std::lock_guard lock(mutex_);
  lines.reserve(entries_.size() * 2);
  for (const Entry& entry : entries_) {
    lines.push_back(entry.name);
    lines.push_back(entry.value);
  }
  return lines.size();
}

bool TVariableManager::protected_locked(std::string_view name) const {
  for (const std::string& protected_name : command_line_names_) {
    if (names_equal(protected_name, name)) return true;
  }
  return false;
}

void TVariableManager::assign(std::string_view name, std::string_view value,
                              std::string_view origin) {
  if (name.empty()) return;
  const NameKey key = key_of(name);
  // One lock for the existence test, the protection test and the write, so a
  // worker's set() cannot slip in between them.
  std::lock_guard lock(mutex_);
  const std::size_t index = find_locked(name, key);
  if (index == kNotFound) {
    insert_locked(name, value, key);
    return;
  }
  if (silent_ && origin != kOriginInjectOverrideCommandLine && protected_locked(name)) return;
  write_locked(entries_[index], value);
}

void TVariableManager::create_and_assign(std::string_view name, std::string_view value, std::string_view origin) {
  if (name.empty()) return;
  const NameKey key = key_of(name);
  std::lock_guard lock(mutex_);
  const std::size_t index = find_locked(name, key);
  const bool kept = silent_ && origin != kOriginInjectOverrideCommandLine && protected_locked(name);
  if (index == kNotFound) {
    insert_locked(name, kept ? std::string_view() : value, key);
  } else if (!kept) {
    write_locked(entries_[index], value);
  }
}

void TVariableManager::Locked::set(const VariableName& name, std::string_view value) {
  store_.set_locked(name, value);
}

void TVariableManager::Locked::assign(const VariableName& name, std::string_view value, std::string_view origin) {
  const std::size_t index = store_.find_locked(name);
  if (index == kNotFound) {
    store_.set_locked(name, value);
    return;
  }
  if (store_.silent_ && origin != kOriginInjectOverrideCommandLine && store_.protected_locked(name.text_)) return;
  replace_value(store_.entries_[index].value, value);
}

void TVariableManager::Locked::set_silent(bool silent) { store_.silent_ = silent; }

void TVariableManager::set_silent(bool silent) {
  std::lock_guard lock(mutex_);
  if (silent_ != silent) watched_changed_.store(true, std::memory_order_release);
  silent_ = silent;
}

bool TVariableManager::silent() const {
  std::lock_guard lock(mutex_);
  return silent_;
}

void TVariableManager::set_command_line_variables(std::span<const NamedValue> variables) {
  std::vector<std::string> names;
  names.reserve(variables.size());
  for (const NamedValue& variable : variables) names.push_back(variable.name);
  std::lock_guard lock(mutex_);
  command_line_names_ = std::move(names);
  // Protection decides whether later writes take effect.
  watched_changed_.store(true, std::memory_order_release);
}

void TVariableManager::set_limits(const ExpansionLimits& limits) {
  max_substitutions_.store(limits.max_substitutions, std::memory_order_relaxed);
  max_inserted_bytes_.store(limits.max_inserted_bytes, std::memory_order_relaxed);
  max_compiler_passes_.store(limits.max_compiler_passes, std::memory_order_relaxed);
}

ExpansionLimits TVariableManager::limits() const {
  ExpansionLimits limits;
  limits.max_substitutions = max_substitutions_.load(std::memory_order_relaxed);
  limits.max_inserted_bytes = max_inserted_bytes_.load(std::memory_order_relaxed);
  limits.max_compiler_passes = max_compiler_passes_.load(std::memory_order_relaxed);
  return limits;
}

// ---- expansion -------------------------------------------------------------------

namespace {

// An inserted value that is not fully scanned yet: [begin, end) of the value
// buffer, scanned up to position.
struct PendingValue {
  std::size_t begin;
  std::size_t position;
  std::size_t end;
};

// Buffers of the expansions on one thread, kept between calls: allocations
// are the largest cost of expanding a short text. Expansion never runs
// another expansion on the same thread while it uses them.
struct ExpansionScratch {
  std::string values;
  std::vector<PendingValue> stack;
};

thread_local ExpansionScratch expansion_scratch;

// Capacity kept for the next expansion; a text that needed more (a whole file
// in a variable, a runaway cycle) gives its memory back.
constexpr std::size_t kScratchKeptBytes = 64 * 1024;

}  // namespace

// The part of the text not scanned yet: the rest of the input with inserted
// values in front of it. Values are kept as a stack in one buffer, so
// inserting one costs a copy of the value and never a move of the text behind
// it; this keeps expansion linear in the length of the texts.
class TVariableManager::PendingText {
 public:
  explicit PendingText(std::string_view input)
      : input_(input), values_(expansion_scratch.values), stack_(expansion_scratch.stack) {
    values_.clear();
    stack_.clear();
  }
  PendingText(const PendingText&) = delete;
  PendingText& operator=(const PendingText&) = delete;
  ~PendingText() {
    if (values_.capacity() > kScratchKeptBytes) std::string().swap(values_);
    if (stack_.capacity() * sizeof(PendingValue) > kScratchKeptBytes) {
      std::vector<PendingValue>().swap(stack_);
    }
  }

  // The next contiguous piece of the pending text; empty when all is scanned.
  std::string_view current() {
    while (!stack_.empty()) {
      const PendingValue& top = stack_.back();
      if (top.position < top.end) return std::string_view(values_).substr(top.position, top.end - top.position);
      values_.resize(top.begin);
      stack_.pop_back();
    }
    return input_.substr(input_position_);
  }

  // Consumes n bytes of current().
  void advance(std::size_t n) {
    if (stack_.empty()) {
      input_position_ += n;
    } else {
      stack_.back().position += n;
    }
  }

  void push(std::string_view value, bool quoted) {
    current();  // drop finished values so their room is reused
    const std::size_t begin = values_.size();
    if (quoted) values_ += '"';
    values_.append(value);
    if (quoted) values_ += '"';
    stack_.push_back(PendingValue{begin, begin, values_.size()});
  }

  void append_rest_to(std::string& out) {
    for (auto value = stack_.rbegin(); value != stack_.rend(); ++value) {
      out.append(values_, value->position, value->end - value->position);
    }
    out.append(input_.substr(input_position_));
    stack_.clear();
    values_.clear();
    input_position_ = input_.size();
  }

 private:
  std::string_view input_;
  std::size_t input_position_ = 0;
  std::string& values_;
  std::vector<PendingValue>& stack_;
};

TVariableManager::Lookup TVariableManager::substitute(std::string_view name, bool quoted,
                                                      std::size_t budget, PendingText& pending,
                                                      std::size_t& inserted, std::string& out) const {
  if (name.empty()) return Lookup::missing;
  const NameKey key = key_of(name);
  std::lock_guard lock(mutex_);
  const std::size_t index = find_locked(name, key);
  if (index == kNotFound) return Lookup::missing;
  const std::string& value = entries_[index].value;
  const std::size_t size = value.size() + (quoted ? 2 : 0);
  if (size > budget - inserted) return Lookup::over_limit;
  inserted += size;
  pending.advance(1);  // the closing "$"
  if (find_char(value, '$') == std::string::npos) {
    // Scanning it again would only copy it: it opens no reference.
    if (quoted) out += '"';
    out.append(value);
    if (quoted) out += '"';
  } else {
    pending.push(value, quoted);
  }
  return Lookup::substituted;
}

bool TVariableManager::expand_single_reference(std::string_view text, bool quoted, const ExpansionLimits& limits,
                                               std::string& out) const {
  const std::string_view name = text.substr(1, text.size() - 2);
  const NameKey key = key_of(name);
  std::lock_guard lock(mutex_);
  const std::size_t index = find_locked(name, key);
  if (index == kNotFound) {
    out.assign(text);
    return true;
  }
  const std::string& value = entries_[index].value;
  if (limits.max_substitutions == 0 || value.size() + (quoted ? 2 : 0) > limits.max_inserted_bytes ||
      find_char(value, '$') != std::string::npos) {
    return false;
  }
  if (quoted) out += '"';
  out.append(value);
  if (quoted) out += '"';
  return true;
}

std::string TVariableManager::expand_impl(std::string_view text, bool quoted) const {
  const std::size_t first = find_char(text, '$');
  if (first == std::string_view::npos) return std::string(text);
  const ExpansionLimits limits = this->limits();
  // Most often the text is one reference to a value without references
  // ("$NAME$"): then the result is that value.
  if (first == 0 && text.size() > 2 && find_char(text, '$', 1) == text.size() - 1) {
    std::string out;
    if (expand_single_reference(text, quoted, limits, out)) return out;
  }

  std::string out;
  out.reserve(text.size() + text.size() / 2);
  out.append(text.substr(0, first));
  PendingText pending(text.substr(first));
  std::string gathered;
  std::size_t substitutions = 0;
  std::size_t inserted = 0;

  for (std::string_view piece = pending.current(); !piece.empty(); piece = pending.current()) {
    const std::size_t opening = find_char(piece, '$');
    if (opening == std::string_view::npos) {
      out.append(piece);
      pending.advance(piece.size());
      continue;
    }
    out.append(piece.substr(0, opening));

    // The name runs to the next "$". Mostly that lies in the same piece; else
    // the name crosses the end of an inserted value into the text behind it
    // and is gathered into a buffer of its own.
    std::string_view name;
    const std::size_t closing = find_char(piece, '$', opening + 1);
    if (closing != std::string_view::npos) {
      name = piece.substr(opening + 1, closing - opening - 1);
      pending.advance(closing);
    } else {
      pending.advance(opening + 1);
      gathered.clear();
      bool closed = false;
      for (std::string_view rest = pending.current(); !rest.empty(); rest = pending.current()) {
        const std::size_t end = find_char(rest, '$');
        gathered.append(rest.substr(0, end));
        if (end != std::string_view::npos) {
          pending.advance(end);
          closed = true;
          break;
        }
        pending.advance(rest.size());
      }
      if (!closed) {
        out += '$';
        out.append(gathered);
        break;
      }
      name = gathered;
    }
    // Here the pending text starts with the closing "$".

    Lookup lookup = Lookup::over_limit;
    if (substitutions < limits.max_substitutions) {
      lookup = substitute(name, quoted, limits.max_inserted_bytes, pending, inserted, out);
    }
    switch (lookup) {
      case Lookup::substituted:
        ++substitutions;
        break;
      case Lookup::missing:
        // The closing "$" may open the next reference.
        out += '$';
        out.append(name);
        break;
      case Lookup::over_limit:
        out += '$';
        out.append(name);
        pending.append_rest_to(out);
        return out;
    }
  }
  return out;
}

std::string TVariableManager::expand(std::string_view text) const { return expand_impl(text, false); }

std::string TVariableManager::expand_quoted(std::string_view text) const {
  return expand_impl(text, true);
}

std::string TVariableManager::expand_path(std::string_view text) const {
  std::string expanded = expand(text);
  std::size_t pair = expanded.find("\\\\");
  if (pair == std::string::npos) return expanded;
  std::string out;
  out.reserve(expanded.size() + 1);
  // A network path keeps the pair that opens it.
  if (pair == 0) out += '\\';
  std::size_t last = 0;
  for (; pair != std::string::npos; pair = expanded.find("\\\\", last)) {
    out.append(expanded, last, pair + 1 - last);
    last = pair + 2;
  }
  out.append(expanded, last);
  return out;
}

std::string TVariableManager::value_of_reference(std::string_view text, Missing missing) const {
  std::string_view name = text;
  if (text.size() >= 2 && text.front() == '$' && find_char(text, '$', 1) == text.size() - 1) {
    name = text.substr(1, text.size() - 2);
  }
  std::optional<std::string> value = find(name);
  if (!value) return missing == Missing::marker ? std::string(kMissingVariableMarker) : std::string();
  return expand(*value);
}

void TVariableManager::set_compiler_variables(std::vector<NamedValue> table) {
  auto shared = std::make_shared<const std::vector<NamedValue>>(std::move(table));
  std::lock_guard lock(mutex_);
  compiler_variables_ = std::move(shared);
}

void TVariableManager::set_compiler_notice(CompilerNotice notice) {
  auto shared = std::make_shared<const CompilerNotice>(std::move(notice));
  std::lock_guard lock(mutex_);
  compiler_notice_ = std::move(shared);
}

std::string TVariableManager::expand_compiler(std::string_view text) const {
  std::shared_ptr<const std::vector<NamedValue>> table;
  std::shared_ptr<const CompilerNotice> notice;
  {
    // The notice may show a modal message box: never hold the lock across it.
    std::lock_guard lock(mutex_);
    table = compiler_variables_;
    notice = compiler_notice_;
  }
  const ExpansionLimits limits = this->limits();
  static const CompilerNotice kNoNotice;
  return expand_compiler_variables(text, table ? std::span<const NamedValue>(*table) : std::span<const NamedValue>(),
                                   notice ? *notice : kNoNotice, limits);
}

}  // namespace zx::script
