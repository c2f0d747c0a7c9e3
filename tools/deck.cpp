// SPDX-License-Identifier: MIT
// Cards in CSV and TSV: the header lines of flashcard exports, which fields of the rows
// (card_rows.h reads them) are the verse and the answer, HTML fields, and the verse and
// answer each card gives; and the two forms written from records.

#include "tools/deck.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "files/files.h"
#include "pc/cp437.h"
#include "tools/card_rows.h"

namespace deck {
namespace {

constexpr std::size_t kLines = verses::kVerseLines;
constexpr std::size_t kLineWidth = sizeof(verses::TALVO::text[0]);
constexpr std::size_t kAnswerMax = verses::kAnswerMax;

std::string lower(std::string_view s) {
  std::string folded(s);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

std::string_view without_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string hex_byte(unsigned char c) {
  char number[8];
  std::snprintf(number, sizeof number, "0x%02X", c);
  return number;
}

// ---- The header lines of flashcard exports ("#separator:tab", "#html:true", ...).

struct Header {
  std::optional<std::string> separator;
  std::optional<bool> html;
  std::string columns;            // the names of "#columns:", as the line gives them
  std::vector<int> meta;          // the columns of tags, deck, note type and id, from 1
  bool flashcard_export = false;  // a header line of the exports was read
};

// The "#... column:" headers whose column holds no card text.
constexpr std::array<std::string_view, 4> kMetaColumns = {"tags column", "deck column", "notetype column",
                                                          "guid column"};

// The headers of the exports that change nothing here.
constexpr std::array<std::string_view, 4> kIgnoredHeaders = {"tags", "deck", "notetype", "if matches"};

std::optional<int> column_number(std::string_view text) {
  text = trimmed(text);
  if (text.empty() || text.size() > 4) return std::nullopt;
  int n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n == 0) return std::nullopt;
  return n;
}

// Obeys one "#key:value" line of the header; false with `why` set for one it cannot obey.
bool read_header_line(std::string_view line, Header& header, std::string& why) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string key = lower(trimmed(line.substr(1, colon - 1)));
  const std::string_view value = line.substr(colon + 1);
  if (key == "separator") {
    header.flashcard_export = true;
    header.separator = separator_named(value.size() == 1 ? value : trimmed(value));
    if (!header.separator) why = "\"#separator:\" names no separator this reader knows";
  } else if (key == "html") {
    header.flashcard_export = true;
    const std::string flag = lower(trimmed(value));
    if (flag == "true" || flag == "false") header.html = flag == "true";
    if (!header.html) why = "\"#html:\" is either true or false";
  } else if (key == "columns") {
    header.flashcard_export = true;
    header.columns = value;
  } else if (std::find(kMetaColumns.begin(), kMetaColumns.end(), key) != kMetaColumns.end()) {
    header.flashcard_export = true;
    const std::optional<int> column = column_number(value);
    if (column) header.meta.push_back(*column);
    if (!column) why = "\"#" + key + ":\" takes the number of a column, from 1";
  } else if (std::find(kIgnoredHeaders.begin(), kIgnoredHeaders.end(), key) != kIgnoredHeaders.end()) {
    header.flashcard_export = true;
  }
  return why.empty();
}

// The lines of a text, as views of it, in `lines`.
void split_lines(std::string_view text, std::vector<std::string_view>& lines) {
  lines.clear();
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  lines.push_back(text);
}

// The parts of a text between the separators, as views of it.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + separator.size());
  }
}

// ---- Columns: which field is the verse and which the answer.

constexpr std::array<std::string_view, 4> kVerseNames = {"verse", "front", "question", "term"};
constexpr std::array<std::string_view, 3> kAnswerNames = {"answer", "back", "definition"};

// The column, from 1, of the first name that is one of `wanted`; 0 for none.
template <std::size_t N>
int named_column(const std::vector<std::string_view>& names, const std::array<std::string_view, N>& wanted) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (std::find(wanted.begin(), wanted.end(), lower(trimmed(names[i]))) != wanted.end())
      return static_cast<int>(i) + 1;
  }
  return 0;
}

// Whether a row names the columns: a name of the verse and a name of the answer among it.
bool names_columns(const std::vector<std::string_view>& fields) {
  return named_column(fields, kVerseNames) != 0 && named_column(fields, kAnswerNames) != 0;
}

struct Columns {
  int verse;
  int answer;
};

// The first column, from 1, that holds no tags, deck or id and is not `taken`.
int first_free_column(const std::vector<int>& meta, int taken) {
  int column = 1;
  while (column == taken || std::find(meta.begin(), meta.end(), column) != meta.end()) ++column;
  return column;
}

Columns choose_columns(const ReadOptions& options, const Header& header, const std::vector<std::string_view>& names) {
  Columns columns{options.verse_column, options.answer_column};
  if (columns.verse == 0) columns.verse = named_column(names, kVerseNames);
  if (columns.answer == 0) columns.answer = named_column(names, kAnswerNames);
  if (columns.verse == 0) columns.verse = first_free_column(header.meta, columns.answer);
  if (columns.answer == 0) columns.answer = first_free_column(header.meta, columns.verse);
  return columns;
}

// ---- HTML fields: tags and entities.

struct Tag {
  std::size_t length = 0;  // 0: no tag starts here, the '<' is text
  std::string_view name;   // as the field has it, without the '/' of an end tag
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_letter_or_digit(char c) { return is_letter(c) || (c >= '0' && c <= '9'); }

// Whether a tag's name is `name` (lower case), in any case.
bool tag_is(const Tag& tag, std::string_view name) {
  return tag.name.size() == name.size() && std::equal(name.begin(), name.end(), tag.name.begin(), [](char a, char b) {
           return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
         });
}

// Where the last tag and the last comment of an HTML field can end, so that a '<' after
// them is known to be text without a search to the field's end for each.
// Each is looked for when a tag or a comment first may start.
class TagEnds {
 public:
  explicit TagEnds(std::string_view html) : html_(html) {}
  std::size_t last_close() {
    if (!close_looked_for_) last_close_ = html_.rfind('>');
    close_looked_for_ = true;
    return last_close_;
  }
  std::size_t last_comment_end() {
    if (!comment_looked_for_) last_comment_end_ = html_.rfind("-->");
    comment_looked_for_ = true;
    return last_comment_end_;
  }

