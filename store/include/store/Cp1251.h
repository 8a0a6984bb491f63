// Windows-1251 (Cyrillic) bytes, as the handheld keeps text, and the UTF-8 the store keeps. The
// store holds only text that the code page can hold, so what the window shows is what the
// handheld gets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace store {

// Decodes Windows-1251 bytes. Every byte has a character: the one code 0x98 that Windows-1251
// leaves unassigned becomes U+0098, as Windows itself decodes it, so it comes back unchanged
// on export.
std::string cp1251ToUtf8(std::string_view bytes);
void cp1251ToUtf8(std::string_view bytes, std::string& out);  // replaces out's content

// Encodes UTF-8 text. A character that Windows-1251 cannot hold, and every byte of a malformed
// UTF-8 sequence, becomes '?'.
std::string utf8ToCp1251(std::string_view text);
void utf8ToCp1251(std::string_view text, std::string& out);  // replaces out's content
// The same for a text of ASCII characters but the zero byte and of two-byte sequences (all of
// Cyrillic), which is well-formed UTF-8 for certain; false for any other text, out then unspecified.
bool utf8ToCp1251IfSimple(std::string_view text, std::string& out);
// The same into `out`, which has room for text.size() bytes: the bytes written, or kNotSimple.
constexpr std::size_t kNotSimple = static_cast<std::size_t>(-1);
std::size_t utf8ToCp1251IfSimple(std::string_view text, char* out);

// True when Windows-1251 holds every character of text, so utf8ToCp1251 loses nothing.
bool cp1251Holds(std::string_view text);
// The text as Windows-1251 holds it: utf8ToCp1251 and back, each character the code page cannot
// hold (and each byte of a malformed sequence) a '?'.
std::string heldInCp1251(std::string_view text);

}  // namespace store
