#pragma once
// The HTML of chat lines: building an outgoing line from the typed text and the input
// font, and making a received line safe to show. A received line keeps only the markup
// this client writes itself (FONT face and color, DIV font-size, B, I, BR, A with a
// "WEB:" target); a link to anything else keeps its text without the link, and every
// other tag is shown as text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct ChatFont {
    std::string Name = "Verdana";
    uint32_t Color = 0; // red in the low byte
    int Size = 10;      // points
    bool Bold = false;
    bool Italic = false;
};

namespace chatline {

inline constexpr int kMaxLineLength = 1024;
inline constexpr std::string_view kBuzz = "[;DC_QST=GLYF;]";
// The most of a line's HTML a conversation keeps. The send box's 1,024 characters make at
// most about 8.5 KiB of it (every "<" escaped, a short address linked over and over);
// this is four times that. A longer line is no one's typing: its start is kept, with a
// mark, so that it cannot hold the window or fill the memory and the history.
inline constexpr size_t kMaxKeptHtml = size_t(32) << 10;

// The typed text cut to kMaxLineLength, escaped, linked and wrapped in the font's markup.
std::string BuildLineHtml(std::string_view typed, const ChatFont &font);
// In a line that starts with a FONT tag, that tag's FACE becomes VERDANA when it is none
// of the common eleven; nothing else of the line changes.
std::string ReplaceUnknownFace(std::string_view html);
// The received line reduced to the markup above; safe to put into the view.
std::string SafeLineHtml(std::string_view html);
// A notice (HTML) in the conversation's yellow frame: a dark yellow border, a yellow
// ground and 5 pixels around the text, which is black whatever colour the frame stands in.
std::string NoticeFrame(std::string_view html);
// The start of a line's HTML, at most maxBytes, without a tag, an entity or a UTF-8
// character cut in two at its end.
std::string_view HtmlStart(std::string_view html, size_t maxBytes);

} // namespace chatline