 private:
  std::string_view html_;
  bool close_looked_for_ = false;
  bool comment_looked_for_ = false;
  std::size_t last_close_ = std::string_view::npos;
  std::size_t last_comment_end_ = std::string_view::npos;
};

Tag tag_at(std::string_view html, std::size_t pos, TagEnds& ends) {
  Tag tag;
  if (pos + 3 < html.size() && html[pos + 1] == '!' && html[pos + 2] == '-' && html[pos + 3] == '-') {
    const std::size_t last_comment_end = ends.last_comment_end();
    if (last_comment_end != std::string_view::npos && last_comment_end >= pos + 4)
      tag.length = html.find("-->", pos + 4) + 3 - pos;
    return tag;
  }
  const std::size_t last_close = ends.last_close();
  if (last_close == std::string_view::npos || last_close < pos) return tag;
  std::size_t i = pos + 1;
  if (i < html.size() && (html[i] == '/' || html[i] == '!')) ++i;
  if (i >= html.size() || !is_letter(html[i])) return tag;
  const std::size_t name = i;
  while (i < html.size() && is_letter_or_digit(html[i])) ++i;
  tag.name = html.substr(name, i - name);
  // The tag ends at the first '>' outside its attributes' quotes, or, when a quote is
  // never closed, at the first '>'.
  char quote = 0;
  for (std::size_t k = i; k <= last_close; ++k) {
    if (quote != 0 && html[k] == quote) {
      quote = 0;
    } else if (quote == 0 && (html[k] == '"' || html[k] == '\'')) {
      quote = html[k];
    } else if (quote == 0 && html[k] == '>') {
      tag.length = k + 1 - pos;
      return tag;
    }
  }
  tag.length = html.find('>', i) + 1 - pos;
  return tag;
}

// The named entities: those of Latin-1's upper half in code order from U+00A0, then the
// markup's own and the typographic ones.
constexpr std::array<std::string_view, 96> kLatin1Entities = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

struct NamedEntity {
  std::string_view name;
  char32_t code_point;
};

constexpr NamedEntity kOtherEntities[] = {
    {"amp", U'&'},         {"lt", U'<'},          {"gt", U'>'},         {"quot", U'"'},        {"apos", U'\''},
    {"lsquo", U'\u2018'},  {"rsquo", U'\u2019'},  {"sbquo", U'\u201A'}, {"ldquo", U'\u201C'},  {"rdquo", U'\u201D'},
    {"bdquo", U'\u201E'},  {"prime", U'\u2032'},  {"Prime", U'\u2033'}, {"ndash", U'\u2013'},  {"mdash", U'\u2014'},
    {"minus", U'\u2212'},  {"hellip", U'\u2026'}, {"ensp", U'\u2002'},  {"emsp", U'\u2003'},   {"thinsp", U'\u2009'},
    {"hairsp", U'\u200A'}, {"euro", U'\u20AC'},   {"bull", U'\u2022'},  {"lsaquo", U'\u2039'}, {"rsaquo", U'\u203A'},
};

std::optional<char32_t> named_entity(std::string_view name) {
  for (std::size_t i = 0; i < kLatin1Entities.size(); ++i) {
    if (kLatin1Entities[i] == name) return static_cast<char32_t>(0xA0 + i);
  }
  for (const NamedEntity& e : kOtherEntities) {
    if (e.name == name) return e.code_point;
  }
  return std::nullopt;
}

// A numeric entity's code point; U+FFFD for a number that is no character, as HTML reads it.
std::optional<char32_t> numeric_entity(std::string_view digits) {
  const bool hex = !digits.empty() && (digits[0] == 'x' || digits[0] == 'X');
  if (hex) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  unsigned long value = 0;
  for (const char c : digits) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex_letter = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (!digit && !hex_letter) return std::nullopt;
    value = value * (hex ? 16 : 10) +
            static_cast<unsigned long>(digit ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return U'\uFFFD';
  return static_cast<char32_t>(value);
}

struct Entity {
  std::size_t length = 0;  // 0: no entity starts here, the '&' is text
  char32_t code_point = 0;
};

Entity entity_at(std::string_view html, std::size_t pos) {
  constexpr std::size_t kLongest = 12;
  const std::size_t semicolon = html.substr(pos, kLongest + 1).find(';');
  if (semicolon == std::string_view::npos) return {};
  const std::size_t end = pos + semicolon;
  const std::string_view name = html.substr(pos + 1, end - pos - 1);
  const std::optional<char32_t> c = name.starts_with('#') ? numeric_entity(name.substr(1)) : named_entity(name);
  if (!c) return {};
  return {end + 1 - pos, *c};
}

// A block's start or end (<div>, </p>) starts a new line, unless the line so far is empty
// or blank; <br> always does.
void break_line_at_tag(const Tag& tag, verse_text::LineBytes& line) {
  if (tag_is(tag, "br")) {
    line.line_break();
  } else if (tag_is(tag, "div") || tag_is(tag, "p")) {
    line.drop_trailing_blanks();
    if (!line.bytes().empty() && line.bytes().back() != '\n') line.line_break();
  }
}

// ---- Fields into code page 437.

std::string control_name(unsigned char c) {
  if (c == '\t') return "a tab";
  return "control character " + hex_byte(c);
}

// Whether a byte of a field stands for itself, its own character: printable ASCII, and in
// HTML no start of a tag or an entity.
bool plain_in_field(unsigned char c, bool html) { return c >= 0x20 && c < 0x7F && !(html && (c == '<' || c == '&')); }

// The first byte at or after `pos` that does not stand for itself in a field: one that is no
// printable ASCII, or in HTML a '<' or a '&' (a tag's or an entity's start); the text's size
// for none.
std::size_t first_not_plain(std::string_view text, std::size_t pos, bool html) {
  return first_found(
      text, pos,
      [html](Block block) {
        const auto markup = html ? static_cast<Block>((block == '<') | (block == '&')) : Block{};
        return static_cast<Block>((block < 0x20) | (block >= 0x7F) | markup);
      },
      [html](char c) { return !plain_in_field(static_cast<unsigned char>(c), html); });
}

// The code page byte of a character of two UTF-8 bytes at `pos` that is one of the code
// page's letters and signs (no typographic character given as its plain form, no picture of
// a control code), as code_page_character gives it, without its look-ups of the rest; 0 for
// any other.
char two_byte_letter(std::string_view field, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(field[pos]);
  if (lead < 0xC2 || lead > 0xDF || pos + 1 >= field.size()) return 0;
  const auto next = static_cast<unsigned char>(field[pos + 1]);
  if ((next & 0xC0) != 0x80) return 0;
  const char32_t code_point = static_cast<char32_t>((lead & 0x1F) << 6 | (next & 0x3F));
  return static_cast<char>(pc::cp437::plain_form(code_point).empty() ? pc::cp437::from_unicode(code_point) : 0);
}

// The length of a line break tag at `pos` that is the whole of its tag: "<br>", "<br/>" or
// "<br />", in any case; 0 for any other.
std::size_t plain_line_break_at(std::string_view html, std::size_t pos) {
  const std::string_view tag = html.substr(pos, 6);
  if (tag.size() < 4 || tag[0] != '<' || (tag[1] | 0x20) != 'b' || (tag[2] | 0x20) != 'r') return 0;
  if (tag[3] == '>') return 4;
  if (tag.size() >= 5 && tag[3] == '/' && tag[4] == '>') return 5;
  return tag.size() == 6 && tag[3] == ' ' && tag[4] == '/' && tag[5] == '>' ? 6 : 0;
}

// The lines of a plain field, as views of it, as field_lines reads them: a field of printable
// ASCII whose lines end in LF, or in HTML (where '<' and '&' start markup, and a line end is
// a blank) in the line breaks of plain_line_break_at; false for any other field.
bool plain_lines(std::string_view field, bool html, std::vector<std::string_view>& lines) {
  lines.clear();
  for (std::size_t start = 0;;) {
    const std::size_t end = first_not_plain(field, start, html);
    lines.push_back(field.substr(start, end - start));
    if (end == field.size()) return true;
    const std::size_t line_break = html ? plain_line_break_at(field, end) : field[end] == '\n' ? 1 : 0;
    if (line_break == 0) return false;
    start = end + line_break;
  }
}

// A field's lines: views of the field where it is plain, else of its code page bytes built
// a character at a time.
struct FieldLines {
  std::vector<std::string_view> lines;
  verse_text::LineBytes built;
};

// The lines of a field in code page bytes, in `read.lines`: broken at the field's line ends,
// or in HTML at its <br>, <div> and <p>, where its line ends and tabs are blanks. Counts the
// typographic characters replaced; on a fault, says why and gives false.
bool field_lines(std::string_view field, bool html, FieldLines& read, std::size_t& replaced, std::string& why) {
  if (plain_lines(field, html, read.lines)) return true;
  verse_text::LineBytes& line = read.built;
  line.clear();
  TagEnds tag_ends(field);
  std::size_t i = 0;
  while (i < field.size()) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    const Tag tag = html && c == '<' ? tag_at(field, i, tag_ends) : Tag{};
    const Entity entity = html && c == '&' ? entity_at(field, i) : Entity{};
    if (const std::size_t end = line_end_at(field, i); end != 0) {
      if (html) {
        line.add(" ");
      } else {
        line.line_break();
      }
      i += end;
    } else if (tag.length != 0) {
      break_line_at_tag(tag, line);
      i += tag.length;
    } else if (c == '\t') {
      // HTML takes a tab for white space, as it takes a line end.
      if (html) {
        line.add(" ");
      } else {
        line.tab();
      }
      ++i;
    } else if (c == '\b' && verse_text::overstrikes(field, i) && line.strike_over()) {
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      why = control_name(c);
      return false;
    } else if (c < 0x80 && tag.length == 0 && entity.length == 0) {
      // A run of plain ASCII characters at once: none of them needs a look-up.
      const std::size_t end = first_not_plain(field, i + 1, html);
      line.add_ascii(field.substr(i, end - i));
      i = end;
    } else if (const char letter = entity.length == 0 ? two_byte_letter(field, i) : 0; letter != 0) {
      line.add(std::string_view(&letter, 1));
      i += 2;
    } else {
      const verse_text::CodePageCharacter character =
          entity.length != 0 ? verse_text::code_page_of(entity.code_point, field.substr(i, entity.length))
                             : verse_text::code_page_character(field.substr(i));
      const std::size_t length = entity.length != 0 ? entity.length : character.length;
      const bool control = character.bytes.size() == 1 &&
                           (static_cast<unsigned char>(character.bytes[0]) < 0x20 || character.bytes[0] == 0x7F);
      if (character.bytes.empty() || control) {
        why = control ? control_name(static_cast<unsigned char>(character.bytes[0])) : character.why;
        return false;
      }
      line.add(character.bytes);
      replaced += character.replaced ? 1 : 0;
      i += length;
    }
  }
  split_lines(line.bytes(), read.lines);
  return true;
}

// Adds the lines of one line of a verse word-wrapped to kLineWidth, as views of it: broken
// at the last blank that fits (after some text), a word longer than a line cut; blanks at a
// break are dropped.
void wrap_line(std::string_view line, std::vector<std::string_view>& lines) {
  line = without_trailing_blanks(line);
  while (line.size() > kLineWidth) {
    std::size_t cut = line.substr(0, kLineWidth + 1).rfind(' ');
    while (cut != std::string_view::npos && cut > 0 && line[cut - 1] == ' ') --cut;
    if (cut == std::string_view::npos || cut == 0) cut = kLineWidth;
    lines.push_back(line.substr(0, cut));
    line.remove_prefix(cut);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  }
  lines.push_back(line);
}

// The verse's lines in `lines`, from the field's lines: each line wrapped, the empty lines at
// its end dropped.
void verse_lines(std::span<const std::string_view> field_lines, std::vector<std::string_view>& lines) {
  lines.clear();
  for (const std::string_view line : field_lines) wrap_line(line, lines);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

// The answer on one line, from the field's lines: joined by a blank, the empty ones left
// out; a view of the field's line when it has one, else of `joined`.
std::string_view answer_line(std::span<const std::string_view> lines, std::string& joined) {
  if (lines.size() == 1) return without_trailing_blanks(lines.front());
  joined.clear();
  for (const std::string_view line : lines) {
    const std::string_view part = without_trailing_blanks(line);
    if (part.empty()) continue;
    if (!joined.empty()) joined.push_back(' ');
    joined += part;
  }
  return joined;
}

// ---- Cards into records.

// Appends the UTF-8 of code page 437 bytes, a run of printable ASCII at once.
void append_utf8_of(std::string& text, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t end = i;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x7F) ++end;
    text.append(bytes.substr(i, end - i));
    if (end < bytes.size()) pc::cp437::append_utf8(text, static_cast<std::uint8_t>(bytes[end++]));
    i = end;
  }
}

