// The variable store of the script world and the expansion of $NAME$ and
// #NAME# references in texts.
//
// Every value a script handles is a text variable in one process-wide store.
// The main thread and worker threads share it, so every operation takes the
// store's lock; an expansion takes it once per looked-up name, so a worker may
// publish progress between two references of one long text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiled_script.h"

namespace zx::script {

// ---- texts shared by every user of the store -------------------------------

// The one origin that changes what assign does: command-line values injected
// with it win over every later assignment in a silent run.
inline constexpr std::string_view kOriginInjectOverrideCommandLine = "Inject Override Command Line";
inline constexpr std::string_view kOriginInitialization = "Initialization";
inline constexpr std::string_view kOriginPreInitialization = "Pre-Initialization";
inline constexpr std::string_view kOriginBootstrap = "Bootstrap";

// What value_of_reference gives for a missing variable when the caller wants
// to tell "missing" from "empty" (the dialog builder does).
inline constexpr std::string_view kMissingVariableMarker = "$KEZUNX$";

// Line break escape of values in single-line files and lists.
inline constexpr std::string_view kNewlineEscape = "$NEWLINE$";

// A text is true when it reads "TRUE" in any letter case or is exactly "-1".
bool truth(std::string_view text);
// The texts the engine writes for truth values.
std::string_view truth_text(bool value);

// Carriage return + line feed pairs become "$NEWLINE$".
std::string encode_newlines(std::string_view text);
// "$NEWLINE$" in any letter case becomes carriage return + line feed.
std::string decode_newlines(std::string_view text);

// Variable names ignore the letter case of A to Z only. Hash and comparison
// fold the same way, so a name is found exactly when it compares equal.
bool names_equal(std::string_view a, std::string_view b);

// ---- limits ------------------------------------------------------------------

// Inserted values are scanned again, so a value that refers to itself (directly
// or through other variables) would expand for ever, and compiler variables
// recurse the same way. These bounds stop such a text; the text is then
// returned as it stands at that moment.
struct ExpansionLimits {
  // Real texts hold tens of references, nested a few levels; a hundred
  // thousand substitutions is far beyond that and still costs only a few
  // milliseconds when a cycle runs into it.
  std::size_t max_substitutions = 100'000;
  // Total bytes inserted by one expansion (and by one compiler-variable pass).
  // Bounds the result and the work when values are large or multiply while
  // the count is not reached yet. A whole text file read into a variable (a
  // licence, a configuration file: well under a megabyte) fits many times
  // over, and a 32-bit process can still find room for a result of this size
  // and the copy made while it grows.
  std::size_t max_inserted_bytes = 16u << 20;
  // Compiler-variable passes after the first. Each extra pass resolves one
  // more level of compiler variables that refer to each other, and each shows
  // a notice, so a cycle must end after a handful.
  std::size_t max_compiler_passes = 16;
};

// Shown between compiler-variable passes when a pass left a "#" in the text
// (the engine shows it in a message box captioned "result").
using CompilerNotice = std::function<void(std::string_view text)>;

// Replaces "#NAME#" references by the values of the compiler variables, pair
// after pair in table order, ignoring letter case; repeats while a pass changes
// the text and leaves a "#" in it, calling notice before each repetition.
// Unknown references stay. Pairs with an empty name are no reference.
std::string expand_compiler_variables(std::string_view text, std::span<const NamedValue> table,
                                      const CompilerNotice& notice = {},
                                      const ExpansionLimits& limits = {});

// ---- the store -----------------------------------------------------------------

// What the store compares first when it looks a name up.
struct NameKey {
  std::uint64_t head;  // the first eight bytes, A to Z made lower case, zero-padded
  std::size_t size;
  std::uint32_t hash;  // ignores the letter case of A to Z
};

// A name the engine reads or writes over and over (the settings mirrored before
// every statement). It is hashed once, and the store remembers where it found
// the variable, so a repeated lookup neither hashes nor compares the name.
// Meant for one thread: the remembered place is updated while the store is
// locked, but not guarded against a second thread using the same object.
class VariableName {
 public:
  explicit VariableName(std::string_view name);
  const std::string& text() const { return text_; }

 private:
  friend class TVariableManager;
  std::string text_;
  NameKey key_;
  // Where the variable was last found; valid while the store that found it
  // has the same generation.
  mutable std::uint64_t generation_ = 0;
  mutable std::uint32_t index_ = 0;
};

class TVariableManager {
 public:
  enum class Missing { empty, marker };

  TVariableManager();
  TVariableManager(const TVariableManager&) = delete;
  TVariableManager& operator=(const TVariableManager&) = delete;

  // Creates the variable or replaces its value; the name keeps the spelling of
  // its creation. No origin and no protection: for worker threads and the
  // engine's own bookkeeping. An empty name does nothing.
  void set(std::string_view name, std::string_view value);
  // Empty when the name is empty or no such variable exists.
  std::string get(std::string_view name) const;
  // The value, or nothing when the variable does not exist (one lock).
  std::optional<std::string> find(std::string_view name) const;
  bool exists(std::string_view name) const;
  void clear();
  std::size_t size() const;

  // Replaces lines by every variable as two lines, name then value, in the
  // order the variables were created; returns the number of lines.
  std::size_t list_all(std::vector<std::string>& lines) const;

  // The write of statements, dialogs and the bootstrap. In a silent run a
  // variable named on the command line keeps its value unless origin is
  // "Inject Override Command Line"; other origins only label the write.
  void assign(std::string_view name, std::string_view value, std::string_view origin);
  // A statement's result: a missing variable is created empty first, then
  // the value is written as assign writes it, all under one lock. Where assign
  // would keep a command-line value, a variable created here stays empty.
  void create_and_assign(std::string_view name, std::string_view value, std::string_view origin);

