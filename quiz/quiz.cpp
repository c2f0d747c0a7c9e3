// SPDX-License-Identifier: MIT
#include "quiz/quiz.h"

#include "practice/model.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "quiz/recite.h"

namespace quiz {
namespace {

// A record not yet asked in this test that the mode can ask.
int pick_record(int count, Records& records, Random& random, const int* choice, Mode mode) {
  int gen_num = records.draw(random);
  while (unique(count, gen_num, choice) == 0 || !askable(mode, records.look_at(gen_num))) gen_num = records.draw(random);
  return gen_num;
}

// The number of a record drawn at random that is not blank: one that can stand as a choice.
int draw_choice(Records& records, Random& random) {
  int k = records.draw(random);
  while (is_blank(records.look_at(k))) k = records.draw(random);
  return k;
}

// The slots of the four answers: `a` the right one's, then three other slots. A slot keeps
// its start value 0 without a draw when 0 is still free.
void pick_slots(Random& random, int& a, int& b, int& c, int& d) {
  a = b = c = d = 0;
  a = random.rand() % 4;
  while (b == a) b = random.rand() % 4;
  while (c == a || c == b) c = random.rand() % 4;
  while (d == a || d == b || d == c) d = random.rand() % 4;
}

// The answer as the choices show it, for telling choices apart: shown_answer without the
// blanks at its end, which show nothing.
std::string answer_as_shown(const verses::TALVO& record) {
  std::string shown = verses::shown_answer(record);
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

// The asked record's answer goes to slot `a`. Every other slot starts with it too and draws
// records until it holds none of the answers of the slots filled before it, in the order
// b, c, d: three answers of three other records that are not blank. With `by_text` an answer is told from
// another by its text as shown, so that the four read differently and no other record with
// the asked one's answer is among them; else by its record. (Where no two answers read
// alike both draw the same.) Only the records chosen are held.
void build_question(Records& records, Random& random, int gen_num, UNIT& unit, bool by_text) {
  verses::TALVO* asked = records.record(gen_num);
  unit.line_1 = asked->text[0];
  unit.correct = asked;

  int a = 0;
  int b = 0;
  int c = 0;
  int d = 0;
  pick_slots(random, a, b, c, d);

  struct Drawn {
    int k;
    std::string answer;  // as shown, when told by text
  };
  const auto drawn = [&](int k) { return Drawn{k, by_text ? answer_as_shown(records.look_at(k)) : std::string()}; };
  const auto same = [&](const Drawn& x, const Drawn& y) { return by_text ? x.answer == y.answer : x.k == y.k; };
  const Drawn right = drawn(gen_num);
  Drawn mult[4] = {right, right, right, right};
  const auto draw = [&] { return drawn(draw_choice(records, random)); };
  while (same(mult[b], mult[a])) mult[b] = draw();
  while (same(mult[c], mult[a]) || same(mult[c], mult[b])) mult[c] = draw();
  while (same(mult[d], mult[a]) || same(mult[d], mult[b]) || same(mult[d], mult[c])) mult[d] = draw();
  unit.A = records.record(mult[0].k);
  unit.B = records.record(mult[1].k);
  unit.C = records.record(mult[2].k);
  unit.D = records.record(mult[3].k);
}

// The choices of a question.
constexpr std::size_t kChoices = 4;

// Whether the records that are not blank hold `wanted` answers that read differently as
// shown (looked at from the first record on, only until they are found).
bool has_different_answers(Records& records, std::size_t wanted) {
  std::set<std::string> answers;
  for (int k = 0; k < records.count() && answers.size() < wanted; ++k) {
    const verses::TALVO record = records.look_at(k);
    if (!is_blank(record)) answers.insert(answer_as_shown(record));
  }
  return answers.size() >= wanted;
}

// The numbers of the record's lines that are not empty.
std::vector<int> filled_lines(const verses::TALVO& record) {
  std::vector<int> filled;
  for (int k = 0; k < verses::kVerseLines; ++k)
    if (!is_empty_line(record.text[k])) filled.push_back(k);
  return filled;
}

// A choice while the slots are filled: a record, a line of it (or -1 for its first line
// that is not empty) and that line's text; an empty text for a record that has none. Only
// the records finally chosen are held by `records`.
struct Choice {
  int record;
  int line;
  std::string text;
};

bool differ(const Choice& choice, const Choice& other) { return !choice.text.empty() && choice.text != other.text; }

// Fills the slots b, c and d in this order: each starts as slot `a` and draws until its
// text is one that none of the slots filled before it has.
void fill_other_slots(Choice (&slot)[4], const int (&order)[4], const std::function<Choice()>& draw) {
  for (int k = 1; k < 4; ++k) {
    Choice& s = slot[order[k]];
    s = slot[order[0]];
    const auto fits = [&] {
      for (int j = 0; j < k; ++j)
        if (!differ(s, slot[order[j]])) return false;
      return true;
    };
    while (!fits()) s = draw();
  }
}

// `word` with its first letter in the case of the first letter of `like`, the word whose
// place it takes, when both are words of more than one letter: a word moved to the start of
// a line starts it as the word there did, while "I" and "a" keep their case.
std::string in_case_of(std::string word, const std::string& like) {
  if (word.size() < 2 || like.size() < 2) return word;
  const char first = like[0];
  char& c = word[0];
  if (first >= 'A' && first <= 'Z' && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (first >= 'a' && first <= 'z' && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return word;
}

// `line` with word `word` (of recite::words_of) replaced by `by`.
std::string with_word(const std::string& line, const recite::Word& word, const std::string& by) {
  const auto column = static_cast<std::size_t>(word.column);
  return line.substr(0, column) + by + line.substr(column + static_cast<std::size_t>(word.length));
}

// A changed wording that a `lines` question can offer: one that fits in a verse line and
// reads as none of the verse's lines.
using Acceptable = std::function<bool(const std::string& changed)>;

// The line with two neighbouring words that read differently swapped, each taking the case
// of the place it goes to: the first pair, from one drawn at random on, that gives an
// acceptable line; empty when none does.
std::string with_words_swapped(Random& random, const std::string& line, const Acceptable& acceptable) {
  const std::vector<recite::Word> words = recite::words_of({line});
  if (words.size() < 2) return {};
  const std::size_t pairs = words.size() - 1;
  const std::size_t start = static_cast<std::size_t>(random.rand()) % pairs;
  for (std::size_t k = 0; k < pairs; ++k) {
    const std::size_t i = (start + k) % pairs;
    if (words[i].folded == words[i + 1].folded) continue;
    const std::string first = recite::word_text({line}, words[i]);
    const std::string second = recite::word_text({line}, words[i + 1]);
    // The later word first, so that the earlier one's place is still where it was.
    const std::string changed =
        with_word(with_word(line, words[i + 1], in_case_of(first, second)), words[i], in_case_of(second, first));
    if (acceptable(changed)) return changed;
  }
  return {};
}

// The draws of words from other lines that a `lines` question tries to put into the next
// line before it gives that up.
constexpr int kWordDraws = 8;

// The line with one of its words replaced by a word of a line drawn at random from the
// verse file, the first of kWordDraws draws that gives an acceptable line; empty when none
// does.
std::string with_a_word_from_elsewhere(Records& records, Random& random, const std::string& line,
                                       const Acceptable& acceptable) {
  const std::vector<recite::Word> words = recite::words_of({line});
  if (words.empty()) return {};
  for (int draw = 0; draw < kWordDraws; ++draw) {
    const recite::Word& old = words[static_cast<std::size_t>(random.rand()) % words.size()];
    const std::vector<std::string> lines = recite::verse_lines(records.look_at(records.draw(random)));
    if (lines.empty()) continue;
    const std::string& from = lines[static_cast<std::size_t>(random.rand()) % lines.size()];
    const std::vector<recite::Word> others = recite::words_of({from});
    if (others.empty()) continue;
    const recite::Word& other = others[static_cast<std::size_t>(random.rand()) % others.size()];
    const std::string changed =
        with_word(line, old, in_case_of(recite::word_text({from}, other), recite::word_text({line}, old)));
    if (acceptable(changed)) return changed;
  }
  return {};
}

// The next line of `verse` with its wording changed, two words swapped or one replaced
// (which of them is tried first is drawn): a line that fits, reads differently from every
// line of the verse, the next one included, and so is never the true line; empty when
// neither can be done.
std::string changed_wording(Records& records, Random& random, const verses::TALVO& verse, const std::string& line) {
  const Acceptable acceptable = [&](const std::string& changed) {
    if (changed.size() > static_cast<std::size_t>(verses::kLineLength)) return false;
    const std::string folded = fold(changed);
    return std::none_of(std::begin(verse.text), std::end(verse.text),
                        [&](const char* other) { return fold(line_text(other)) == folded; });
  };
  const bool swap_first = random.rand() % 2 == 0;
  std::string changed = swap_first ? with_words_swapped(random, line, acceptable)
                                   : with_a_word_from_elsewhere(records, random, line, acceptable);
  if (changed.empty())
    changed = swap_first ? with_a_word_from_elsewhere(records, random, line, acceptable)
                         : with_words_swapped(random, line, acceptable);
  return changed;
}

// The texts of the verse's lines numbered in `lines`, in an order drawn at random.
std::vector<std::string> shuffled_lines(Random& random, const verses::TALVO& record, std::vector<int> lines) {
  std::vector<std::string> texts;
  while (!lines.empty()) {
    const std::size_t k = static_cast<std::size_t>(random.rand()) % lines.size();
    texts.push_back(line_text(record.text[lines[k]]));
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k));
  }
  return texts;
}

// The `lines` question on record `gen_num`: the lines before one of its lines that are not
// empty (the first of those lines excepted, so that one at least is shown) are shown, and
// that line is the right choice. The three others, each a text no choice before it has:
// the right line with its wording changed; then the verse's other lines, those after the
// right one before those shown; then lines of records drawn at random.
void build_lines_question(Records& records, Random& random, int gen_num, UNIT& unit) {
  verses::TALVO* asked = records.record(gen_num);
  unit.line_1 = asked->text[0];
  unit.correct = asked;
  const std::vector<int> filled = filled_lines(*asked);
  const int next = filled[1 + static_cast<std::size_t>(random.rand()) % (filled.size() - 1)];
  unit.shown = next;
  unit.next = asked->text[next];

  int order[4] = {};
  pick_slots(random, order[0], order[1], order[2], order[3]);
  std::vector<std::string> offered = {line_text(unit.next)};
  const auto offer = [&](const std::string& text) {
    if (offered.size() < 4 && !text.empty() && std::find(offered.begin(), offered.end(), text) == offered.end())
      offered.push_back(text);
  };
  offer(changed_wording(records, random, *asked, offered.front()));
  std::vector<int> after;
  std::vector<int> before;
  for (const int line : filled)
    if (line != next) (line > next ? after : before).push_back(line);
  for (const std::string& text : shuffled_lines(random, *asked, after)) offer(text);
  for (const std::string& text : shuffled_lines(random, *asked, before)) offer(text);
  while (offered.size() < 4) {
    const verses::TALVO record = records.look_at(records.draw(random));
    const std::vector<int> lines = filled_lines(record);
    if (!lines.empty()) offer(line_text(record.text[lines[static_cast<std::size_t>(random.rand()) % lines.size()]]));
  }
  for (int k = 0; k < 4; ++k) unit.line[order[k]] = offered[static_cast<std::size_t>(k)];
}

// The draws of other verses with the asked verse's answer that a `reverse` question turns
// down before it takes them as the other choices: so many only in a file where nearly every
// verse has that answer.
constexpr int kSameAnswerDraws = 100;

// The `reverse` question on record `gen_num`: its verse is the right choice, and the three
// others are records drawn at random whose first lines differ from those of the choices
// before them. A verse whose answer reads as the asked one's would be right as well, so it
// is drawn again, up to kSameAnswerDraws times a question.
void build_reverse_question(Records& records, Random& random, int gen_num, UNIT& unit) {
  verses::TALVO* asked = records.record(gen_num);
  unit.line_1 = asked->text[0];
  unit.correct = asked;
  int order[4] = {};
  pick_slots(random, order[0], order[1], order[2], order[3]);
  const Choice right{gen_num, -1, line_text(first_line(*asked))};
  Choice slot[4] = {right, right, right, right};
  const std::string answer = fold(verses::answer_of(*asked));
  int same_answer_draws = 0;
  const auto draw = [&] {
    const int k = records.draw(random);
    const verses::TALVO record = records.look_at(k);
    const char* line = first_line(record);
    if (line == nullptr) return Choice{k, -1, ""};
    if (k != gen_num && fold(verses::answer_of(record)) == answer && same_answer_draws++ < kSameAnswerDraws)
      return Choice{k, -1, ""};
    return Choice{k, -1, line_text(line)};
  };
  fill_other_slots(slot, order, draw);
  const verses::TALVO* chosen[4] = {};
  for (int k = 0; k < 4; ++k) chosen[k] = records.record(slot[k].record);
  unit.A = chosen[0];
  unit.B = chosen[1];
  unit.C = chosen[2];
  unit.D = chosen[3];
}

// The `recite` question on record `gen_num`: its verse, recited, offers no choices.
void build_recite_question(Records& records, int gen_num, UNIT& unit) {
  verses::TALVO* asked = records.record(gen_num);
  unit.line_1 = asked->text[0];
  unit.correct = asked;
}

// `answers_by_text`: the answers of choice and type questions are told apart by their text
// (see build_question).
void build_mode_question(Mode mode, Records& records, Random& random, int gen_num, UNIT& unit, bool answers_by_text) {
  unit = UNIT{};
  if (mode == Mode::recite) {
    build_recite_question(records, gen_num, unit);
  } else if (mode == Mode::lines) {
    build_lines_question(records, random, gen_num, unit);
  } else if (mode == Mode::reverse) {
    build_reverse_question(records, random, gen_num, unit);
  } else {
    build_question(records, random, gen_num, unit, answers_by_text);
  }
}

// Question by question, each told to `progress` first: its record (the next of `asked` when
// given, else drawn at random) and its answers.
void generate(Records& records, Random& random, Test& test, int q_limit, const int* asked, Mode mode,
              Progress* progress) {
  if (progress != nullptr) progress->started();
  test.mode = mode;
  test.q_limit = q_limit;
  // The answers are told apart by text wherever four read differently: always for the
  // choices (mode_question_count refuses a file without them); for typed answers, whose
  // choices are never shown, a file without them is asked with answers told by record, so
  // that typing asks what the choices would have asked wherever they can be asked.
  const bool answers_by_text =
      q_limit > 0 && (mode == Mode::choice || mode == Mode::type) && has_different_answers(records, kChoices);
  for (int count = 0; count < test.q_limit; ++count) {
    if (progress != nullptr) progress->building(records.count(), count, test.q_limit);
    const int gen_num = asked != nullptr ? asked[count] : pick_record(count, records, random, test.choice, mode);
    test.choice[count] = gen_num;
    build_mode_question(mode, records, random, gen_num, test.unit[count], answers_by_text);
  }
}

}  // namespace

std::string cannot_open(std::string_view name) { return "Can't open file " + std::string(name); }

std::string too_few_records(std::string_view name) {
  return "You must have at least " + std::to_string(kMinRecords) + " records in " + std::string(name);
}

// The number of whole records in the open file, from its size.
int whole_records(std::FILE* file) {
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0 || st.st_size < 0) return 0;
  return static_cast<int>(std::min<off_t>(st.st_size / verses::kRecordSize, std::numeric_limits<int>::max()));
}

int load_records(std::FILE* fptr, verses::TALVO* talvorine) {
  int n = 0;
  while (n < kMaxRecords && verses::read_next(fptr, talvorine[n])) ++n;
  return n;
}

int unique(int count2, int gen_num2, const int* choice2) {
  for (int i = 0; i < count2; ++i)
    if (choice2[i] == gen_num2) return 0;
  return 1;
}

int question_count(int n, int questions) { return std::min(n, questions); }

Records::Records(verses::TALVO* talvorine, int n)
    : table_(talvorine), n_(n), blank_(static_cast<int>(std::count_if(talvorine, talvorine + n, is_blank))) {}

Records::Records(std::FILE* file) : n_(whole_records(file)), file_(file) {}

int Records::draw(Random& random) {
  if (file_ == nullptr) return random.rand() % n_;
  const long high = random.rand();
  const long low = random.rand();
  return static_cast<int>((high << 15 | low) % n_);
}

verses::TALVO* Records::record(int k) {
  if (file_ == nullptr) return &table_[k];
  const auto found = read_.find(k);
  if (found != read_.end()) return &found->second;
  verses::TALVO& record = read_[k];
  read_from_file(k, record);
  return &record;
}

verses::TALVO Records::look_at(int k) {
  if (file_ == nullptr) return table_[k];
  const auto found = read_.find(k);
  if (found != read_.end()) return found->second;
  verses::TALVO record;
  read_from_file(k, record);
  return record;
}

void Records::read_from_file(int k, verses::TALVO& record) {
  if (verses::read_record(file_, k, record)) {
    if (is_blank(record) && blank_seen_.insert(k).second) ++blank_;
    return;
  }
  std::memset(&record, ' ', sizeof record.text);
  std::memset(record.verse, 0, sizeof record.verse);
  failed_ = true;
}

void generate_test(Records& records, Random& random, Test& test, int questions, Mode mode, Progress* progress) {
  generate(records, random, test, mode_question_count(records, mode, questions), nullptr, mode, progress);
}

void generate_test(Records& records, Random& random, Test& test, std::span<const int> asked, Mode mode,
                   Progress* progress) {
  generate(records, random, test, static_cast<int>(std::min<std::size_t>(asked.size(), kMostQuestions)),
           asked.data(), mode, progress);
}

void generate_test(verses::TALVO* talvorine, int n, Random& random, Test& test, int questions, Progress* progress) {
  Records records(talvorine, n);
  generate_test(records, random, test, questions, Mode::choice, progress);
}

const verses::TALVO* chosen(const UNIT& unit, char letter) {
  switch (letter) {
    case 'A': return unit.A;
    case 'B': return unit.B;
    case 'C': return unit.C;
    default: return unit.D;
  }
}

char letter_of(const UNIT& unit, const verses::TALVO* record) {
  char letter = 'A';
  while (letter < 'D' && chosen(unit, letter) != record) ++letter;
  return letter;
}

bool is_empty_line(const char* line) {
  return std::all_of(line, line + verses::kLineLength, [](char c) { return c == ' ' || c == '\0' || c == '\xff'; });
}

std::string line_text(const char* line) {
  std::size_t length = verses::kLineLength;
  while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\0' || line[length - 1] == '\xff')) --length;
  return std::string(line, length);
}

const char* first_line(const verses::TALVO& record) {
  for (const auto& line : record.text)
    if (!is_empty_line(line)) return line;
  return nullptr;
}

bool is_blank(const verses::TALVO& record) {
  const auto blank = [](char c) { return c == ' ' || c == '\0' || c == '\xff'; };
  return first_line(record) == nullptr && std::all_of(record.verse, record.verse + verses::kAnswerMax, blank);
}

bool askable(Mode mode, const verses::TALVO& record) {
  if (mode == Mode::lines) return filled_lines(record).size() >= 2;
  if (mode == Mode::reverse)
    return first_line(record) != nullptr && verses::answer_of(record).find_first_not_of(' ') != std::string::npos;
  if (mode == Mode::recite) return recite::recitable(record);
  return !is_blank(record);
}

int mode_question_count(Records& records, Mode mode, int questions) {
  // The `lines` and `reverse` modes offer lines, of which four must differ; without a mode the
  // four answers must read differently.
  const bool offers_lines = mode == Mode::lines || mode == Mode::reverse;
  const bool offers_answers = mode == Mode::choice;
  std::set<std::string> lines;    // different lines to choose from, as far as four
  std::set<std::string> answers;  // different answers, as far as four
  const auto enough = [&] {
    return (!offers_lines || lines.size() >= kChoices) && (!offers_answers || answers.size() >= kChoices);
  };
  const int wanted = std::max(questions, kMinRecords);
  int usable = 0;
  for (int k = 0; k < records.count() && (usable < wanted || !enough()); ++k) {
    const verses::TALVO record = records.look_at(k);
    if (askable(mode, record)) ++usable;
    if (offers_answers && !is_blank(record) && answers.size() < kChoices) answers.insert(answer_as_shown(record));
    if (mode == Mode::reverse) {
      if (const char* line = first_line(record); line != nullptr && lines.size() < kChoices)
        lines.insert(line_text(line));
    } else if (mode == Mode::lines) {
      for (const int line : filled_lines(record))
        if (lines.size() < kChoices) lines.insert(line_text(record.text[line]));
    }
  }
  if (usable < kMinRecords || !enough()) return 0;
  return std::min(usable, questions);
}

std::string too_few_message(Mode mode, std::string_view name, Records& records) {
  int askable_records = 0;
  for (int k = 0; k < records.count() && askable_records < kMinRecords; ++k)
    if (askable(mode, records.look_at(k))) ++askable_records;
  if (mode == Mode::choice && askable_records >= kMinRecords)
    return "You must have at least " + std::to_string(kMinRecords) + " different answers in " + std::string(name);
  if (mode == Mode::lines)
    return "You must have at least 4 verses of two lines or more, and 4 different lines, in " + std::string(name);
  if (mode == Mode::reverse)
    return "You must have at least 4 verses with an answer, and 4 different first lines, in " + std::string(name);
  if (mode == Mode::recite)
    return "You must have at least 4 verses of " + std::to_string(recite::kFewestWords) + " words or more in " +
           std::string(name);
  return too_few_records(name);
}

std::string choice_text(Mode mode, const UNIT& unit, char letter) {
  if (mode == Mode::lines) return unit.line[letter - 'A'];
  const verses::TALVO* record = chosen(unit, letter);
  if (mode != Mode::reverse) return verses::shown_answer(*record);
  const char* line = first_line(*record);
  return line == nullptr ? std::string() : line_text(line);
}

char right_choice(const UNIT& unit) {
  if (unit.next == nullptr) return letter_of(unit, unit.correct);
  char letter = 'A';
  while (letter < 'D' && unit.line[letter - 'A'] != line_text(unit.next)) ++letter;
  return letter;
}

std::string question_text(Mode mode, const UNIT& unit) {
  constexpr std::size_t kText = verses::kVerseLines * verses::kLineLength;
  if (mode == Mode::recite) return recite::cue(*unit.correct, unit.hints, unit.weak);
  if (mode == Mode::reverse) {
    std::string text = verses::shown_answer(*unit.correct);
    text.resize(kText, ' ');
    return text;
  }
  std::string text(unit.line_1, static_cast<std::size_t>(unit.shown) * verses::kLineLength);
  text.resize(kText, ' ');
  return text;
}

const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::type: return "type";
    case Mode::lines: return "lines";
    case Mode::reverse: return "reverse";
    case Mode::recite: return "recite";
    default: return "choice";
  }
}

