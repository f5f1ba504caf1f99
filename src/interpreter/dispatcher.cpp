#include "interpreter/dispatcher.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "interpreter/condition.h"
#include "script/engine_messages.h"
#include "script/validation.h"
#include "script/variable_seed.h"

namespace zx::interpreter {

namespace {

constexpr std::string_view kEnd = "End";
constexpr std::string_view kElse = "Else";
constexpr std::string_view kElseIf = "Else If";
constexpr std::string_view kIf = "If";
constexpr std::string_view kWizardLoop = "Wizard Loop";
constexpr std::string_view kDisplayDialog = "Display Dialog";
constexpr std::string_view kIgnore = "Ignore";

// Engine message "Runtime error in setup script:".
constexpr int kRuntimeErrorMessage = 20;

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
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
             const Handlers& handlers)
      : script_(script), table_(script.statements), variables_(variables), host_(host), handlers_(handlers) {}

  void run(const std::string& database_path);

  // For StatementContext.
  script::CompiledScript& script() { return script_; }
  script::TVariableManager& variables() { return variables_; }
  DispatcherHost& host() { return host_; }
  bool silent() const { return settings_.silent; }
  const std::string& language() const { return language_; }
  void end_script() { script_ended_ = true; }
  bool in_wizard_loop() const { return state_.wizard; }
  void set_wizard_direction(int direction) { state_.direction = direction; }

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

  bool start(const std::string& database_path);
  void initialize_after_kezu();
  void cycle();
  void prepare_statement();
  void advance();
  void navigate_wizard();
  void leave_wizard_loop_forward();
  void leave_wizard_loop_at(std::size_t end_position);
  // Moves P one statement forward for a skip that started at start; the
  // table end is an error of the statement at start.
  const std::string& skip_step(std::size_t start);
  void branch_skip();
  void end_skip();
  void dispatch(std::size_t index);
  bool apply_block_rules(std::string_view kind);
  void evaluate_if(std::size_t index);
  void go_to_label(std::size_t index);
  void end_of_script();
  void clean_up();
  void report_runtime_error(const std::exception& error);

  const std::string& kind_at(std::size_t position) const { return table_.kinds[position - 1]; }
  bool flagged_at(std::size_t position) const { return table_.flagged(position - 1); }

  script::CompiledScript& script_;
  script::StatementTable& table_;
  script::TVariableManager& variables_;
  DispatcherHost& host_;
  const Handlers& handlers_;

  std::size_t position_ = 0;
  ControlState state_;
  std::unordered_map<std::string, std::size_t> labels_;  // upper-case name -> table index
  EngineSettings settings_;
  std::string language_;         // active language
  std::string loaded_language_;  // last language whose tables were loaded
  std::string applied_override_;
  std::string last_progress_text_;
  std::int32_t last_progress_ = 0;
  std::string instance_marker_;  // empty unless this run created one
  bool script_ended_ = false;
};

// ---- start of a run -----------------------------------------------------------

