#pragma once
// The parts of code-page detection that callers and tests reach separately from DetectCodePage.
#include <cstddef>

namespace ombrel {

// The last resort after the rule-based detector found nothing: 1252 for single-byte text, otherwise 1200
// or 1201 (the bytes taken as UTF-16), which decode to empty text.
int DetectFallbackCodePage(const char* bytes, std::size_t length);

} // namespace ombrel
