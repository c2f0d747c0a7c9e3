// SPDX-License-Identifier: MIT
#include "quiz/recite.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "quiz/quiz.h"
#include "quiz/typed.h"

namespace quiz::recite {
namespace {

// Blanks and hyphens part words: a hyphen joins two words ("bosom-friend"), and a dash
// typed as hyphens ("night--and") stands between two.
bool parts_words(char c) { return c == ' ' || c == '\t' || c == '\0' || c == '\xff' || c == '-'; }

// A letter or a digit: a character that folding keeps.
bool is_letter(char c) { return !fold(std::string_view(&c, 1)).empty(); }

// The words of one line, each from its first letter to its last.
void add_words_of_line(const std::string& line, int number, std::vector<Word>& words) {
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && parts_words(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !parts_words(line[end])) ++end;
    std::size_t first = at;
    while (first < end && !is_letter(line[first])) ++first;
    std::size_t last = end;
    while (last > first && !is_letter(line[last - 1])) --last;
    if (first < last)
      words.push_back(Word{number, static_cast<int>(first), static_cast<int>(last - first),
                           fold(std::string_view(line).substr(first, last - first))});
    at = end;
  }
}

std::vector<std::string> folded_words(const std::vector<Word>& words) {
  std::vector<std::string> folded;
  folded.reserve(words.size());
  for (const Word& word : words) folded.push_back(word.folded);
  return folded;
}

// The cost of aligning what is left: the fewest edits first, then the most words right.
struct Cost {
  int edits = 0;
  int right = 0;
  bool operator<(const Cost& other) const { return edits != other.edits ? edits < other.edits : right > other.right; }
};

// The verse's words shown at `level` 1 or 2: a word hidden has its letters and digits shown
// as '_', its first kept at level 1.
std::string with_words_hidden(const verses::TALVO& record, const std::vector<bool>& hidden, bool keep_first) {
  std::vector<std::string> lines;
  for (const auto& line : record.text) lines.emplace_back(line, verses::kLineLength);
  const std::vector<Word> words = words_of(lines);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!hidden[i]) continue;
    std::string& line = lines[static_cast<std::size_t>(words[i].line)];
    for (int k = keep_first ? 1 : 0; k < words[i].length; ++k) {
      char& c = line[static_cast<std::size_t>(words[i].column + k)];
      if (is_letter(c)) c = '_';
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// Which words level 2 hides: half of them (rounded down), the weak ones first in reading
// order, then every other word from the second on.
std::vector<bool> half_hidden(const std::vector<Word>& words, const std::vector<std::string>& weak) {
  std::set<std::string> weak_folded;
  for (const std::string& w : weak) weak_folded.insert(fold(w));
  const std::size_t to_hide = words.size() / 2;
  std::vector<bool> hidden(words.size(), false);
  std::size_t count = 0;
  for (std::size_t i = 0; i < words.size() && count < to_hide; ++i) {
    if (weak_folded.count(words[i].folded) == 0) continue;
    hidden[i] = true;
    ++count;
  }
  for (std::size_t i = 1; i < words.size() && count < to_hide; i += 2) {
    if (hidden[i]) continue;
    hidden[i] = true;
    ++count;
  }
  return hidden;
}

std::string line_count_cue(const verses::TALVO& record) {
  int lines = 0;
  for (const auto& line : record.text) lines += is_empty_line(line) ? 0 : 1;
  std::string text = "The verse has " + std::to_string(lines) + (lines == 1 ? " line." : " lines.");
  text.resize(verses::kVerseLines * verses::kLineLength, ' ');
  return text;
}

constexpr char kArrow = '\x1a';  // code page 437's arrow to the right

std::string marked(const Recital& recital, const Step& step) {
  const auto verse_word = [&] { return word_text(recital.verse, recital.verse_words[step.verse]); };
  const auto typed_word = [&] { return word_text(recital.typed, recital.typed_words[step.typed]); };
  switch (step.mark) {
    case Mark::right: return verse_word();
    case Mark::wrong: return "[wrong: " + verse_word() + " " + kArrow + " " + typed_word() + "]";
    case Mark::missing: return "[missing: " + verse_word() + "]";
    case Mark::extra: return "[extra: " + typed_word() + "]";
  }
  return {};
}

// `cost` with `edits` more edits and `right` more words right.
Cost with(Cost cost, int edits, int right) { return Cost{cost.edits + edits, cost.right + right}; }

bool same(Cost a, Cost b) { return a.edits == b.edits && a.right == b.right; }

// The costs of aligning the verse's words from i on with the typed words from j on, for
// every i and j.
class CostTable {
 public:
  CostTable(std::size_t verse_words, std::size_t typed_words)
      : columns_(typed_words + 1), costs_((verse_words + 1) * columns_) {}
  Cost& at(std::size_t i, std::size_t j) { return costs_[i * columns_ + j]; }
  Cost at(std::size_t i, std::size_t j) const { return costs_[i * columns_ + j]; }

 private:
  std::size_t columns_;
  std::vector<Cost> costs_;
};

// The least cost of aligning from the verse's word i and the typed word j on, the costs
// after them in `table` known: of a word typed for the verse's word, the verse's word left
// out and a word added, the first that costs least.
Cost least_cost(const CostTable& table, const std::vector<std::string>& verse, const std::vector<std::string>& typed,
                std::size_t i, std::size_t j) {
  const std::size_t n = verse.size();
  const std::size_t m = typed.size();
  Cost best{};
  bool any = false;
  const auto consider = [&](Cost cost) {
    if (!any || cost < best) best = cost;
    any = true;
  };
  if (i < n && j < m)
    consider(verse[i] == typed[j] ? with(table.at(i + 1, j + 1), 0, 1) : with(table.at(i + 1, j + 1), 1, 0));
  if (i < n) consider(with(table.at(i + 1, j), 1, 0));
  if (j < m) consider(with(table.at(i, j + 1), 1, 0));
  return best;
}

// The table of the costs, filled from the ends.
CostTable alignment_costs(const std::vector<std::string>& verse, const std::vector<std::string>& typed) {
  const std::size_t n = verse.size();
  const std::size_t m = typed.size();
  CostTable table(n, m);
  for (std::size_t i = n + 1; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      if (i != n || j != m) table.at(i, j) = least_cost(table, verse, typed, i, j);
    }
  }
  return table;
}

// The typed words against the verse's (both folded), by the fewest edits (a word replaced,
// left out or added), and of the alignments with that many edits the one with the most
// words right: one word left out or added marks only that word. In reading order. The
// table of the costs is read from the start: each step takes the first of a word typed for
// the verse's word, the verse's word left out, a word added that gives the least cost.
std::vector<Step> align(const std::vector<std::string>& verse, const std::vector<std::string>& typed) {
  const std::size_t n = verse.size();
  const std::size_t m = typed.size();
  const CostTable table = alignment_costs(verse, typed);
  std::vector<Step> steps;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    const Cost here = table.at(i, j);
    if (i < n && j < m) {
      const bool equal = verse[i] == typed[j];
      if (same(here, with(table.at(i + 1, j + 1), equal ? 0 : 1, equal ? 1 : 0))) {
        steps.push_back({equal ? Mark::right : Mark::wrong, static_cast<int>(i), static_cast<int>(j)});
        ++i;
        ++j;
        continue;
      }
    }
    if (i < n && same(here, with(table.at(i + 1, j), 1, 0))) {
      steps.push_back({Mark::missing, static_cast<int>(i), -1});
      ++i;
      continue;
    }
    steps.push_back({Mark::extra, -1, static_cast<int>(j)});
    ++j;
  }
  return steps;
}