Answer chosen_answer(const UNIT& unit, char letter) {
  Answer given;
  given.letter = letter;
  given.given = chosen(unit, letter);
  given.right = unit.next != nullptr ? letter == right_choice(unit) : given.given == unit.correct;
  return given;
}

Answer typed_answer(const UNIT& unit, std::string_view text) {
  Answer given;
  given.typed = std::string(text);
  given.verdict = check_typed(text, verses::answer_of(*unit.correct));
  given.right = given.verdict != Typed::wrong;
  return given;
}

Answer recited_answer(const UNIT& unit, std::vector<std::string> typed) {
  Answer given;
  given.recital = recite::judge(*unit.correct, std::move(typed), unit.hints);
  given.right = recite::grade(given.recital.tally, unit.hints) >= practice::kHard;
  return given;
}

int grade_of(Mode mode, const UNIT& unit, const Answer& given) {
  if (mode == Mode::recite) return recite::grade(given.recital.tally, unit.hints);
  if (mode == Mode::type && given.verdict == Typed::near_miss) return practice::kHard;
  return given.right ? practice::kGood : practice::kForgot;
}

bool Answers::record(const UNIT& unit, char letter) {
  answer[count] = chosen_answer(unit, letter);
  return answer[count++].right;
}

Typed Answers::record_typed(const UNIT& unit, std::string_view text) {
  answer[count] = typed_answer(unit, text);
  return answer[count++].verdict;
}