bool Dispatcher::start(const std::string& database_path) {
  host_.trace("    <Variables>");
  host_.reset_run_settings();
  host_.trace("    </Variables>");

  host_.trace("    <CompileScript>");
  if (!script::validate(table_).ok()) host_.exit_process(kValidationFailedExitCode);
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
  labels_.clear();
  for (std::size_t i = 0; i < table_.size(); ++i) {
    // The first of two equal names wins; the compiler keeps them unique.
    if (table_.kinds[i] == "Label") labels_.emplace(upper(table_.argument(i, 1)), i);
  }

  if (!host_.file_exists(database_path) && !host_.file_exists(without_extension(database_path) + ".msp"))
    return false;

  if (variables_.expand_compiler("#SINGLEINSTANCE#") == "TRUE") {
    const std::string marker = seed.temp_folder + script_.settings.revision_code + ".ovu";
    if (host_.file_exists(marker)) return false;
    if (host_.create_empty_file(marker)) instance_marker_ = marker;
  }
  return true;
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
    variables_.assign("ABORT", script::truth_text(script::truth(variables_.get("KEZU_IsCancelled"))),
                      "Cancel State");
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
void Dispatcher::prepare_statement() {
  settings_.trace_log_path = variables_.get("LOGGED");
  settings_.silent = script::truth(variables_.get("SILENT"));
  settings_.title = variables_.get("TITLE");
  settings_.logo = variables_.get("KEZULOGO") == "TRUE";
  variables_.set_silent(settings_.silent);
  host_.refresh_settings(settings_);

  const std::string override_folder = variables_.get("OVERRIDECACHE");
  if (!override_folder.empty() && override_folder != applied_override_) {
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
  variables_.assign("DATE", now.date, script::kOriginInitialization);
  variables_.assign("TIME", now.time, script::kOriginInitialization);

  const std::string wanted = variables_.get("LANGUAGE");
  if (!wanted.empty() && wanted != loaded_language_) {
    loaded_language_ = wanted;
    try {
      host_.load_language(wanted);
      language_ = wanted;
    } catch (const std::exception&) {
      language_.clear();
    }
  }
  variables_.set("LANGUAGE", language_);

  host_.recompute_cache_links();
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
  } while (flagged_at(position_) || kind_at(position_) == kIgnore);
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
    const std::string& kind = kind_at(position_);
    if (kind == kDisplayDialog) return;
    if (kind == kEnd) return leave_wizard_loop_at(position_);
    if (kind == kWizardLoop) return leave_wizard_loop_forward();
  }
}

void Dispatcher::leave_wizard_loop_forward() {
  for (;;) {
    if (position_ >= table_.size()) throw script::ScriptError("Wizard Loop without its End statement");
    ++position_;
    if (!flagged_at(position_) && kind_at(position_) == kEnd) return leave_wizard_loop_at(position_);
  }
}

void Dispatcher::leave_wizard_loop_at(std::size_t end_position) {
  state_.wizard = false;
  state_.wizard_exit = true;
  position_ = end_position - 1;
}

// ---- skips ---------------------------------------------------------------------------

const std::string& Dispatcher::skip_step(std::size_t start) {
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
    const std::string& kind = skip_step(start);
    if (flagged_at(position_)) continue;
    bool nested = false;
    if (kind == kIf || kind == kWizardLoop) {
      ++depth;
      nested = true;
    } else if (kind == kEnd) {
      --depth;
      nested = depth >= 0;
    }
    if (!nested && depth <= 0 && (kind == kElse || kind == kElseIf || kind == kEnd)) break;
  }
  state_.skip_to_branch = false;
  const std::string& stop = kind_at(position_);
  if (stop == kElseIf) {
    if (!state_.skip_to_end) {
      --position_;
      --state_.open_blocks;
      state_.else_if_pending = true;
    }
  } else if (stop == kEnd) {
    --position_;
    state_.end_pending = true;
  }
}

