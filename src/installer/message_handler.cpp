#include "installer/message_handler.h"

#include <algorithm>
#include <limits>

#include "interpreter/worker.h"
#include "script/engine_messages.h"
#include "script/variables.h"

namespace zx::installer {

namespace {

// Engine message numbers of the box titles.
constexpr int kFatalErrorTitle = 43;
constexpr int kErrorTitle = 44;
constexpr int kWarningTitle = 45;
constexpr int kOutOfDiskSpaceTitle = 48;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// The position and the total add up whatever the installer reports; at the
// ends of the range they stay there instead of wrapping.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  if (b > 0 && a > kInt64Max - b) return kInt64Max;
  if (b < 0 && a < kInt64Min - b) return kInt64Min;
  return a + b;
}

std::int64_t field_value(const ProgressFields& fields, int number) {
  return static_cast<std::int64_t>(fields.values[number - 1]);
}

std::string titled(int title, std::string_view text) {
  std::string box = script::message(title);
  box += "\r\r";
  box += text;
  return box;
}

}  // namespace

// ---- progress arithmetic ---------------------------------------------------------

ProgressFields parse_progress_fields(std::string_view text) {
  ProgressFields fields;
  std::size_t at = 0;
  for (std::uint64_t& value : fields.values) {
    while (at < text.size() && text[at] == ' ') ++at;
    if (text.size() - at < 3 || text[at] < '1' || text[at] > '4' || text[at + 1] != ':' || text[at + 2] != ' ') break;
    at += 3;
    // Values beyond the signed 64-bit range read as its maximum, so that every
    // field converts to the state's numbers unchanged in sign.
    constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(kInt64Max);
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      const auto digit = static_cast<std::uint64_t>(text[at] - '0');
      value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    // Whatever else the item holds up to the next blank is no number.
    while (at < text.size() && text[at] != ' ') ++at;
  }
  return fields;
}

void apply_progress(HandlerState& state, std::string_view text) {
  if (text.empty()) return;
  const ProgressFields fields = parse_progress_fields(text);
  switch (field_value(fields, 1)) {
    case 0:  // reset: a new script with its total and its direction
      state.minimum = 0;
      if (field_value(fields, 2) != 0) state.total = field_value(fields, 2);
      state.position = 0;
      state.step = 0;
      if (field_value(fields, 3) == 0) state.direction = 1;
      if (field_value(fields, 3) == 1) state.direction = -1;
      break;
    case 1:  // action info: whether action data messages move the position
      if (field_value(fields, 3) == 0) state.step = 0;
      if (field_value(fields, 3) == 1) {
        constexpr std::int64_t kStepMax = std::numeric_limits<std::int32_t>::max();
        state.step = static_cast<std::int32_t>(std::min(field_value(fields, 2), kStepMax));
      }
      break;
    case 2:  // progress report, backwards while rolling back
      state.position = saturating_add(state.position, state.direction * field_value(fields, 2));
      break;
    case 3:  // an action adds to the total
      state.total = saturating_add(state.total, field_value(fields, 2));
      break;
    default:
      break;
  }
}

std::string action_start_text(std::string_view text) {
  const std::size_t stop = text.find('.');
  if (stop == std::string_view::npos) return std::string(text);
  return stop + 2 >= text.size() ? std::string() : std::string(text.substr(stop + 2));
}

// ---- the handler -----------------------------------------------------------------

int InstallerMessageHandler::show(const std::string& text, std::uint32_t style, bool extended) {
  return ui_.message_box(state_.owner, text, state_.caption, style, extended);
}

int InstallerMessageHandler::show_with_attention(MessageUi::Attention attention, const std::string& text,
                                                 std::uint32_t style) {
  ui_.attention_on(attention);
  const int answer = show(text, style, false);
  ui_.attention_off();
  return answer;
}

int InstallerMessageHandler::handle(std::uint32_t message_type, std::string_view text) {
  const auto kind = static_cast<MessageKind>(message_type >> 24);
  const std::uint32_t style = message_type & 0x00FFFFFFu;
  const bool quiet = state_.quiet;
  int answer = kAnswerOk;
  switch (kind) {
    case MessageKind::fatal_exit:
      state_.last_fatal_text.assign(text);
      answer = quiet ? kAnswerNone
                     : show_with_attention(MessageUi::Attention::error, titled(kFatalErrorTitle, text),
                                           style | kBoxIconError);
      break;
    case MessageKind::error:
      state_.last_fatal_text.assign(text);
      if (!quiet) answer = show(titled(kErrorTitle, text), style | kBoxIconError, true);
      break;
    case MessageKind::warning:
      if (!quiet) {
        answer = show_with_attention(MessageUi::Attention::paused, titled(kWarningTitle, text),
                                     style | kBoxIconExclamation);
      }
      break;
    case MessageKind::user:
      if (!quiet) answer = show_with_attention(MessageUi::Attention::paused, std::string(text), style | kBoxIconQuestion);
      break;
    case MessageKind::out_of_disk_space:
      if (!quiet) {
        answer = show_with_attention(MessageUi::Attention::error, titled(kOutOfDiskSpaceTitle, text),
                                     style | kBoxIconError);
      }
      break;
    case MessageKind::resolve_source:
      // Windows Installer resolves the source itself from the source list
      // the installation was given.
      answer = kAnswerNone;
      break;
    case MessageKind::action_start:
      state_.action_text = action_start_text(text);
      break;
    case MessageKind::action_data:
      state_.action_text.assign(text);
      state_.position = saturating_add(state_.position, state_.step);
      break;
    case MessageKind::progress:
      apply_progress(state_, text);
      break;
    case MessageKind::info:
    case MessageKind::common_data:
    case MessageKind::initialize:
    case MessageKind::terminate:
    case MessageKind::show_dialog:
      break;
    default:
      answer = kAnswerNone;
      break;
  }
  if (progress_ && !progress_(state_.action_text, state_.minimum, state_.total, state_.position)) {
    answer = kAnswerCancel;
  }
  return answer;
}

// ---- publishing the progress -------------------------------------------------------

ProgressCallback make_progress_publisher(script::TVariableManager& store) {
  return [&store](const std::string& action, std::int64_t minimum, std::int64_t total, std::int64_t position) {
    // A worker's report reads the position -1 and two marker texts as "keep
    // what is shown". The installer's values are plain data (its position
    // passes -1 while rolling back), so such values are written directly.
    const bool position_is_marker = position == interpreter::kKeepPosition;
    const bool text_is_marker = action == interpreter::kHeartbeatText || action == interpreter::kKeepTextText;
    interpreter::report_progress(store, text_is_marker ? interpreter::kKeepTextText : std::string_view(action),
                                 position, total, minimum);
    if (position_is_marker) {
      store.set("KEZU_thMax", std::to_string(total));
      store.set("KEZU_thMin", std::to_string(minimum));
      store.set("KEZU_thProgress", std::to_string(position));
    }
    if (text_is_marker) store.set("KEZU_thProgressText", action);
    return store.get("KEZU_thCancelled") == "FALSE";
  };
}

}  // namespace zx::installer
