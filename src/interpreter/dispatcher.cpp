#include "interpreter/dispatcher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interpreter/condition.h"
#include "script/engine_messages.h"
#include "interpreter/validation.h"
#include "script/text_lines.h"
#include "script/variable_seed.h"

namespace zx::interpreter {

namespace {

// Engine message "Runtime error in setup script:".
constexpr int kRuntimeErrorMessage = 20;

const std::string kNoArgument;

// The clock and the settings are compared before every statement, and they
// are a few bytes long: a plain loop costs less than the library call
// (measured: about 4 ns a statement in the statement-cycle benchmark).
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) return false;
  }
  for (; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Settings mostly keep their value from one statement to the next.
void refresh_text(std::string& setting, std::string_view value) {
  if (!same_text(setting, value)) setting.assign(value);
}

std::string without_extension(const std::string& path) {
  const auto dot = path.find_last_of('.');
  const auto slash = path.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

}  // namespace

std::string runtime_error_text(std::string_view source_position, std::string_view error) {
  const auto star = source_position.find('*');
  std::string_view file = source_position.substr(0, star);
  const std::string_view line =
      star == std::string_view::npos ? std::string_view() : source_position.substr(star + 1);
  if (const auto slash = file.find_last_of("\\/"); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  if (const auto dot = file.find_last_of('.'); dot != std::string_view::npos) file = file.substr(0, dot);
  const std::int64_t line_number = static_cast<std::int64_t>(parse_int32(line).value_or(0)) + 1;
  std::string text = script::message(kRuntimeErrorMessage);
  text += "\r\rSource File: ";
  text += file;
  text += "\rLine Number: ";
  text += std::to_string(line_number);
  text += "\r\r";
  text += error;
  return text;
}

// One run of the script. P (position_) counts the statements consumed: the
// current statement has index P - 1.
class Dispatcher {
 public:
  Dispatcher(script::CompiledScript& script, script::TVariableManager& variables, DispatcherHost& host,
             const HandlerTable& handlers, Session& session)
      : script_(script),
        table_(script.statements),
        variables_(variables),
        host_(host),
        handlers_(handlers),
        session_(session) {}

  void run(const std::string& database_path);

  // For StatementContext.
  script::CompiledScript& script() { return script_; }
  script::TVariableManager& variables() { return variables_; }
  DispatcherHost& host() { return host_; }
  Session& session() { return session_; }
  std::optional<Kind> kind(std::size_t index) const { return statements_[index].kind; }
  bool silent() const { return settings_.silent; }
  const std::string& language() const { return language_; }
  void end_script() { script_ended_ = true; }
  bool in_wizard_loop() const { return state_.wizard; }
  void set_wizard_direction(int direction) { state_.direction = direction; }
  const std::string& argument(std::size_t index, int k) const;
  void write_result(std::size_t index, std::string_view variable, std::string_view value);
  const std::string& origin(std::size_t index) const { return *statements_[index].origin; }

 private:
  struct ControlState {
    bool skip_to_branch = false;
    bool skip_to_end = false;
    bool end_pending = false;
    // A branch skip stopped before an "Else If": that one is evaluated, not
    // taken for the end of a branch that ran.
    bool else_if_pending = false;
    long open_blocks = 0;
    bool wizard = false;
    int direction = 0;
    bool wizard_exit = false;
  };

  // What the cycle needs of each statement, worked out once per run: the
  // table does not change while the script runs.
  struct StatementInfo {
    // Where its argument lines are; lines is null when no list holds the
    // identifier, and line_count counts the lines left in its list.
    script::ArgumentStore::Position arguments{};
    const std::string* lines = nullptr;
    std::size_t line_count = 0;
    std::optional<Kind> kind;
    bool plugin = false;
    bool flagged = false;
    // The origin of its writes: kind + " Action".
    const std::string* origin = nullptr;
    // "GoTo Label": the index of its label; none when no label has the name.
    std::optional<std::size_t> label;
  };

  // The variables the cycle reads and writes around every statement.
  struct CycleNames {
    script::VariableName logged{"LOGGED"};
    script::VariableName silent{"SILENT"};
    script::VariableName title{"TITLE"};
    script::VariableName logo{"KEZULOGO"};
    script::VariableName override_cache{"OVERRIDECACHE"};
    script::VariableName date{"DATE"};
    script::VariableName time{"TIME"};
    script::VariableName language{"LANGUAGE"};
    script::VariableName cancelled{"KEZU_IsCancelled"};
    script::VariableName abort{"ABORT"};
    // Inputs and results of the cache links: watched so that a write to any
    // of them makes the links stale.
    script::VariableName all_users{"ALLUSERS"};
    script::VariableName uninstall_link{"UNINSTALLLINK"};
    script::VariableName engine_cache{"ENGINECACHE"};
  };

  bool start(const std::string& database_path);
  void index_statements();
  void initialize_after_kezu();
  void cycle();
  void prepare_statement();
  // ABORT from KEZU_IsCancelled.
  void update_abort();
  void advance();
  void navigate_wizard();
  void leave_wizard_loop_forward();
  void leave_wizard_loop_at(std::size_t end_position);
  // Moves P one statement forward for a skip that started at start; the
  // table end is an error of the statement at start.
  std::optional<Kind> skip_step(std::size_t start);
  void branch_skip();
  void end_skip();
  void dispatch(std::size_t index);
  void not_implemented(Kind kind);
  bool apply_block_rules(std::optional<Kind> kind);
  void evaluate_if(std::size_t index);
  void go_to_label(std::size_t index);
  void end_of_script();
  void clean_up();
  void report_runtime_error(const std::exception& error);

  std::optional<Kind> kind_at(std::size_t position) const { return statements_[position - 1].kind; }
  bool flagged_at(std::size_t position) const {
    return position - 1 < statements_.size() && statements_[position - 1].flagged;
  }
  bool ignored_at(std::size_t position) const { return statements_[position - 1].kind == Kind::Ignore; }

  script::CompiledScript& script_;
  script::StatementTable& table_;
  script::TVariableManager& variables_;
  DispatcherHost& host_;
  const HandlerTable& handlers_;
  Session& session_;

  std::size_t position_ = 0;
  ControlState state_;
  std::vector<StatementInfo> statements_;
  std::deque<std::string> other_origins_;  // of kinds outside the kind table
  const CycleNames names_;
  EngineSettings settings_;
  std::string language_;         // active language
  std::string loaded_language_;  // last language whose tables were loaded
  std::string applied_override_;
  std::string last_progress_text_;
  std::int32_t last_progress_ = 0;
  std::string instance_marker_;  // empty unless this run created one
  bool script_ended_ = false;
  // ABORT agrees with the cancel state as last read.
  bool abort_current_ = false;
  // DATE and TIME as last written.
  LocalTime clock_;
  // UNINSTALLLINK and ENGINECACHE are recomputed only when this is set: at
  // the start, after a watched variable may have changed (ALLUSERS, TITLE,
  // OVERRIDECACHE, or the links themselves), and after a statement that may
  // have changed the registry or the engine cache (every kind that changes
  // the machine or runs a worker, plug-in calls, unknown kinds).
  bool links_stale_ = true;
  // Kinds already traced as not implemented in this run.
  std::array<bool, kKindCount> traced_unhandled_{};
};

// ---- start of a run -----------------------------------------------------------

bool Dispatcher::start(const std::string& database_path) {
  host_.trace("    <Variables>");
  host_.reset_run_settings();
  host_.trace("    </Variables>");

  host_.trace("    <CompileScript>");
  if (!validate(table_).ok()) host_.exit_process(kValidationFailedExitCode);
  host_.trace("    </CompileScript>");

  host_.clear_installer_lists();
  script::RunSeed seed = host_.run_seed();
  script::seed_start_of_run(variables_, seed);
  variables_.set_compiler_variables(script_.settings.compiler_variables);
  settings_.silent = seed.silent;

  host_.trace("    <BootStrap>");
  host_.bootstrap();
  host_.trace("    </BootStrap>");

  state_ = {};
  position_ = 0;
  index_statements();

  if (!host_.file_exists(database_path) && !host_.file_exists(without_extension(database_path) + ".msp"))
    return false;

  if (variables_.expand_compiler("#SINGLEINSTANCE#") == "TRUE") {
    const std::string marker = seed.temp_folder + script_.settings.revision_code + ".ovu";
    if (host_.file_exists(marker)) return false;
    if (host_.create_empty_file(marker)) instance_marker_ = marker;
  }
  return true;
}

void Dispatcher::index_statements() {
  const auto& plugins = script_.settings.plugin_names;
  statements_.assign(table_.size(), {});
  other_origins_.clear();
  for (std::size_t i = 0; i < table_.size(); ++i) {
    StatementInfo& info = statements_[i];
    const std::string& kind = table_.kinds[i];
    if (i < table_.identifiers.size()) {
      if (const auto at = table_.arguments.locate(table_.identifiers[i])) {
        const std::vector<std::string>& list = table_.arguments.lists()[at->list];
        info.arguments = *at;
        info.lines = list.data() + at->line;
        info.line_count = list.size() - at->line;
      }
    }
    info.kind = find_kind(kind);
    info.origin = info.kind ? &action_origin(*info.kind) : &other_origins_.emplace_back(kind + " Action");
    info.plugin = std::find(plugins.begin(), plugins.end(), kind) != plugins.end();
    info.flagged = table_.flagged(i);
  }
  // GoTo targets: the table does not change during the run.
  std::unordered_map<std::string, std::size_t> labels;  // upper-case name -> table index
  for (std::size_t i = 0; i < table_.size(); ++i) {
    // The first of two equal names wins; the compiler keeps them unique.
    if (statements_[i].kind == Kind::Label) labels.emplace(script::to_ascii_upper(table_.argument(i, 1)), i);
  }
  for (StatementInfo& info : statements_) {
    // A GoTo without its argument line raises its error when it runs.
    if (info.kind != Kind::GoToLabel || info.line_count < 2) continue;
    const auto found = labels.find(script::to_ascii_upper(info.lines[1]));
    if (found != labels.end()) info.label = found->second;
  }
}

const std::string& Dispatcher::argument(std::size_t index, int k) const {
  const StatementInfo& info = statements_[index];
  if (!info.lines) return kNoArgument;
  if (k >= 0 && static_cast<std::size_t>(k) < info.line_count) return info.lines[k];
  return table_.arguments.line(info.arguments, k);  // raises the error of a line past the list
}

void Dispatcher::write_result(std::size_t index, std::string_view variable, std::string_view value) {
  variables_.assign(variable, value, origin(index));
}

void Dispatcher::initialize_after_kezu() {
  host_.define_predefined_component();
  script::RunSeed seed = host_.run_seed();
  const LocalTime now = host_.now();
  seed.date = now.date;
  seed.time = now.time;
  script::seed_initialization(variables_, seed);
  host_.after_initialization();
  seed.language = host_.choose_language();
  if (host_.language_choice_cancelled()) {
    script_ended_ = true;
    return;
  }
  language_ = seed.language;
  loaded_language_ = seed.language;
  script::seed_language(variables_, seed);
  script::inject_command_line(variables_, seed);
}

void Dispatcher::run(const std::string& database_path) {
  if (!start(database_path)) return;
  host_.trace("    <kezu>");
  try {
    initialize_after_kezu();
    if (!script_ended_) cycle();
  } catch (const std::exception& error) {
    report_runtime_error(error);
    return;
  }
  end_of_script();
}

// ---- the statement cycle ---------------------------------------------------------

void Dispatcher::cycle() {
  while (position_ < table_.size()) {
    if (position_ % kMessagePumpInterval == 0) host_.process_messages();
    prepare_statement();
    if (state_.skip_to_branch) branch_skip();
    if (state_.skip_to_end) end_skip();
    advance();
    if (position_ > table_.size()) break;
    if (flagged_at(position_)) continue;
    update_abort();
    if (host_.modeless_dialog_shown()) {
      std::string text = variables_.get("PROGRESSTEXT");
      const std::int32_t progress = parse_int32(variables_.get("PROGRESS")).value_or(0);
      if (text != last_progress_text_ || progress != last_progress_) {
        last_progress_text_ = text;
        last_progress_ = progress;
        variables_.set("KEZU_thProgressText", text);
        variables_.set("KEZU_thProgress", std::to_string(progress));
        variables_.set("KEZU_thMin", "0");
        variables_.set("KEZU_thMax", "100");
        if (!settings_.silent) host_.process_one_message();
      }
    }
    dispatch(position_ - 1);
    if (script_ended_) break;
  }
}

// Steps before each statement: settings, cache override, clock, language.
// The variables mirrored here are read again only when the store reports
// that one of them may have changed; otherwise the values of the last reading
// still hold, and so does everything written from them. When they are read,
// the store is locked once for each stretch of reads and writes. The host's
// settings refresh, clock and cache-link calls do not touch these variables,
// so the override folder is read together with the settings.
void Dispatcher::prepare_statement() {
  const bool changed = variables_.watched_changed();
  std::string override_folder;
  if (changed) {
    auto store = variables_.lock();
    store.take_changes();
    refresh_text(settings_.trace_log_path, store.get(names_.logged));
    settings_.silent = script::truth(store.get(names_.silent));
    refresh_text(settings_.title, store.get(names_.title));
    settings_.logo = store.get(names_.logo) == "TRUE";
    store.set_silent(settings_.silent);
    const std::string_view folder = store.get(names_.override_cache);
    if (!folder.empty() && folder != applied_override_) override_folder.assign(folder);
    (void)store.get(names_.all_users);
    (void)store.get(names_.uninstall_link);
    (void)store.get(names_.engine_cache);
    links_stale_ = true;
  }
  host_.refresh_settings(settings_);

  if (!override_folder.empty()) {
    const std::string moved = host_.override_cache(override_folder);
    if (!moved.empty()) {
      variables_.assign("OVERRIDECACHE", moved, script::kOriginInjectOverrideCommandLine);
      applied_override_ = moved;
    } else {
      variables_.assign("OVERRIDECACHE", "", "Failed Cache Override");
      applied_override_.clear();
    }
  }

  const LocalTime now = host_.now();
  if (changed || variables_.watched_changed() || !same_text(now.date, clock_.date) || !same_text(now.time, clock_.time)) {
    bool load_language = false;
    {
      auto store = variables_.lock();
      store.assign(names_.date, now.date, script::kOriginInitialization);
      store.assign(names_.time, now.time, script::kOriginInitialization);
      const std::string_view wanted = store.get(names_.language);
      if (!wanted.empty() && wanted != loaded_language_) {
        loaded_language_.assign(wanted);
        load_language = true;
      } else {
        store.set(names_.language, language_);
      }
      // ABORT is written after the step to the next statement; when it
      // already holds what the cancel state says, that write changes nothing.
      abort_current_ = script::truth_text(script::truth(store.get(names_.cancelled))) == store.get(names_.abort);
    }
    refresh_text(clock_.date, now.date);
    refresh_text(clock_.time, now.time);
    if (load_language) {
      try {
        host_.load_language(loaded_language_);
        language_ = loaded_language_;
      } catch (const std::exception&) {
        language_.clear();
      }
      variables_.lock().set(names_.language, language_);
      abort_current_ = false;
    }
  }

  if (links_stale_) {
    links_stale_ = false;
    host_.recompute_cache_links();
  }
}

void Dispatcher::update_abort() {
  if (abort_current_) return;
  auto store = variables_.lock();
  store.assign(names_.abort, script::truth_text(script::truth(store.get(names_.cancelled))), "Cancel State");
  abort_current_ = true;
}

void Dispatcher::advance() {
  if (state_.wizard) {
    navigate_wizard();
    if (state_.wizard) return;
    // Leaving the loop put P just before its "End"; the ordinary step reads it.
  }
  do {
    ++position_;
    if (position_ >= table_.size()) break;
  } while (flagged_at(position_) || ignored_at(position_));
}

void Dispatcher::navigate_wizard() {
  if (state_.direction == 0) {
    leave_wizard_loop_forward();
    return;
  }
  for (;;) {
    if (state_.direction < 0 ? position_ <= 1 : position_ >= table_.size())
      throw script::ScriptError("Wizard Loop without its End statement");
    position_ = state_.direction < 0 ? position_ - 1 : position_ + 1;
    if (flagged_at(position_)) continue;
    const std::optional<Kind> kind = kind_at(position_);
    if (kind == Kind::DisplayDialog) return;
    if (kind == Kind::End) return leave_wizard_loop_at(position_);
    if (kind == Kind::WizardLoop) return leave_wizard_loop_forward();
  }
}

void Dispatcher::leave_wizard_loop_forward() {
  for (;;) {
    if (position_ >= table_.size()) throw script::ScriptError("Wizard Loop without its End statement");
    ++position_;
    if (!flagged_at(position_) && kind_at(position_) == Kind::End) return leave_wizard_loop_at(position_);
  }
}

void Dispatcher::leave_wizard_loop_at(std::size_t end_position) {
  state_.wizard = false;
  state_.wizard_exit = true;
  position_ = end_position - 1;
}

// ---- skips ---------------------------------------------------------------------------

std::optional<Kind> Dispatcher::skip_step(std::size_t start) {
  // Validation counts "If" against "End" only, so a table can pass it with an
  // "End" ahead of its "If"; the scan must not run off the table then.
  if (position_ >= table_.size()) {
    position_ = start;
    throw script::ScriptError("End of script reached inside an unclosed If block");
  }
  ++position_;
  return kind_at(position_);
}

void Dispatcher::branch_skip() {
  const std::size_t start = position_;
  long depth = 0;
  for (;;) {
    const std::optional<Kind> kind = skip_step(start);
    if (flagged_at(position_)) continue;
    bool nested = false;
    if (kind == Kind::If || kind == Kind::WizardLoop) {
      ++depth;
      nested = true;
    } else if (kind == Kind::End) {
      --depth;
      nested = depth >= 0;
    }
    if (!nested && depth <= 0 && (kind == Kind::Else || kind == Kind::ElseIf || kind == Kind::End)) break;
  }
  state_.skip_to_branch = false;
  const std::optional<Kind> stop = kind_at(position_);
  if (stop == Kind::ElseIf) {
    if (!state_.skip_to_end) {
      --position_;
      --state_.open_blocks;
      state_.else_if_pending = true;
    }
  } else if (stop == Kind::End) {
    --position_;
    state_.end_pending = true;
  }
}

void Dispatcher::end_skip() {
  const std::size_t start = position_;
  long depth = 0;
  for (;;) {
    const std::optional<Kind> kind = skip_step(start);
    if (flagged_at(position_)) continue;
    bool nested = false;
    if (kind == Kind::If || kind == Kind::WizardLoop) {
      ++depth;
      nested = true;
    } else if (kind == Kind::End) {
      --depth;
      nested = depth >= 0;
      if (!nested) break;
    }
  }
  state_.skip_to_end = false;
  --position_;
  state_.end_pending = true;
}

// ---- dispatch --------------------------------------------------------------------------

void Dispatcher::dispatch(std::size_t index) {
  const StatementInfo& info = statements_[index];
  StatementContext context(*this, index, origin(index));
  if (info.plugin) {
    links_stale_ = true;
    if (handlers_.plugin()) handlers_.plugin()(context);
    return;
  }
  const std::optional<Kind> kind = info.kind;
  if (!kind || kind_info(*kind).changes_machine() || kind_info(*kind).runs_worker) links_stale_ = true;
  if ((!kind || kind_info(*kind).row >= kBlockRulesRow) && apply_block_rules(kind)) return;
  if (!kind) return;

  switch (*kind) {
    case Kind::GoToLabel:
      return go_to_label(index);
    case Kind::If:
    case Kind::ElseIf:
      return evaluate_if(index);
    case Kind::WizardLoop:
      state_.wizard = true;
      state_.direction = 1;
      return;
    case Kind::End:
    case Kind::Else:
    case Kind::Comment:
    case Kind::Ignore:
    case Kind::Label:
    case Kind::CodeFoldingRegion:
    case Kind::CompilerVariableEnd:
      return;
    default:
      if (const Handler& handler = handlers_[*kind]) return handler(context);
      return not_implemented(*kind);
  }
}

void Dispatcher::not_implemented(Kind kind) {
  const KindInfo& info = kind_info(kind);
  bool& traced = traced_unhandled_[static_cast<std::size_t>(kind)];
  if (!traced) {
    traced = true;
    host_.trace("    <NotImplemented>" + std::string(info.name) + "</NotImplemented>");
  }
  if (info.changes_machine()) throw script::ScriptError(not_implemented_text(info.name));
}

// Returns true when the statement is fully handled.
bool Dispatcher::apply_block_rules(std::optional<Kind> kind) {
  if (state_.end_pending && kind == Kind::End) {
    --state_.open_blocks;
    state_.end_pending = false;
    return true;
  }
  if (kind == Kind::Else) {
    state_.skip_to_end = true;
    return true;
  }
  if (state_.else_if_pending && kind == Kind::ElseIf) {
    state_.else_if_pending = false;
  } else if (state_.open_blocks > 0 && !state_.wizard_exit) {
    if (kind == Kind::ElseIf) {
      state_.skip_to_end = true;
      return true;
    }
    if (kind == Kind::End) {
      --state_.open_blocks;
      return true;
    }
  }
  state_.wizard_exit = false;
  return false;
}

void Dispatcher::evaluate_if(std::size_t index) {
  const std::string* variable = &argument(index, 1);
  const std::string* value = &argument(index, 3);
  std::string localized_variable;
  std::string localized_value;
  if (!language_.empty()) {
    const std::string& identifier = table_.identifiers[index];
    const Kind kind = *statements_[index].kind;
    localized_variable = host_.localize(identifier, text_number(kind, 1), *variable);
    variable = &localized_variable;
    localized_value = host_.localize(identifier, text_number(kind, 3), *value);
    value = &localized_value;
  }
  const std::string& op = argument(index, 2);
  const std::string& negate = argument(index, 4);
  ++state_.open_blocks;
  if (!evaluate_condition(variables_, {*variable, op, *value, negate})) state_.skip_to_branch = true;
}

void Dispatcher::go_to_label(std::size_t index) {
  const std::optional<std::size_t>& target = statements_[index].label;
  if (!target) throw script::ScriptError("LABEL undefined: " + script::to_ascii_upper(argument(index, 1)));
  position_ = *target;
  const int direction = state_.direction;
  state_ = {};
  state_.direction = direction;
}

// ---- end of the script ------------------------------------------------------------------

void Dispatcher::clean_up() {
  if (!instance_marker_.empty()) host_.delete_file(instance_marker_);
  instance_marker_.clear();
  host_.clean_up_run();
}

void Dispatcher::end_of_script() {
  host_.trace("    </kezu>");
  host_.trace("    <ExitScript>");
  clean_up();
  host_.trace("    </ExitScript>");
  if (!host_.medium_removed()) return;

  // The running executable can no longer be read: the program entry cannot
  // take its closing steps, so they are taken here.
  host_.finish_engine_cache();
  host_.trace("  </RunScript>");
  host_.trace("  <Free>");
  table_.clear();
  script_.settings.plugin_names.clear();
  host_.trace("  </Free>");
  host_.trace("  <CachedSupportDir>");
  host_.delete_support_directory();
  host_.trace("  </CachedSupportDir>");
  host_.trace("  <RemovableMediaPrematureEject>");
  host_.trace("  </RemovableMediaPrematureEject>");
  host_.trace("</Zantorix>");
  host_.exit_process(host_.exit_code());
}

void Dispatcher::report_runtime_error(const std::exception& error) {
  const std::size_t index = position_ == 0 ? 0 : position_ - 1;
  const std::string source = index < table_.source_positions.size() ? table_.source_positions[index] : "";
  if (!script::truth(variables_.get("SILENT"))) host_.show_runtime_error(runtime_error_text(source, error.what()));
  // A run that stopped on an error must not report success: a silent run
  // shows no box, and deployment tools see only the exit code.
  if (host_.exit_code() == 0) host_.set_exit_code(kRuntimeErrorExitCode);
  clean_up();
}

// ---- handler context --------------------------------------------------------------------

const std::string& StatementContext::kind() const { return dispatcher_.script().statements.kinds[index_]; }
const std::string& StatementContext::argument(int k) const { return dispatcher_.argument(index_, k); }
script::TVariableManager& StatementContext::variables() const { return dispatcher_.variables(); }
DispatcherHost& StatementContext::host() const { return dispatcher_.host(); }
const script::CompiledScript& StatementContext::script() const { return dispatcher_.script(); }
bool StatementContext::silent() const { return dispatcher_.silent(); }
const std::string& StatementContext::language() const { return dispatcher_.language(); }
void StatementContext::end_script() const { dispatcher_.end_script(); }
bool StatementContext::in_wizard_loop() const { return dispatcher_.in_wizard_loop(); }
void StatementContext::set_wizard_direction(int direction) const { dispatcher_.set_wizard_direction(direction); }
Machine& StatementContext::machine() const { return dispatcher_.session().machine; }
ComponentTable& StatementContext::components() const { return dispatcher_.session().components; }
SelectionEnvironment& StatementContext::selection() const { return dispatcher_.session().selection; }
InstallerState& StatementContext::installer_state() const { return dispatcher_.session().installer; }
DialogPages* StatementContext::dialog_pages() const { return dispatcher_.session().dialog_pages; }

void StatementContext::mark_change_recorded() const {
  auto& markers = dispatcher_.script().statements.change_markers;
  if (index_ < markers.size()) markers[index_] = "TRUE";
}

const std::string& StatementContext::web_media_block() const {
  const auto& blocks = dispatcher_.script().statements.web_media_blocks;
  return index_ < blocks.size() ? blocks[index_] : kNoArgument;
}

void StatementContext::fetch_web_media_block(const std::string& block) {
  const auto& fetch = dispatcher_.session().fetch_web_media_block;
  if (!fetch) throw script::ScriptError(not_implemented_text("Web Media Block"));
  fetch(*this, block);
}

const KindInfo* StatementContext::kind_info() const {
  const std::optional<Kind> kind = dispatcher_.kind(index_);
  return kind ? &interpreter::kind_info(*kind) : nullptr;
}

std::string StatementContext::shown_text(int k) const {
  std::string value = argument(k);
  if (!language().empty()) {
    const KindInfo* info = kind_info();
    const int number = info ? info->localizable.rank(k) : 0;
    if (number > 0) value = host().localize(argument(0), number, std::move(value));
  }
  return variables().expand(value);
}

void StatementContext::write_result(std::string_view variable, std::string_view value) const {
  dispatcher_.write_result(index_, variable, value);
}

// ---- handlers of this subsystem -----------------------------------------------------------

void HandlerTable::add(Family family, Kind kind, Handler handler) {
  const KindInfo& info = kind_info(kind);
  if (info.family != family) {
    throw std::logic_error("\"" + std::string(info.name) + "\" belongs to the family " +
                           std::string(family_name(info.family)) + ", not " + std::string(family_name(family)));
  }
  if (dispatcher_runs(kind)) throw std::logic_error("\"" + std::string(info.name) + "\" is run by the dispatcher");
  Handler& slot = by_kind_[static_cast<std::size_t>(kind)];
  if (slot) throw std::logic_error("\"" + std::string(info.name) + "\" has a handler already");
  if (!handler) throw std::logic_error("\"" + std::string(info.name) + "\": empty handler");
  slot = std::move(handler);
}

void HandlerTable::set_plugin(Handler handler) {
  if (plugin_) throw std::logic_error("the plug-in call has a handler already");
  plugin_ = std::move(handler);
}

bool dispatcher_runs(Kind kind) {
  switch (kind) {
    case Kind::GoToLabel:
    case Kind::If:
    case Kind::ElseIf:
    case Kind::Else:
    case Kind::End:
    case Kind::WizardLoop:
    case Kind::Comment:
    case Kind::Ignore:
    case Kind::Label:
    case Kind::CodeFoldingRegion:
    case Kind::CompilerVariableEnd:
      return true;
    default:
      return false;
  }
}

std::string not_implemented_text(std::string_view kind) {
  return "The statement \"" + std::string(kind) + "\" is not implemented in this version of the setup engine";
}

void register_messages(HandlerTable& table) {
  FamilyRegistration(table, Family::messages)
      .add(Kind::TerminateInstall, [](StatementContext& context) { context.end_script(); })
      .add(Kind::TerminateWithExitCode, [](StatementContext& context) {
        const std::string code = context.variables().expand(context.argument(1));
        context.host().set_exit_code(parse_int32(code).value_or(0));
        context.end_script();
      });
}

void register_dialogs(HandlerTable& table) {
  FamilyRegistration(table, Family::dialogs).add(Kind::HideDialog, [](StatementContext& context) {
    if (DialogPages* pages = context.dialog_pages()) pages->hide(context);
  });
  FamilyRegistration(table, Family::dialogs).add(Kind::DisplayDialog, [](StatementContext& context) {
    if (DialogPages* pages = context.dialog_pages()) return pages->display(context);
    // Without a dialog host every display answers as in a silent run.
    const std::string result = context.argument(2);
    if (!result.empty()) {
      auto& variables = context.variables();
      context.write_result(variables.exists(result) ? result : script::to_ascii_upper(result), "NEXT");
    }
    if (context.in_wizard_loop()) context.set_wizard_direction(1);
  });
}

void run_dispatcher(script::CompiledScript& script, script::TVariableManager& variables, DispatcherHost& host,
                    const HandlerTable& handlers, Session& session, const std::string& database_path) {
  Dispatcher(script, variables, host, handlers, session).run(database_path);
}

}  // namespace zx::interpreter