// The UTF-8 of code page 437 bytes, for messages.
std::string utf8_of(std::string_view bytes) {
  std::string text;
  append_utf8_of(text, bytes);
  return text;
}

// A separator as a message names it.
std::string separator_shown(const std::string& separator) { return separator == "\t" ? "tab" : "'" + separator + "'"; }

// The answer cut to `room` characters: at the last word end that leaves at least half of
// them (the blanks and the commas, semicolons, colons and dashes before it dropped), else
// at `room` characters.
std::string cut_answer(std::string_view answer, std::size_t room) {
  if (answer.size() <= room) return std::string(answer);
  const std::size_t least = (room + 1) / 2;
  for (std::size_t end = room; end >= least; --end) {
    if (answer[end] != ' ') continue;
    std::size_t kept = end;
    while (kept > 0 && std::strchr(" ,;:-", answer[kept - 1]) != nullptr) --kept;
    if (kept >= least) return std::string(answer.substr(0, kept));
  }
  return std::string(without_trailing_blanks(answer.substr(0, room)));
}

// A verse of more than kLines lines in parts of at most kLines: whole stanzas (runs of
// lines that are not empty) together, an empty line between them, as many as fit; a
// stanza longer than a part cut every kLines lines.
std::vector<std::vector<std::string_view>> split_verse(const std::vector<std::string_view>& lines) {
  std::vector<std::vector<std::string_view>> parts;
  std::vector<std::string_view> part;
  const auto end_part = [&] {
    if (!part.empty()) parts.push_back(std::move(part));
    part.clear();
  };
  for (std::size_t k = 0; k < lines.size();) {
    if (lines[k].empty()) {
      ++k;
      continue;
    }
    std::size_t stanza_end = k;
    while (stanza_end < lines.size() && !lines[stanza_end].empty()) ++stanza_end;
    for (; stanza_end - k > kLines; k += kLines) {
      end_part();
      parts.emplace_back(lines.begin() + static_cast<long>(k), lines.begin() + static_cast<long>(k + kLines));
    }
    if (!part.empty() && part.size() + 1 + (stanza_end - k) > kLines) end_part();
    if (!part.empty()) part.emplace_back();
    part.insert(part.end(), lines.begin() + static_cast<long>(k), lines.begin() + static_cast<long>(stanza_end));
    k = stanza_end;
  }
  end_part();
  return parts;
}

// The number of words (runs of characters between blanks) of a field.
std::size_t words(std::string_view field) {
  std::size_t count = 0;
  bool in_word = false;
  for (const char c : field) {
    const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
    if (!blank && !in_word) ++count;
    in_word = !blank;
  }
  return count;
}

// A record of blank lines and no answer.
constexpr verses::TALVO kBlankRecord = [] {
  verses::TALVO record{};
  for (auto& line : record.text)
    for (char& c : line) c = ' ';
  return record;
}();

// Copies a record in two halves: a copy of a size the compiler knows becomes, from some
// size on, the processor's string instruction, which takes longer to start than the moves of
// a smaller one take to end.
void copy_record(verses::TALVO& to, const verses::TALVO& from) {
  constexpr std::size_t kHalf = sizeof from / 2;
  std::memcpy(reinterpret_cast<char*>(&to), reinterpret_cast<const char*>(&from), kHalf);
  std::memcpy(reinterpret_cast<char*>(&to) + kHalf, reinterpret_cast<const char*>(&from) + kHalf, kHalf);
}

// What a card reader is told besides the cards.
// Counts a message in `found` and keeps it in `kept` while that holds fewer than `most`.
void keep_message(std::vector<verse_text::Error>& kept, std::size_t& found, std::size_t most, int line,
                  std::string message) {
  ++found;
  if (kept.size() < most) kept.push_back({line, std::move(message)});
}

