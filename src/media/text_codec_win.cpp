#include <windows.h>

#include "media/text_codec.h"

namespace zx::media {

std::optional<std::string> to_caller_text(std::u16string_view text) {
  if (text.empty()) return std::string();
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int wide_length = static_cast<int>(text.size());
  const UINT code_page = GetACP();
  // UTF-8 as the ANSI code page takes neither flag; it refuses invalid input.
  const bool utf8 = code_page == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL used_default = FALSE;
  BOOL* used_default_out = utf8 ? nullptr : &used_default;
  int length = WideCharToMultiByte(code_page, flags, wide, wide_length, nullptr, 0, nullptr, used_default_out);
  if (length <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(code_page, flags, wide, wide_length, out.data(), length, nullptr, used_default_out);
  if (used_default) return std::nullopt;
  // The text must come back unchanged, or the name the caller sees is not the
  // name that is written.
  auto back = from_caller_text(out);
  if (!back || *back != text) return std::nullopt;
  return out;
}

std::optional<std::u16string> from_caller_text(std::string_view text) {
  if (text.empty()) return std::u16string();
  const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::u16string out(static_cast<std::size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      reinterpret_cast<wchar_t*>(out.data()), length);
  return out;
}

}  // namespace zx::media
