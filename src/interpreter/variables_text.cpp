/*
 * Turns the whole variable store into one text of alternating names and values, separated by
 * commas, and reads such a text back into pairs. Items are quoted only when they need it. Reading
 * checks the whole text before any pair is built, so replace_store can then swap the store in one
 * pass.
 */
#include "interpreter/variables_text.h"

#include <algorithm>

#include "script/compiled_script.h"

namespace zx::interpreter {

namespace {

// NUL is not blank: it is left in place so the reader can stop at it.
bool is_blank(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

bool needs_quotes(std::string_view item) {
  for (const char c : item) {
    if (static_cast<unsigned char>(c) <= 32 || c == '"' || c == ',') return true;
  }
  return false;
}

}  // namespace

void append_variables_item(std::string& out, std::string_view item) {
  if (!needs_quotes(item)) {
    out += item;
    return;
  }
  out += '"';
  for (const char c : item) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string write_variables_text(const std::vector<std::string>& items) {
  // A guess for reserve: one byte per comma and two quotes per item. For items a and b c it gives
  // 2 + 3 + 5 = 10, and the output a,"b c" needs 7; doubled quotes can go past it.
  std::size_t size = items.size();
  for (const std::string& item : items) size += item.size() + 2;
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    append_variables_item(out, items[i]);
  }
  return out;
}

std::string variables_text(const script::TVariableManager& store) {
  std::vector<std::string> lines;
  store.list_all(lines);
  return write_variables_text(lines);
}

NamedValues read_variables_text(std::string_view text) {
  std::vector<std::string> items;
  // One item per comma, and one more.
  items.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
  std::size_t at = 0;
  const std::size_t end = text.size();
  auto skip_blanks = [&] {
    while (at < end && is_blank(text[at])) ++at;
  };
  skip_blanks();
  while (at < end) {
    std::string item;
    if (text[at] == '"') {
      ++at;
      for (;;) {
        const std::size_t quote = text.find('"', at);
        if (quote == std::string_view::npos)
          throw script::ScriptError("The variables text returned by the plug-in has a quote that is never closed");
        item.append(text.substr(at, quote - at));
        at = quote + 1;
        // A doubled quote stays inside the item: "a""b" reads as a"b.
        if (at < end && text[at] == '"') {
          item += '"';
          ++at;
        } else {
          break;
        }
      }
    } else {
      const std::size_t start = at;
      while (at < end && static_cast<unsigned char>(text[at]) > 32 && text[at] != ',') ++at;
      item.assign(text.substr(start, at - start));
    }
    items.push_back(std::move(item));
    skip_blanks();
    // A trailing comma still yields an item, so x, reads as the pair (x, empty).
    if (at < end && text[at] == ',') {
      ++at;
      skip_blanks();
      if (at >= end) items.emplace_back();
    } else if (at < end && text[at] == '\0') {
      break;
    }
  }
  // Checked before any pair is built, so a bad text returns no pairs at all.
  if (items.size() % 2 != 0)
    throw script::ScriptError("The variables text returned by the plug-in has a name without a value");
  NamedValues pairs;
  pairs.reserve(items.size() / 2);
  for (std::size_t i = 0; i < items.size(); i += 2) pairs.emplace_back(std::move(items[i]), std::move(items[i + 1]));
  return pairs;
}

void replace_store(script::TVariableManager& store, const NamedValues& variables) {
  // Clearing first drops every variable that is not in the pairs.
  store.clear();
  for (const auto& [name, value] : variables) store.set(name, value);
}

}  // namespace zx::interpreter