const recite::Recital& Answers::record_recital(const UNIT& unit, std::vector<std::string> typed) {
  answer[count] = recited_answer(unit, std::move(typed));
  return answer[count++].recital;
}

int Answers::score() const {
  return static_cast<int>(std::count_if(answer, answer + count, [](const Answer& given) { return given.right; }));
}

std::vector<int> missed_questions(const Test& test, const Answers& answers) {
  std::vector<int> missed;
  for (int q = 0; q < std::min(answers.count, test.q_limit); ++q)
    if (!answers.answer[q].right) missed.push_back(q);
  return missed;
}

int questions_option(std::string_view text) {
  int value = 0;
  if (text.empty() || text.size() > 3 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value >= 1 && value <= kMostQuestions ? value : 0;
}

int hints_option(std::string_view text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '0' + recite::kLineCount) return -1;
  return text[0] - '0';
}

const char* choices_heading(Mode mode) {
  if (mode == Mode::lines) return kLinesHeading;
  return mode == Mode::reverse ? kReverseHeading : nullptr;
}

const char* pause_text(Mode mode, const UNIT& unit) {
  return mode == Mode::recite && unit.hints == recite::kWholeVerse ? kReadFirst : kPause;
}

std::string recitals_line(const recite::Tally& tally) { return "All recitals: " + recite::share_text(tally); }