struct CardRules {
  Columns columns;
  bool html = false;
  std::string separator;
  int last_column = 0;        // the last column read or named: the verse's, the answer's, the tags'...
  bool extra_wanted = false;  // fields after it hold what the user wants there
  bool split = false;
  bool cut_answers = false;
  std::size_t messages_kept = 0;  // of the errors and of the warnings
};

class CardReader {
 public:
  // Each record goes to `take` with the line its card starts on.
  CardReader(CardRules rules, Read& read, std::function<void(const verses::TALVO&, int)> take)
      : rules_(std::move(rules)), read_(read), take_(std::move(take)) {}

  void read_card(const Row& row) {
    errors_ = 0;
    ++read_.cards;
    if (!row.error.empty()) {
      fault(row.line, row.error);
    } else if (has_column(row, rules_.columns.verse, "verse") && has_column(row, rules_.columns.answer, "answer") &&
               has_no_extra_field(row)) {
      read_fields(row);
    }
    if (errors_ != 0) ++read_.bad_records;
  }

  // After the last card: the options that would read what did not fit.
  void finish() {
    if (const std::string hint = answer_hint(); !hint.empty()) read_.notes.push_back(hint);
    if (long_verses_ != 0) read_.notes.push_back("--split makes records of at most 5 lines of a longer verse");
    if (extra_rows_ != 0)
      read_.notes.push_back("--ignore-extra reads the verse and the answer of a row with more fields");
    if (single_fields_ != 0 && single_fields_ == read_.cards)
      read_.notes.push_back("every card is a single field: --separator gives the one between its fields (' - ', say)");
    if (read_.split_verses != 0)
      read_.notes.push_back(std::to_string(read_.split_verses) + (read_.split_verses == 1 ? " verse" : " verses") +
                            " of more than 5 lines split into " + std::to_string(read_.split_records) + " records");
  }

 private:
  void fault(int line, std::string message) {
    keep_message(read_.errors, read_.errors_found, rules_.messages_kept, line, std::move(message));
    ++errors_;
  }

  // What would read the answers that are too long: the columns the other way round, when
  // every answer is too long and every verse would fit as one, else --cut-answers.
  std::string answer_hint() const {
    if (rules_.cut_answers || long_answers_ == 0) return {};
    if (long_answers_ == fields_read_ && verses_fitting_ == fields_read_)
      return "every answer is longer than 19 characters, but every verse would fit as one: try --verse-column=" +
             std::to_string(rules_.columns.answer) + " --answer-column=" + std::to_string(rules_.columns.verse);
    return "--cut-answers shortens an answer longer than 19 characters at a word end";
  }

  // Whether the row reaches `column`; reported when it does not.
  bool has_column(const Row& row, int column, const char* what) {
    if (static_cast<std::size_t>(column) <= row.fields.size()) return true;
    const std::size_t n = row.fields.size();
    if (n == 1) ++single_fields_;
    fault(row.line, "the record has " + std::to_string(n) + (n == 1 ? " field" : " fields") + "; the " + what +
                        " is in column " + std::to_string(column));
    return false;
  }

  // Whether the row holds nothing after the last column read (empty fields aside), or the
  // file wants what it holds there; reported when neither. A field after the verse's or the
  // answer's that starts with a blank is most likely the rest of a text that held the
  // separator unquoted.
  bool has_no_extra_field(const Row& row) {
    std::size_t used = row.fields.size();
    while (used > 0 && trimmed(row.fields[used - 1]).empty()) --used;
    if (rules_.extra_wanted || used <= static_cast<std::size_t>(rules_.last_column)) return true;
    ++extra_rows_;
    const auto continues = [&](int column) {
      const std::string_view next = row.fields[static_cast<std::size_t>(column)];
      return !next.empty() && next.front() == ' ';
    };
    const std::string columns = "the verse is column " + std::to_string(rules_.columns.verse) +
                                " and the answer column " + std::to_string(rules_.columns.answer);
    const std::string count = std::to_string(used) + " fields";
    const char* inside = continues(rules_.columns.verse)    ? "verse"
                         : continues(rules_.columns.answer) ? "answer"
                                                            : nullptr;
    if (inside != nullptr) {
      fault(row.line,
            count + ": an unquoted " + separator_shown(rules_.separator) + " inside the " + inside + "? " + columns);
    } else {
      fault(row.line, count + "; " + columns);
    }
    return false;
  }

  // The lines of the field in `column`, in `read`; false, reported, on a fault.
  bool lines_of(const Row& row, int column, const char* what, FieldLines& read) {
    std::string why;
    const bool fits =
        field_lines(row.fields[static_cast<std::size_t>(column) - 1], rules_.html, read, read_.replaced, why);
    if (!fits) fault(row.line, std::string("in the ") + what + ", " + why);
    return fits;
  }

  void read_fields(const Row& row) {
    const bool verse = lines_of(row, rules_.columns.verse, "verse", verse_);
    const bool answer_read = lines_of(row, rules_.columns.answer, "answer", answer_lines_);
    const std::string_view answer = answer_read ? answer_line(answer_lines_.lines, answer_) : std::string_view();
    if (verse && answer_read) {
      ++fields_read_;
      if (answer.size() > kAnswerMax) ++long_answers_;
      // Whether the verses would fit as answers counts only while every answer is too long.
      if (long_answers_ == fields_read_ && answer_line(verse_.lines, verse_as_answer_).size() <= kAnswerMax)
        ++verses_fitting_;
    }
    const std::size_t parts = verse ? verse_parts(row) : 0;
    const std::optional<Answers> answers =
        answer_read ? answers_of(row, answer, std::max<std::size_t>(parts, 1)) : std::nullopt;
    if (errors_ != 0 || !answers) return;
    if (parts > 1) {
      ++read_.split_verses;
      read_.split_records += parts;
    }
    for (std::size_t k = 0; k < parts; ++k) add_record(row.line, part(k), answers->of_part(k, parts, numbered_));
  }

  // The verse's lines as records take them: one record's (lines_), or with --split the parts
  // of a longer one (parts_); how many records, none, reported, when it does not fit.
  std::size_t verse_parts(const Row& row) {
    verse_lines(verse_.lines, lines_);
    parts_.clear();
    if (lines_.empty()) {
      fault(row.line, "the verse is empty");
      return 0;
    }
    if (lines_.size() <= kLines) return 1;
    if (rules_.split) {
      parts_ = split_verse(lines_);
      return parts_.size();
    }
    ++long_verses_;
    fault(row.line, "the verse takes " + std::to_string(lines_.size()) + " lines of at most 60 characters; 5 fit");
    return 0;
  }

  std::span<const std::string_view> part(std::size_t k) const { return parts_.empty() ? lines_ : parts_[k]; }

  // The answers of a card's records: the answer, and, for the parts of a split verse, each
  // part's number after it ("Title 2/3") where that fits in 19 characters (built in
  // `numbered`).
  struct Answers {
    std::string_view answer;
    bool numbered = false;
    std::string_view of_part(std::size_t k, std::size_t parts, std::string& numbered_answer) const {
      if (!numbered) return answer;
      numbered_answer.assign(answer).append(" " + std::to_string(k + 1) + "/" + std::to_string(parts));
      return numbered_answer;
    }
  };

  // An answer longer than 19 characters is reported, or with --cut-answers cut, leaving
  // room for the part's number when the verse is split (a warning says so).
  std::optional<Answers> answers_of(const Row& row, std::string_view answer, std::size_t parts) {
    const std::size_t number = parts > 1 ? 2 + 2 * std::to_string(parts).size() : 0;
    Answers answers{answer, parts > 1 && answer.size() + number <= kAnswerMax};
    if (answer.size() <= kAnswerMax) return answers;
    if (!rules_.cut_answers) {
      fault(row.line, "the answer is " + std::to_string(answer.size()) + " characters long; at most 19");
      return std::nullopt;
    }
    cut_ = cut_answer(answer, kAnswerMax - number);
    answers.answer = cut_;
    answers.numbered = parts > 1;
    keep_message(read_.warnings, read_.warnings_found, rules_.messages_kept, row.line,
                 "the answer \"" + utf8_of(answer) + "\" is cut to \"" + utf8_of(answers.answer) + "\"");
    return answers;
  }