Tally tally_of(const std::vector<Step>& steps) {
  Tally tally;
  for (const Step& step : steps) {
    switch (step.mark) {
      case Mark::right: ++tally.right; break;
      case Mark::wrong: ++tally.wrong; break;
      case Mark::missing: ++tally.missing; break;
      case Mark::extra: ++tally.extra; break;
    }
  }
  tally.words = tally.right + tally.wrong + tally.missing;
  return tally;
}

// Every word of the verse right and none added.
bool every_word_right(const Tally& tally) { return tally.right == tally.words && tally.extra == 0; }

// At least kBar percent right.
bool passes(const Tally& tally) {
  return 100L * tally.right >= static_cast<long>(kBar) * (static_cast<long>(tally.words) + tally.extra);
}

}  // namespace

std::vector<Word> words_of(const std::vector<std::string>& lines) {
  std::vector<Word> words;
  for (std::size_t k = 0; k < lines.size(); ++k) add_words_of_line(lines[k], static_cast<int>(k), words);
  return words;
}

std::string word_text(const std::vector<std::string>& lines, const Word& word) {
  return lines[static_cast<std::size_t>(word.line)].substr(static_cast<std::size_t>(word.column),
                                                           static_cast<std::size_t>(word.length));
}

std::vector<std::string> verse_lines(const verses::TALVO& record) {
  std::vector<std::string> lines;
  for (const auto& line : record.text) lines.push_back(line_text(line));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool recitable(const verses::TALVO& record) {
  return words_of(verse_lines(record)).size() >= static_cast<std::size_t>(kFewestWords);
}

Tally& Tally::operator+=(const Tally& other) {
  words += other.words;
  right += other.right;
  wrong += other.wrong;
  missing += other.missing;
  extra += other.extra;
  return *this;
}

int percent(const Tally& tally) {
  const long counted = static_cast<long>(tally.words) + tally.extra;
  return counted == 0 ? 0 : static_cast<int>(100L * tally.right / counted);
}

std::string share_text(const Tally& tally) {
  std::string text = std::to_string(tally.right) + " of " + std::to_string(tally.words) + " words";
  if (tally.extra > 0) text += " and " + std::to_string(tally.extra) + " extra";
  return text + ", " + std::to_string(percent(tally)) + " %";
}

int grade(const Tally& tally, int level) {
  if (every_word_right(tally)) return level >= kHalfHidden ? 3 : 2;
  return passes(tally) ? 2 : 1;
}

int level_after(int level, const Tally& tally) {
  if (every_word_right(tally)) return std::min(level + 1, kLineCount);
  if (!passes(tally)) return std::max(level - 1, kWholeVerse);
  return std::clamp(level, kWholeVerse, kLineCount);
}

Mark Recital::verse_mark(std::size_t i) const {
  for (const Step& step : steps)
    if (step.verse == static_cast<int>(i)) return step.mark;
  return Mark::missing;
}

Mark Recital::typed_mark(std::size_t i) const {
  for (const Step& step : steps)
    if (step.typed == static_cast<int>(i)) return step.mark;
  return Mark::extra;
}

std::vector<std::string> Recital::weak_words() const {
  std::vector<std::string> weak;
  std::set<std::string> seen;
  for (const Step& step : steps) {
    if (step.mark != Mark::wrong && step.mark != Mark::missing) continue;
    const Word& word = verse_words[static_cast<std::size_t>(step.verse)];
    if (seen.insert(word.folded).second) weak.push_back(word_text(verse, word));
  }
  return weak;
}

Recital judge(const verses::TALVO& record, std::vector<std::string> typed, int level) {
  Recital recital;
  recital.level = level;
  recital.verse = verse_lines(record);
  recital.typed = std::move(typed);
  recital.verse_words = words_of(recital.verse);
  recital.typed_words = words_of(recital.typed);
  recital.steps = align(folded_words(recital.verse_words), folded_words(recital.typed_words));
  recital.tally = tally_of(recital.steps);
  return recital;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    const std::string folded = fold(word);
    if (!folded.empty()) text += (text.empty() ? "" : ",") + folded;
  }
  return text;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    const std::size_t comma = std::min(text.find(','), text.size());
    if (comma > 0) words.emplace_back(text.substr(0, comma));
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return words;
}