void Dispatcher::end_skip() {
  const std::size_t start = position_;
  long depth = 0;
  for (;;) {
    const std::string& kind = skip_step(start);
    if (flagged_at(position_)) continue;
    bool nested = false;
    if (kind == kIf || kind == kWizardLoop) {
      ++depth;
      nested = true;
    } else if (kind == kEnd) {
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
  const std::string& kind_text = table_.kinds[index];
  StatementContext context(*this, index);
  const auto& plugins = script_.settings.plugin_names;
  if (std::find(plugins.begin(), plugins.end(), kind_text) != plugins.end()) {
    if (handlers_.plugin) handlers_.plugin(context);
    return;
  }
  const std::optional<Kind> kind = find_kind(kind_text);
  if ((!kind || kind_info(*kind).row >= kBlockRulesRow) && apply_block_rules(kind_text)) return;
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
      if (const Handler& handler = handlers_[*kind]) handler(context);
  }
}

// Returns true when the statement is fully handled.
bool Dispatcher::apply_block_rules(std::string_view kind) {
  if (state_.end_pending && kind == kEnd) {
    --state_.open_blocks;
    state_.end_pending = false;
    return true;
  }
  if (kind == kElse) {
    state_.skip_to_end = true;
    return true;
  }
  if (state_.else_if_pending && kind == kElseIf) {
    state_.else_if_pending = false;
  } else if (state_.open_blocks > 0 && !state_.wizard_exit) {
    if (kind == kElseIf) {
      state_.skip_to_end = true;
      return true;
    }
    if (kind == kEnd) {
      --state_.open_blocks;
      return true;
    }
  }
  state_.wizard_exit = false;
  return false;
}

void Dispatcher::evaluate_if(std::size_t index) {
  std::string variable = table_.argument(index, 1);
  std::string value = table_.argument(index, 3);
  if (!language_.empty()) {
    const std::string& identifier = table_.identifiers[index];
    variable = host_.localize(identifier, 1, std::move(variable));
    value = host_.localize(identifier, 3, std::move(value));
  }
  const std::string op = table_.argument(index, 2);
  const std::string negate = table_.argument(index, 4);
  ++state_.open_blocks;
  if (!evaluate_condition(variables_, {variable, op, value, negate})) state_.skip_to_branch = true;
}

void Dispatcher::go_to_label(std::size_t index) {
  const std::string name = upper(table_.argument(index, 1));
  const auto found = labels_.find(name);
  if (found == labels_.end()) throw script::ScriptError("LABEL undefined: " + name);
  position_ = found->second;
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
  clean_up();
}

// ---- handler context --------------------------------------------------------------------

const std::string& StatementContext::kind() const { return dispatcher_.script().statements.kinds[index_]; }
std::string StatementContext::argument(int k) const { return dispatcher_.script().statements.argument(index_, k); }
script::TVariableManager& StatementContext::variables() const { return dispatcher_.variables(); }
DispatcherHost& StatementContext::host() const { return dispatcher_.host(); }
const script::CompiledScript& StatementContext::script() const { return dispatcher_.script(); }
bool StatementContext::silent() const { return dispatcher_.silent(); }
const std::string& StatementContext::language() const { return dispatcher_.language(); }
void StatementContext::end_script() const { dispatcher_.end_script(); }
bool StatementContext::in_wizard_loop() const { return dispatcher_.in_wizard_loop(); }
void StatementContext::set_wizard_direction(int direction) const { dispatcher_.set_wizard_direction(direction); }

void StatementContext::write_result(std::string_view variable, std::string_view value) const {
  variables().assign(variable, value, kind() + " Action");
}

// ---- handlers of this subsystem -----------------------------------------------------------

Handlers default_handlers() {
  Handlers handlers;
  handlers[Kind::TerminateInstall] = [](StatementContext& context) { context.end_script(); };
  handlers[Kind::TerminateWithExitCode] = [](StatementContext& context) {
    const std::string code = context.variables().expand(context.argument(1));
    context.host().set_exit_code(parse_int32(code).value_or(0));
    context.end_script();
  };
  handlers[Kind::DisplayDialog] = [](StatementContext& context) {
    // Until pages can be shown every display answers as in a silent run.
    const std::string result = context.argument(2);
    if (!result.empty()) {
      auto& variables = context.variables();
      context.write_result(variables.exists(result) ? result : upper(result), "NEXT");
    }
    if (context.in_wizard_loop()) context.set_wizard_direction(1);
  };
  return handlers;
}

void run_dispatcher(script::CompiledScript& script, script::TVariableManager& variables, DispatcherHost& host,
                    const Handlers& handlers, const std::string& database_path) {
  Dispatcher(script, variables, host, handlers).run(database_path);
}

}  // namespace zx::interpreter