  void add_record(int line, std::span<const std::string_view> lines, std::string_view answer) {
    verses::TALVO record;
    copy_record(record, kBlankRecord);
    // std::copy_n, not memcpy: a view of nothing may hold no pointer at all.
    for (std::size_t k = 0; k < lines.size(); ++k) std::copy_n(lines[k].data(), lines[k].size(), record.text[k]);
    std::copy_n(answer.data(), answer.size(), record.verse);
    take_(record, line);
  }

  CardRules rules_;
  Read& read_;
  std::function<void(const verses::TALVO&, int)> take_;
  int errors_ = 0;
  std::size_t fields_read_ = 0;     // the cards whose verse and answer fields were read
  std::size_t long_answers_ = 0;    // of those, the cards whose answer is too long
  std::size_t verses_fitting_ = 0;  // and, while that is every one, those whose verse would fit as an answer
  std::size_t long_verses_ = 0;     // cards whose verse is too long, without --split
  std::size_t extra_rows_ = 0;      // rows with fields after the last column read
  std::size_t single_fields_ = 0;   // rows of one field, short of a column read
  // What a card's fields are made into, kept from card to card so that a card needs no memory
  // of its own: the bytes of the verse and of the answer where they are not the fields', the
  // answer on one line, the verse as one line, the verse's lines and its parts, the answer cut
  // and numbered.
  FieldLines verse_;
  FieldLines answer_lines_;
  std::string answer_;
  std::string verse_as_answer_;
  std::vector<std::string_view> lines_;
  std::vector<std::vector<std::string_view>> parts_;
  std::string cut_;
  std::string numbered_;
};

// ---- The first line: a card, or the columns' names.

// Whether the fields are what a line of the columns' names holds: short words (letters,
// digits and a few signs, at most three words of at most 24 bytes), none empty.
bool short_words(const std::vector<std::string_view>& fields) {
  constexpr std::size_t kLongestName = 24;
  constexpr std::size_t kMostWords = 3;
  return std::all_of(fields.begin(), fields.end(), [](std::string_view field) {
    const std::string_view name = trimmed(field);
    const bool letter = std::any_of(name.begin(), name.end(), [](char c) {
      return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    });
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
      const unsigned char u = static_cast<unsigned char>(c);
      return std::isalnum(u) || u >= 0x80 || std::strchr(" _-/()", c) != nullptr;
    });
    return letter && plain && name.size() <= kLongestName && words(name) <= kMostWords;
  });
}

// Whether the first row's field in the verse column is a name where the rows after it hold
// verses: a word or two, where most of them (their median) have three words or more.
bool unlike_the_verses(const std::vector<Row>& rows, int verse_column) {
  constexpr std::size_t kNameWords = 2;
  const auto column = static_cast<std::size_t>(verse_column) - 1;
  std::vector<std::size_t> counts;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i].error.empty() && column < rows[i].fields.size()) counts.push_back(words(rows[i].fields[column]));
  if (counts.empty() || column >= rows[0].fields.size()) return false;
  std::sort(counts.begin(), counts.end());
  return words(rows[0].fields[column]) <= kNameWords && counts[counts.size() / 2] > kNameWords;
}

// Whether the first row has no more fields than most of the rows after it have (their most
// frequent count): a line of the columns' names names as many as the cards fill, where a
// first card with a separator left unquoted in its verse has more.
bool no_wider_than_the_cards(const std::vector<Row>& rows) {
  std::map<std::size_t, std::size_t> rows_of_count;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (rows[i].error.empty()) ++rows_of_count[rows[i].fields.size()];
  const auto most = std::max_element(rows_of_count.begin(), rows_of_count.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  return most != rows_of_count.end() && rows[0].fields.size() <= most->first;
}

// Whether every field starts with a capital letter, as the columns' names mostly do.
bool capitalised(const std::vector<std::string_view>& fields) {
  return std::all_of(fields.begin(), fields.end(), [](std::string_view field) {
    const std::string_view name = trimmed(field);
    return !name.empty() && std::isupper(static_cast<unsigned char>(name.front()));
  });
}

// The first row as a line of the columns' names as a text shows it.
std::string shown_row(const Row& row, const std::string& separator) {
  std::string shown;
  for (std::size_t i = 0; i < row.fields.size(); ++i) shown.append(i == 0 ? "" : separator).append(row.fields[i]);
  return "\"" + shown + "\"";
}

// Whether the first of `rows` (the first cards of the file, as far as the reader looks
// ahead) names the columns, as `options.header` and the rows themselves say; a note or a
// warning says what was judged where the line's words alone decided it.
bool is_names_line(const std::vector<Row>& rows, const ReadOptions& options, const Header& header,
                   const std::string& separator, Read& read) {
  if (rows.empty() || !header.columns.empty() || !rows[0].error.empty() || options.header == HeaderLine::no)
    return false;
  const Row& first = rows[0];
  if (options.header == HeaderLine::yes || names_columns(first.fields)) return true;
  if (!short_words(first.fields)) return false;
  if (no_wider_than_the_cards(rows) && unlike_the_verses(rows, choose_columns(options, header, {}).verse)) {
    read.notes.push_back("line " + std::to_string(first.line) + ", " + shown_row(first, separator) +
                         ", taken for the columns' names (--no-header reads it as a card)");
    return true;
  }
  if (capitalised(first.fields))
    keep_message(read.warnings, read.warnings_found, options.messages_kept, first.line,
                 shown_row(first, separator) + " read as a card; if it names the columns, --header leaves it out");
  return false;
}

// The answer field as a view: up to the NUL, at most 19 characters.
std::string_view answer_field(const verses::TALVO& record) {
  return {record.verse, ::strnlen(record.verse, kAnswerMax)};
}

// The verse's text and the answer of a record, by which a duplicate is told.
bool same_card(const verses::TALVO& a, const verses::TALVO& b) {
  return std::memcmp(a.text, b.text, sizeof a.text) == 0 && answer_field(a) == answer_field(b);
}

// A hash of the verse's text and the answer of a record, read as they are: the records made
// here hold zeros after the answer's end, so that the same card gives the same bytes. The
// record's 40 words of eight bytes are mixed in eight lanes that the processor runs side by
// side, then the lanes together.
std::uint64_t card_hash(const verses::TALVO& record) {
  constexpr std::uint64_t kOdd = 0x9E3779B185EBCA87ULL;
  constexpr std::uint64_t kOtherOdd = 0xC2B2AE3D27D4EB4FULL;
  constexpr std::size_t kLanes = 8;
  constexpr std::size_t kWords = sizeof record / 8;
  static_assert(kWords * 8 == sizeof record && kWords % kLanes == 0);
  const char* bytes = reinterpret_cast<const char*>(&record);
  std::uint64_t lanes[kLanes] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (std::size_t k = 0; k < kWords; k += kLanes) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      std::uint64_t word;
      std::memcpy(&word, bytes + 8 * (k + lane), sizeof word);
      lanes[lane] = std::rotl(lanes[lane] ^ word, 29) * kOdd;
    }
  }
  std::uint64_t hash = 0;
  for (const std::uint64_t lane : lanes) hash = std::rotl(hash, 23) ^ lane;
  hash = (hash ^ (hash >> 33)) * kOtherOdd;
  hash = (hash ^ (hash >> 29)) * kOdd;
  return hash ^ (hash >> 32);
}