std::string cue(const verses::TALVO& record, int level, const std::vector<std::string>& weak) {
  if (level <= kWholeVerse) return std::string(record.text[0], verses::kVerseLines * verses::kLineLength);
  if (level >= kLineCount) return line_count_cue(record);
  std::vector<std::string> lines;
  for (const auto& line : record.text) lines.emplace_back(line, verses::kLineLength);
  const std::vector<Word> words = words_of(lines);
  if (level == kFirstLetters) return with_words_hidden(record, std::vector<bool>(words.size(), true), true);
  return with_words_hidden(record, half_hidden(words, weak), false);
}

// The verse's lines copied, each word replaced by its marked form; the extra words typed
// before the verse's first word go before it, the others after the verse word that comes
// before them in the alignment.
std::vector<std::string> marked_lines(const Recital& recital) {
  std::vector<std::string> before(recital.verse_words.size() + 1);  // the extra words before each word
  std::vector<const Step*> step_of(recital.verse_words.size(), nullptr);
  std::size_t next = 0;  // the verse word the next extra word stands before
  for (const Step& step : recital.steps) {
    if (step.mark == Mark::extra) {
      before[next] += marked(recital, step) + " ";
      continue;
    }
    step_of[static_cast<std::size_t>(step.verse)] = &step;
    next = static_cast<std::size_t>(step.verse) + 1;
  }
  std::vector<std::string> lines;
  std::size_t w = 0;
  for (std::size_t k = 0; k < recital.verse.size(); ++k) {
    const std::string& line = recital.verse[k];
    std::string out;
    std::size_t column = 0;
    for (; w < recital.verse_words.size() && recital.verse_words[w].line == static_cast<int>(k); ++w) {
      const Word& word = recital.verse_words[w];
      out += line.substr(column, static_cast<std::size_t>(word.column) - column);
      out += before[w] + marked(recital, *step_of[w]);
      column = static_cast<std::size_t>(word.column + word.length);
    }
    out += line.substr(column);
    lines.push_back(out);
  }
  const std::string& trailing = before.back();
  if (!trailing.empty()) {
    if (lines.empty()) lines.emplace_back();
    std::string& last = lines.back();
    last += (last.empty() ? "" : " ") + trailing.substr(0, trailing.size() - 1);
  }
  return lines;
}

}  // namespace quiz::recite