  // The store held locked for a run of operations that no other thread may
  // come between; each does what the operation of the same name does. Nothing
  // that reaches the store by another way may run while it is held. Its
  // writes are not reported by watched_changed(): the holder knows them.
  class Locked {
   public:
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    // Empty when no such variable exists; the view lasts until the next
    // write or the end of the lock.
    std::string_view get(const VariableName& name) const {
      const std::size_t index = store_.find_locked(name);
      return index == kNotFound ? std::string_view() : std::string_view(store_.entries_[index].value);
    }
    void set(const VariableName& name, std::string_view value);
    void assign(const VariableName& name, std::string_view value, std::string_view origin);
    void set_silent(bool silent);
    // Starts a new round of watched_changed().
    void take_changes() { store_.watched_changed_.store(false, std::memory_order_relaxed); }

   private:
    friend class TVariableManager;
    explicit Locked(TVariableManager& store) : store_(store), lock_(store.mutex_) {}
    TVariableManager& store_;
    std::lock_guard<std::mutex> lock_;
  };
  Locked lock() { return Locked(*this); }

  // A variable once found through a VariableName is watched: a caller that
  // mirrors such variables reads them again only when this says that one of
  // them may have changed since its last Locked::take_changes() (a write other
  // than through Locked, a new variable, the silent flag, an emptied store).
  // Needs no lock; a write racing with the call is seen by the next one.
  bool watched_changed() const { return watched_changed_.load(std::memory_order_acquire); }

  // The silent flag, refreshed from SILENT before every statement.
  void set_silent(bool silent);
  bool silent() const;
  // The NAME=VALUE pairs of the command line; their names are the protected
  // ones in a silent run.
  void set_command_line_variables(std::span<const NamedValue> variables);

  // Replaces every reference "$NAME$" to an existing variable by its value and
  // scans the inserted value again; "$" signs that open no known reference
  // stay in place.
  std::string expand(std::string_view text) const;
  // As expand, with each inserted value enclosed in double quotes (quotes
  // inside values are not doubled).
  std::string expand_quoted(std::string_view text) const;
  // expand, then every doubled backslash made single, keeping a network
  // path's leading pair.
  std::string expand_path(std::string_view text) const;

  // text is "$NAME$" (exactly two "$", first and last) or a bare name; gives
  // the expanded value of that variable, or empty / "$KEZUNX$" when missing.
  std::string value_of_reference(std::string_view text, Missing missing = Missing::empty) const;

  // The compiler variables of the compiled script and where their notices go.
  void set_compiler_variables(std::vector<NamedValue> table);
  void set_compiler_notice(CompilerNotice notice);
  std::string expand_compiler(std::string_view text) const;

  void set_limits(const ExpansionLimits& limits);
  ExpansionLimits limits() const;

 private:
  struct Entry {
    std::string name;
    std::string value;
    std::uint64_t head;  // NameKey::head of the name
    mutable bool watched = false;
  };
  // Open addressing over entries_; empty slots have index kNoEntry.
  static constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t index = kNoEntry;
    std::uint32_t hash = 0;
  };

  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  // All of these expect mutex_ to be held.
  std::size_t find_locked(std::string_view name, const NameKey& key) const;
  // A name found before is found again without a probe.
  std::size_t find_locked(const VariableName& name) const {
    if (name.generation_ == generation_ && name.index_ < entries_.size()) return name.index_;
    return find_and_remember_locked(name);
  }
  std::size_t find_and_remember_locked(const VariableName& name) const;
  void set_locked(const VariableName& name, std::string_view value);
  // A write of a value: a changed watched variable is reported.
  void write_locked(Entry& entry, std::string_view value);
  void insert_locked(std::string_view name, std::string_view value, const NameKey& key);
  void grow_locked();
  bool protected_locked(std::string_view name) const;

  std::string expand_impl(std::string_view text, bool quoted) const;
  // expand_impl of a text that is one reference; false when the general
  // scan must do it.
  bool expand_single_reference(std::string_view text, bool quoted, const ExpansionLimits& limits,
                               std::string& out) const;
  class PendingText;
  enum class Lookup { missing, substituted, over_limit };
  Lookup substitute(std::string_view name, bool quoted, std::size_t budget, PendingText& pending,
                    std::size_t& inserted, std::string& out) const;

  mutable std::mutex mutex_;
  // Changes whenever the store is emptied, and no two stores share one, so a
  // VariableName never takes a place found in another store or before a clear.
  std::uint64_t generation_;
  std::atomic<bool> watched_changed_{true};
  // Variables in creation order; only clear() removes them, so the index
  // never has to deal with holes.
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  bool silent_ = false;
  std::vector<std::string> command_line_names_;
  // Every expansion reads the bounds, so they are read without the lock; each
  // is read on its own, which at worst mixes old and new bounds in an
  // expansion that runs while they are changed.
  std::atomic<std::size_t> max_substitutions_{ExpansionLimits{}.max_substitutions};
  std::atomic<std::size_t> max_inserted_bytes_{ExpansionLimits{}.max_inserted_bytes};
  std::atomic<std::size_t> max_compiler_passes_{ExpansionLimits{}.max_compiler_passes};
  std::shared_ptr<const std::vector<NamedValue>> compiler_variables_;
  std::shared_ptr<const CompilerNotice> compiler_notice_;
};

}  // namespace zx::script