// A filter of hashes: a hash it was given is always said to be there, one it was not given
// only as rarely as the filter is full. Each hash sets a bit in each of the eight words of one
// block of 64 bytes, so that a look touches one cache line. The blocks are as many as it is
// made with.
class HashFilter {
 public:
  explicit HashFilter(std::size_t blocks = 0) : blocks_(blocks) {}

  // Whether `hash` may have been added before; it is added.
  bool add(std::uint64_t hash) {
    Block& block = blocks_[block_of(hash)];
    const std::uint64_t bits = bits_of(hash);
    bool seen = true;
    for (std::size_t w = 0; w < kWords; ++w) {
      const std::uint64_t bit = std::uint64_t{1} << ((bits >> (6 * w)) & 63);
      seen = seen && (block.words[w] & bit) != 0;
      block.words[w] |= bit;
    }
    return seen;
  }

  // Asks the processor to bring `hash`'s block near before it is looked at.
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&blocks_[block_of(hash)], 1); }

  std::size_t blocks() const { return blocks_.size(); }

 private:
  static constexpr std::size_t kWords = 8;
  struct Block {
    std::uint64_t words[kWords];
  };

  // The block from the hash's high 32 bits, scaled to the blocks; the bits from a mix of it,
  // six bits for each word.
  std::size_t block_of(std::uint64_t hash) const {
    return static_cast<std::size_t>(hash >> 32) * blocks_.size() >> 32;
  }
  static std::uint64_t bits_of(std::uint64_t hash) { return hash * 0xFF51AFD7ED558CCDULL; }

  std::vector<Block> blocks_;
};

// The hash of each record kept and the line of its card, in the order kept: the last ones in
// memory, the ones before them in an unnamed temporary file once they are many (in memory
// all the same when no such file can be made), so that they take a memory of their own size
// whatever the number of cards.
class HashLog {
 public:
  struct Entry {
    std::uint64_t hash;
    int line;
    int unused = 0;
  };

  HashLog() = default;
  ~HashLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  HashLog(const HashLog&) = delete;
  HashLog& operator=(const HashLog&) = delete;

  void add(std::uint64_t hash, int line) {
    held_.push_back({hash, line});
    if (held_.size() == kHeld && writing_) write_held();
  }

  std::size_t size() const { return in_file_ + held_.size(); }

  // The entries from the k-th on, as many as `entries` holds or are left; how many, 0 when
  // they cannot be read.
  std::size_t read(std::size_t k, std::span<Entry> entries) const {
    const std::size_t count = k < size() ? std::min(entries.size(), size() - k) : 0;
    const std::size_t from_file = k < in_file_ ? std::min(count, in_file_ - k) : 0;
    const std::size_t bytes = from_file * sizeof(Entry);
    if (from_file != 0 && ::pread(::fileno(file_), entries.data(), bytes, static_cast<off_t>(k * sizeof(Entry))) !=
                              static_cast<ssize_t>(bytes))
      return 0;
    std::copy_n(held_.begin() + static_cast<long>(k + from_file - in_file_), count - from_file,
                entries.begin() + static_cast<long>(from_file));
    return count;
  }

 private:
  static constexpr std::size_t kHeld = (std::size_t{1} << 20) / sizeof(Entry);

  // The entries held, written at the end of the file; when they cannot be, they and the next
  // ones are held.
  void write_held() {
    if (file_ == nullptr) file_ = std::tmpfile();
    const std::size_t bytes = held_.size() * sizeof(Entry);
    writing_ = file_ != nullptr && files::write_at(::fileno(file_), held_.data(), bytes,
                                                   static_cast<off_t>(in_file_ * sizeof(Entry))) == bytes;
    if (!writing_) return;
    in_file_ += held_.size();
    held_.clear();
  }

  std::FILE* file_ = nullptr;
  bool writing_ = true;
  std::size_t in_file_ = 0;
  std::vector<Entry> held_;
};

// The cards read, to find those with the verse and the answer of one before them, in a
// memory of its own size whatever their number. As the records come, a filter of their
// hashes tells those that may have the verse and answer of one before them (their looks kept
// waiting a little, their blocks fetched ahead, so that the looks of several go on at once),
// and their hashes are kept; the hashes of all, with the lines of their cards, go to a log.
// The filter starts small and grows four times over as the cards fill it (at 32 bits a card,
// where a card is taken wrongly for one that may be a duplicate about once in 200,000), its
// hashes read back from the log, up to 16 MB (at ten million cards, about one in 600 is so
// taken). Once all are read, the log is read back, and only the cards of such a hash are
// compared, by their records, with the ones before them of the same hash.
class Duplicates {
 public:
  // The next record kept, of the card that starts on `line`.
  void add(const verses::TALVO& record, int line) {
    const std::uint64_t hash = card_hash(record);
    filter_.prefetch(hash);
    HashLog::Entry& waiting = waiting_[added_ % kWaiting];
    if (added_ >= kWaiting) look(waiting);
    waiting = {hash, line};
    ++added_;
  }

  struct Found {
    std::size_t index;  // of the record kept
    int line;           // of its card
    int first_line;     // of the first card with its verse and answer
  };

  // After the last record: gives `found` each record with the verse and answer of one before
  // it, in the order kept, read back from `records`. Beside the hashes that may be a
  // duplicate's, it holds the first record of each.
  void find(Records& records, const std::function<void(const Found&)>& found) {
    for (std::size_t k = added_ > kWaiting ? added_ - kWaiting : 0; k < added_; ++k) look(waiting_[k % kWaiting]);
    added_ = 0;
    filter_ = HashFilter(kFirstBlocks);
    drop_repeated_maybes();
    if (maybe_.empty()) return;
    struct First {
      std::size_t index = kNone;
      int line = 0;
    };
    // The first record of each hash, by the hash's place in maybe_; the first records of other
    // cards of the same hash (two cards of one 64-bit hash: hardly ever) in `others`.
    std::vector<First> firsts(maybe_.size());
    std::unordered_multimap<std::uint64_t, First> others;
    std::vector<HashLog::Entry> piece(kPiece);
    verses::TALVO record;
    verses::TALVO first;
    const auto same = [&](std::size_t k, std::size_t f) {
      return records.kept(k, {&record, 1}) == 1 && records.kept(f, {&first, 1}) == 1 && same_card(first, record);
    };
    for (std::size_t k = 0, got = 0; (got = log_.read(k, piece)) != 0; k += got) {
      for (std::size_t i = 0; i < got; ++i) {
        const HashLog::Entry& entry = piece[i];
        const auto at = std::lower_bound(maybe_.begin(), maybe_.end(), entry.hash);
        if (at == maybe_.end() || *at != entry.hash) continue;
        First& one = firsts[static_cast<std::size_t>(at - maybe_.begin())];
        if (one.index == kNone) {
          one = {k + i, entry.line};
        } else if (same(k + i, one.index)) {
          found({k + i, entry.line, one.line});
        } else {
          const auto [from, to] = others.equal_range(entry.hash);
          const auto earlier = std::find_if(from, to, [&](const auto& f) { return same(k + i, f.second.index); });
          if (earlier != to) {
            found({k + i, entry.line, earlier->second.line});
          } else {
            others.emplace(entry.hash, First{k + i, entry.line});
          }
        }
      }
    }
    maybe_.clear();
  }

 private:
  static constexpr std::size_t kWaiting = 8;
  static constexpr std::size_t kFirstBlocks = std::size_t{1} << 10;
  static constexpr std::size_t kMostBlocks = std::size_t{1} << 18;
  static constexpr std::size_t kCardsABlock = 512 / 32;
  static constexpr std::size_t kPiece = (std::size_t{1} << 20) / sizeof(HashLog::Entry);
  static constexpr std::size_t kNone = ~std::size_t{0};