std::string weak_words_line(const recite::Recital& recital) {
  const std::vector<std::string> weak = recital.weak_words();
  if (weak.empty()) return {};
  std::string line = kWeakWords;
  for (std::size_t k = 0; k < weak.size(); ++k) line += (k == 0 ? "" : ", ") + weak[k];
  return line;
}

std::string fitted(const std::string& list, std::size_t width) {
  if (list.size() <= width) return list;
  constexpr std::string_view kMore = ", ...";
  std::size_t cut = list.rfind(", ", width - kMore.size());
  if (cut == std::string::npos) cut = width - kMore.size();
  return list.substr(0, cut) + std::string(kMore);
}

std::string records_count_line(int records) { return "   There are " + std::to_string(records) + " records"; }

std::string working_on_line(int count) { return "   Now working on # " + std::to_string(count); }

std::string question_number(int q, int q_limit) { return std::to_string(q + 1) + " out of " + std::to_string(q_limit); }

std::string running_count(int score, int answered) {
  return std::to_string(score) + " right out of " + std::to_string(answered);
}

std::string answered_line(int score, int q_limit) {
  return "You answered " + std::to_string(score) + " question(s) out of " + std::to_string(q_limit) + ".";
}

std::string score_line(float final_score) { return "This is a " + percentage_text(final_score) + " score"; }

std::string missed_line(int number, int missed, int q, int q_limit) {
  return "Missed " + std::to_string(number + 1) + " of " + std::to_string(missed) + ": question " +
         std::to_string(q + 1) + " of " + std::to_string(q_limit);
}

float percentage(int score, int q_limit) {
  return static_cast<float>(static_cast<float>(score) / static_cast<float>(q_limit) * 100.0);
}

std::string percentage_text(float final_score) {
  char text[16];
  std::snprintf(text, sizeof text, "%2.1f", static_cast<double>(final_score));
  return text;
}

std::string summary_line(int score, int answered) {
  return "talvquiz: " + running_count(score, answered) + " (" + percentage_text(percentage(score, answered)) + "%)";
}

const char* grade_message(float final_score) {
  if (final_score > 90.0f) return kGreatGrade;
  if (final_score < 50.0f) return kWeakGrade;
  return kModerateGrade;
}

}  // namespace quiz
