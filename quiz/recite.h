// SPDX-License-Identifier: MIT
#pragma once
// Reciting a verse: the cues that hint at it, from the whole verse to nothing but its number
// of lines, and the judging of a recital typed from memory, word by word. Texts are code
// page 437 lines; words are compared as fold (quiz/typed.h) gives them, so that case,
// accents and punctuation do not count.

#include <string>
#include <string_view>
#include <vector>

#include "verses/verses.h"

namespace quiz::recite {

// The cue levels: 0 the whole verse to read first, 1 the first letter of every word, 2 every
// other word hidden, 3 nothing but the number of lines.
inline constexpr int kWholeVerse = 0;
inline constexpr int kFirstLetters = 1;
inline constexpr int kHalfHidden = 2;
inline constexpr int kLineCount = 3;
inline constexpr int kDefaultLevel = kFirstLetters;
// A verse of fewer words is not asked: too little to recite.
inline constexpr int kFewestWords = 3;
// A recital with at least this share of the words right (in percent) is counted right.
inline constexpr int kBar = 90;

// One word of a text of lines: a piece between blanks and hyphens that holds a letter or a
// digit, from its first letter or digit to its last (punctuation before and after it is not
// part of it; an apostrophe inside it is).
struct Word {
  int line;    // from 0
  int column;  // of its first character
  int length;  // its characters
  std::string folded;
};

// The words of `lines`, in reading order.
std::vector<Word> words_of(const std::vector<std::string>& lines);
// The text of a word as it stands in `lines`.
std::string word_text(const std::vector<std::string>& lines, const Word& word);

// The verse's lines without their trailing blanks, up to its last line that is not empty.
std::vector<std::string> verse_lines(const verses::TALVO& record);

// Whether the verse has kFewestWords words or more.
bool recitable(const verses::TALVO& record);

// What a word of the alignment is: a verse word typed right, typed as another word (wrong),
// left out (missing), or a typed word the verse does not have there (extra).
enum class Mark { right, wrong, missing, extra };
struct Step {
  Mark mark;
  int verse;  // the verse word's number; -1 for an extra word
  int typed;  // the typed word's number; -1 for a missing word
  friend bool operator==(const Step&, const Step&) = default;
};

struct Tally {
  int words = 0;  // the verse's
  int right = 0;
  int wrong = 0;
  int missing = 0;
  int extra = 0;
  Tally& operator+=(const Tally& other);
};
// The share of words right, in whole percent rounded down: the words right over the verse's
// words and the extra ones, so that added words count against it too.
int percent(const Tally& tally);
// "42 of 44 words, 95 %", or with added words "42 of 44 words and 2 extra, 91 %".
std::string share_text(const Tally& tally);

// The grade of a recital at cue `level`: every word right 3 (good) at level 2 or 3 and 2
// (hard) at level 0 or 1; else at least kBar percent 2; below it 1 (forgot).
int grade(const Tally& tally, int level);
// The verse's next level after a recital at `level`: one up (harder) when every word was
// right, one down when it fell below the bar, else the same; always 0 to kLineCount.
int level_after(int level, const Tally& tally);

// A recital judged against its verse.
struct Recital {
  int level = kDefaultLevel;       // the cue it was typed from
  std::vector<std::string> verse;  // verse_lines of the verse
  std::vector<std::string> typed;  // the lines typed, as typed
  std::vector<Word> verse_words;
  std::vector<Word> typed_words;
  std::vector<Step> steps;
  Tally tally;

  // The mark of verse word `i` and of typed word `i` (right, wrong or extra).
  Mark verse_mark(std::size_t i) const;
  Mark typed_mark(std::size_t i) const;
  // The verse's words got wrong or left out, as the verse has them, each once (by fold):
  // the weak words practice keeps with the verse. (Every word of the verse is marked in
  // each recital, so a word stays weak until a recital gets it right.)
  std::vector<std::string> weak_words() const;
};

Recital judge(const verses::TALVO& record, std::vector<std::string> typed, int level);

// Words kept as one text, folded, a comma between them (folded words hold none), and back.
std::string joined(const std::vector<std::string>& words);
std::vector<std::string> split_words(std::string_view text);

// The cue at `level`, 5 lines of 60 characters: the verse; its words with their first letter
// kept and their other letters and digits shown as '_'; every other word so hidden whole,
// the `weak` words (compared by fold) first; or "The verse has 4 lines." on the first line.
std::string cue(const verses::TALVO& record, int level, const std::vector<std::string>& weak = {});

// The verse's lines with the marks written in: each wrong word as "[wrong: vales → hills]"
// (the verse's word, then the typed one), each missing one as "[missing: o'er]", each extra
// typed word as "[extra: word]" where it was typed; the right words as they stand.
std::vector<std::string> marked_lines(const Recital& recital);

}  // namespace quiz::recite