  void look(const HashLog::Entry& entry) {
    if (filter_.add(entry.hash)) {
      maybe_.push_back(entry.hash);
      if (maybe_.size() == maybes_sorted_ * 2 + kPiece) drop_repeated_maybes();
    }
    log_.add(entry.hash, entry.line);
    if (log_.size() > filter_.blocks() * kCardsABlock && filter_.blocks() < kMostBlocks) grow();
  }

  // The hashes that may be a duplicate's, sorted, each once: the cards of a verse and answer
  // that many cards have take the room of one.
  void drop_repeated_maybes() {
    std::sort(maybe_.begin(), maybe_.end());
    maybe_.erase(std::unique(maybe_.begin(), maybe_.end()), maybe_.end());
    maybes_sorted_ = maybe_.size();
  }

  // A filter four times the size, given the hashes of the log.
  void grow() {
    filter_ = HashFilter(4 * filter_.blocks());
    std::vector<HashLog::Entry> piece(kPiece);
    for (std::size_t k = 0, got = 0; (got = log_.read(k, piece)) != 0; k += got)
      for (std::size_t i = 0; i < got; ++i) filter_.add(piece[i].hash);
  }

  HashFilter filter_{kFirstBlocks};
  HashLog log_;
  HashLog::Entry waiting_[kWaiting] = {};
  std::size_t added_ = 0;
  std::vector<std::uint64_t> maybe_;  // the hashes of the records that may be duplicates
  std::size_t maybes_sorted_ = 0;     // of them, those sorted and each once at the last look
};

// ---- Writing.

std::string_view text_line(const verses::TALVO& record, std::size_t k) {
  return without_trailing_blanks(std::string_view(record.text[k], kLineWidth));
}

// The number of the verse's lines up to its last one that is not blank.
std::size_t written_lines(const verses::TALVO& record) {
  std::size_t lines = kLines;
  while (lines > 0 && text_line(record, lines - 1).empty()) --lines;
  return lines;
}

// Whether a byte is written in HTML as itself: printable ASCII that is no markup.
bool html_plain(char c) { return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"'; }

void append_html_escaped(std::string& html, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t end = i;
    while (end < bytes.size() && html_plain(bytes[end])) ++end;
    html.append(bytes.substr(i, end - i));
    if (end == bytes.size()) break;
    switch (bytes[end]) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      default: pc::cp437::append_utf8(html, static_cast<std::uint8_t>(bytes[end]));
    }
    i = end + 1;
  }
}

// Appends the verse's lines up to its last one that is not blank, each written by `write`,
// joined by `line_break`.
void append_joined_lines(std::string& text, const verses::TALVO& record, std::string_view line_break,
                         void (*write)(std::string&, std::string_view)) {
  const std::size_t lines = written_lines(record);
  for (std::size_t k = 0; k < lines; ++k) {
    if (k != 0) text.append(line_break);
    write(text, text_line(record, k));
  }
}

// Appends a CSV field that `write` makes, quoted as RFC 4180 says when it holds a comma, a
// quote or a line end.
template <typename Write>
void append_csv_field(std::string& text, const Write& write) {
  const std::size_t start = text.size();
  write(text);
  if (text.find_first_of(",\"\r\n", start) == std::string::npos) return;
  text.insert(start, 1, '"');
  for (std::size_t quote = text.find('"', start + 1); quote != std::string::npos; quote = text.find('"', quote + 2))
    text.insert(quote, 1, '"');
  text.push_back('"');
}

}  // namespace

std::optional<std::string> separator_named(std::string_view name) {
  static constexpr std::pair<std::string_view, char> kNames[] = {
      {"tab", '\t'}, {"comma", ','}, {"semicolon", ';'}, {"space", ' '}, {"pipe", '|'}, {"colon", ':'}, {"\\t", '\t'},
  };
  const std::string folded = lower(name);
  for (const auto& [n, c] : kNames) {
    if (folded == n) return std::string(1, c);
  }
  const auto separates = [](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return c == '\t' || c == ' ' || c >= 0x80 || (std::ispunct(c) && c != '"');
  };
  if (name.empty() || !std::all_of(name.begin(), name.end(), separates)) return std::nullopt;
  return std::string(name);
}

// The state of a Reader between the pieces of its text.
class Reader::Cards {
 public:
  Cards(const ReadOptions& options, Records& records) : options_(options), records_(records) {}

  // A look at the text that reads nothing (a header line, a row or the first rows go on past
  // it) is not made again until the text held is twice as long: a row of any length is then
  // looked at a few times over, not once a piece.
  void add(std::string_view piece) {
    text_.append(piece);
    if (text_.size() < next_look_) return;
    const auto progress = [this] { return std::tuple(part_, pos_, text_.size()); };
    const auto before = progress();
    read_what_is_whole();
    next_look_ = progress() == before ? 2 * text_.size() : 0;
  }

  Read finish() {
    whole_ = true;
    read_what_is_whole();
    if (cards_) cards_->finish();
    report_duplicates();
    if (result_.duplicates != 0 && !options_.skip_duplicates)
      result_.notes.push_back("--skip-duplicates leaves out a card with the verse and answer of a card before it");
    // The warnings kept while reading and those of the duplicates are each the first by line:
    // the first of both together are among them.
    std::stable_sort(result_.warnings.begin(), result_.warnings.end(),
                     [](const verse_text::Error& a, const verse_text::Error& b) { return a.line < b.line; });
    if (result_.warnings.size() > options_.messages_kept) result_.warnings.resize(options_.messages_kept);
    return std::move(result_);
  }

 private:
  enum class Part { headers, first_rows, rows };
  static constexpr std::size_t kRowsAhead = 20;  // the first cards, held to judge the first line

  void read_what_is_whole() {
    if (part_ == Part::headers && read_headers()) part_ = Part::first_rows;
    if (part_ == Part::first_rows && first_rows_whole()) {
      start_cards();
      part_ = Part::rows;
    }
    if (part_ == Part::rows) read_rows();
  }

  // The byte order mark and the header lines ("#..."); true once they are all read.
  bool read_headers() {
    if (line_ == 1 && pos_ == 0) {
      if (!whole_ && text_.size() < 3 && std::string_view("\xEF\xBB\xBF").starts_with(text_)) return false;
      if (std::string_view(text_).starts_with("\xEF\xBB\xBF")) pos_ = 3;
    }
    const std::string_view text(text_);
    while (pos_ < text.size() && text[pos_] == '#') {
      std::size_t end = pos_;
      while (end < text.size() && line_end_at(text, end) == 0) ++end;
      // The line's end, and a CR's LF, may be in the next piece.
      if (!whole_ && (end >= text.size() || (text[end] == '\r' && end + 1 >= text.size()))) return false;
      std::string why;
      if (!read_header_line(text.substr(pos_, end - pos_), header_, why)) {
        keep_message(result_.errors, result_.errors_found, options_.messages_kept, line_, why);
        result_.bad_header = true;
      }
      pos_ = end + line_end_at(text, end);
      ++line_;
    }
    return whole_ || pos_ < text.size();
  }

  // The separators the first rows may be read with: the one given, or those the search for
  // the file's own tries.
  std::vector<std::string> separators_tried() const {
    const std::string given = !options_.separator.empty() ? options_.separator : header_.separator.value_or("");
    if (!given.empty()) return {given};
    return {form_separator(), "\t", ",", ";", "|"};
  }

  std::string form_separator() const { return options_.form == Form::csv ? "," : "\t"; }
  bool quoted() const { return options_.form == Form::csv || header_.flashcard_export; }

