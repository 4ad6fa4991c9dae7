#pragma once
// The translation keys the client looks up (LangKey::info_auth_failed, ...) and the
// placeholders each text carries, both made from the one list in LangKeyList.inc.

#include <span>
#include <string_view>

namespace LangKey {
#define ZELVO_LANG_KEY(key, placeholders) inline constexpr std::string_view key = #key;
#define ZELVO_LANG_FORM_KEY(form, key, placeholders) inline constexpr std::string_view form##_##key = #form "." #key;
#include "core/brand/LangKeyList.inc"
#undef ZELVO_LANG_KEY
#undef ZELVO_LANG_FORM_KEY
} // namespace LangKey

// One row of the language keys' table.
struct LangKeyEntry {
    std::string_view key;
    // Blank-separated placeholders; a leading "?" marks one the text may leave out.
    std::string_view placeholders;
};

// The language keys' table: every key of the list with its placeholders, in list order.
std::span<const LangKeyEntry> LangKeyTable();
