// The key table made from LangKeyList.inc; see LangKeys.h.
#include "core/brand/LangKeys.h"

namespace {

constexpr LangKeyEntry kTable[] = {
#define ZELVO_LANG_KEY(key, placeholders) {#key, placeholders},
#define ZELVO_LANG_FORM_KEY(form, key, placeholders) {#form "." #key, placeholders},
#include "core/brand/LangKeyList.inc"
#undef ZELVO_LANG_KEY
#undef ZELVO_LANG_FORM_KEY
};

} // namespace

std::span<const LangKeyEntry> LangKeyTable() { return kTable; }