  // Whether the first rows are all in the text read so far, with every separator they may be
  // read with: the same rows then give the same separator and the same first line as the
  // whole text would.
  bool first_rows_whole() const {
    if (whole_) return true;
    for (const std::string& separator : separators_tried()) {
      RowReader rows(text_, pos_, line_, separator, quoted(), false);
      Row row;
      std::size_t counted = 0;
      while (counted < kRowsAhead && rows.next(row))
        if (!row.error.empty() || !is_blank_row(row)) ++counted;
      if (counted < kRowsAhead) return false;
    }
    return true;
  }

  void start_cards() {
    const std::string_view text(text_);
    separator_ = !options_.separator.empty() ? options_.separator : header_.separator.value_or("");
    if (separator_.empty()) {
      separator_ = detect_separator(text.substr(pos_), form_separator(), quoted());
      if (separator_ != form_separator())
        result_.notes.push_back("fields separated by " + separator_shown(separator_) +
                                ", as the first lines have them (--separator says otherwise)");
    }
    std::vector<std::string_view> names;
    if (!header_.columns.empty()) names = split(header_.columns, separator_);
    RowReader rows(text, pos_, line_, separator_, quoted(), whole_);
    std::vector<Row> ahead;
    Row row;
    while (ahead.size() < kRowsAhead && rows.next(row))
      if (!row.error.empty() || !is_blank_row(row)) ahead.push_back(std::move(row));
    pos_ = rows.position();
    line_ = rows.line();
    result_.header_line = is_names_line(ahead, options_, header_, separator_, result_);
    if (result_.header_line) names = ahead.front().fields;

    CardRules rules;
    rules.columns = choose_columns(options_, header_, names);
    rules.html = options_.html || header_.html.value_or(false);
    rules.separator = separator_;
    // The columns that hold something read, or that the file names: a row has no more.
    rules.last_column = std::max({rules.columns.verse, rules.columns.answer, static_cast<int>(names.size())});
    for (const int meta : header_.meta) rules.last_column = std::max(rules.last_column, meta);
    rules.extra_wanted = options_.ignore_extra;
    rules.split = options_.split;
    rules.cut_answers = options_.cut_answers;
    rules.messages_kept = options_.messages_kept;
    cards_.emplace(rules, result_, [this](const verses::TALVO& record, int line) { keep(record, line); });
    for (std::size_t i = result_.header_line ? 1 : 0; i < ahead.size(); ++i) cards_->read_card(ahead[i]);
  }

  void read_rows() {
    RowReader rows(text_, pos_, line_, separator_, quoted(), whole_);
    Row row;
    while (rows.next(row))
      if (!row.error.empty() || !is_blank_row(row)) cards_->read_card(row);
    // What is read goes; what is left is the start of the next row.
    text_.erase(0, rows.position());
    pos_ = 0;
    line_ = rows.line();
  }

  void keep(const verses::TALVO& record, int line) {
    records_.take(record, line);
    duplicates_.add(record, line);
  }

  // Each record whose card has the verse and answer of one before is reported, and left out
  // when asked.
  void report_duplicates() {
    std::vector<std::size_t> left_out;
    std::size_t kept = 0;  // the duplicates' warnings kept, the first by line as they come
    duplicates_.find(records_, [&](const Duplicates::Found& found) {
      ++result_.duplicates;
      ++result_.warnings_found;
      if (kept < options_.messages_kept) {
        result_.warnings.push_back({found.line, "the same verse and answer as line " +
                                                    std::to_string(found.first_line) +
                                                    (options_.skip_duplicates ? "; left out" : "")});
        ++kept;
      }
      if (options_.skip_duplicates) left_out.push_back(found.index);
    });
    if (!left_out.empty()) records_.leave_out(left_out);
  }

  ReadOptions options_;
  Records& records_;
  Read result_;
  Duplicates duplicates_;
  std::string text_;  // the text not read yet, from the start of a row
  std::size_t next_look_ = 0;  // the size of text_ at which it is looked at again
  std::size_t pos_ = 0;
  int line_ = 1;
  bool whole_ = false;
  Part part_ = Part::headers;
  Header header_;
  std::string separator_;
  std::optional<CardReader> cards_;
};

Reader::Reader(const ReadOptions& options, Records& records) : cards_(std::make_unique<Cards>(options, records)) {}

Reader::~Reader() = default;

void Reader::add(std::string_view piece) { cards_->add(piece); }

Read Reader::finish() { return cards_->finish(); }

void RecordsInMemory::take(const verses::TALVO& record, int line) {
  records.push_back(record);
  lines.push_back(line);
}

std::size_t RecordsInMemory::kept(std::size_t k, std::span<verses::TALVO> out) {
  const std::size_t count = k < records.size() ? std::min(out.size(), records.size() - k) : 0;
  std::copy_n(records.begin() + static_cast<long>(k), count, out.begin());
  return count;
}

void RecordsInMemory::leave_out(std::span<const std::size_t> indices) {
  if (indices.empty()) return;
  std::size_t to = indices.front();
  for (std::size_t from = to, next = 0; from < records.size(); ++from) {
    if (next < indices.size() && indices[next] == from) {
      ++next;
      continue;
    }
    records[to] = records[from];
    lines[to] = lines[from];
    ++to;
  }
  records.resize(to);
  lines.resize(to);
}

Read read(std::string_view text, const ReadOptions& options) {
  RecordsInMemory kept;
  Reader reader(options, kept);
  reader.add(text);
  Read result = reader.finish();
  result.records = std::move(kept.records);
  result.record_lines = std::move(kept.lines);
  return result;
}

std::string tsv_heading() { return "#separator:tab\n#html:true\n#columns:Verse\tAnswer\n"; }

void append_tsv(std::string& text, const verses::TALVO& record) {
  const std::size_t start = text.size();
  append_joined_lines(text, record, "<br>", append_html_escaped);
  // A line that starts with '#' at the top would be read as a header line.
  if (text.size() > start && text[start] == '#') text.replace(start, 1, "&#35;");
  text += '\t';
  append_html_escaped(text, answer_field(record));
  text += '\n';
}

std::string to_tsv(const std::vector<verses::TALVO>& records) {
  std::string text = tsv_heading();
  for (const verses::TALVO& record : records) append_tsv(text, record);
  return text;
}

std::string csv_heading(bool bom) { return bom ? "\xEF\xBB\xBFverse,answer\r\n" : "verse,answer\r\n"; }

void append_csv(std::string& text, const verses::TALVO& record) {
  append_csv_field(text, [&](std::string& field) { append_joined_lines(field, record, "\n", append_utf8_of); });
  text += ',';
  append_csv_field(text, [&](std::string& field) { append_utf8_of(field, answer_field(record)); });
  text += "\r\n";
}

std::string to_csv(const std::vector<verses::TALVO>& records, bool bom) {
  std::string text = csv_heading(bom);
  for (const verses::TALVO& record : records) append_csv(text, record);
  return text;
}

namespace {

// Whether the bytes hold one that no text gives back: a control code (0 to 31, 127) or 255.
bool holds_lost_byte(std::string_view bytes) {
  const auto lost = [](unsigned char c) { return c < 0x20 || c == 0x7F || c == 0xFF; };
  return first_found(
             bytes, 0,
             [](Block block) { return static_cast<Block>((block < 0x20) | (block == 0x7F) | (block == 0xFF)); },
             [&](char c) { return lost(static_cast<unsigned char>(c)); }) != bytes.size();
}

}  // namespace

bool survives_cards(const verses::TALVO& record) {
  const std::string_view answer = answer_field(record);
  return written_lines(record) != 0 && !answer.ends_with(' ') &&
         !holds_lost_byte(std::string_view(&record.text[0][0], sizeof record.text)) && !holds_lost_byte(answer);
}

}  // namespace deck
