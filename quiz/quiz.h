// SPDX-License-Identifier: MIT
#pragma once
// The quiz's own logic: loading the verse records, building the test from them, and
// grading the result.

#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quiz/random.h"
#include "quiz/recite.h"
#include "quiz/texts.h"
#include "quiz/typed.h"
#include "verses/verses.h"

namespace quiz {

inline constexpr int kMaxRecords = 100;     // the records kept; any further ones are not used
inline constexpr int kMinRecords = 4;       // the asked record and three wrong answers
inline constexpr int kMaxQuestions = 20;    // the questions of a test unless asked for another count
inline constexpr int kMostQuestions = 100;  // the longest test that can be asked for

// The two refusals of the start-up, for the verse file `name` as the user gave it.
std::string cannot_open(std::string_view name);      // "Can't open file NAME"
std::string too_few_records(std::string_view name);  // "You must have at least 4 records in NAME"

// Reads whole records from the file's current position into `talvorine` in file order, at
// most kMaxRecords. Stops at the end of the file, at a trailing piece shorter than a
// record and at a read error. Returns the number of records read.
int load_records(std::FILE* fptr, verses::TALVO* talvorine);

// The number of whole records in the open file, from its size.
int whole_records(std::FILE* file);

// 1 when `gen_num2` is none of the first `count2` entries of `choice2`, else 0.
int unique(int count2, int gen_num2, const int* choice2);

// What a question asks. Without a mode, the answer of the verse shown, among four; `type`,
// the same question answered by typing the answer; `lines`, the line of a verse that comes
// after the lines shown, among four lines; `reverse`, the verse of the answer shown, among
// four verses shown by their first lines; `recite`, the verse itself, typed from a cue of it
// under its answer.
enum class Mode { choice, type, lines, reverse, recite };

// One question. The right answer is told by record: exactly one of A to D is `correct`; the
// four answers read differently as shown, so that no other record with its answer is among
// them (of `type`, in a file without four answers that read differently, they are four
// records). In the `lines` mode the choices are lines instead, told apart by their text:
// exactly one of them is `next`.
struct UNIT {
  char* line_1;                  // the asked record's text: 5 lines of 60 characters
  const verses::TALVO* correct;  // the asked record, whose answer is the right one
  const verses::TALVO* A;        // the records whose answers stand at the letters A to D;
  const verses::TALVO* B;        // in the `reverse` mode the records whose first lines do
  const verses::TALVO* C;
  const verses::TALVO* D;
  int shown = verses::kVerseLines;  // the lines of the text shown: all, or in `lines` the first few
  std::array<std::string, 4> line{};  // `lines`: the lines at A to D, without trailing blanks
  const char* next = nullptr;       // `lines`: the line after those shown, one of `line`
  int hints = recite::kDefaultLevel;   // `recite`: the cue's level
  std::vector<std::string> weak = {};  // `recite`: the verse's weak words, which level 2 hides first
};

struct Test {
  Mode mode = Mode::choice;
  int q_limit;                 // the number of questions: the smaller of n and the count asked for
  int choice[kMostQuestions];  // the record asked by each question
  UNIT unit[kMostQuestions];   // the questions in the order they are asked
};

// The number of questions of a test of `questions` (1 to kMostQuestions) on `n` records:
// every record is asked at most once.
int question_count(int n, int questions);

// The records a test is drawn from: the table loaded in memory, or every whole record of the
// verse file, read when the test first needs it into a table of its own (the asked record
// and its three wrong answers: at most 4 records per question), so that a file of any
// length costs no more memory than its test.
class Records {
 public:
  Records(verses::TALVO* talvorine, int n);  // the first `n` records of the table
  explicit Records(std::FILE* file);         // the open verse file, which must outlive this

  int count() const { return n_; }
  // A record number drawn from `random`, 0 to count() - 1: rand() % n for the table; from
  // a file, two draws together (the first the high 15 bits), so that records past the
  // generator's 32768 are reached.
  int draw(Random& random);
  // Record k, at an address that stays the same as long as this object lives. A record
  // of the file that cannot be read comes back blank, and failed() tells so.
  verses::TALVO* record(int k);
  // A copy of record k, read from the file when it is not held, and not held afterwards.
  verses::TALVO look_at(int k);
  bool failed() const { return failed_; }
  // The records of the file read and held so far.
  std::size_t held() const { return read_.size(); }
  // The blank records (is_blank), left out of the test: all those of the table; of the
  // file, those read so far.
  int blank() const { return blank_; }

 private:
  verses::TALVO* table_ = nullptr;
  int n_ = 0;
  std::FILE* file_ = nullptr;
  void read_from_file(int k, verses::TALVO& record);

  std::map<int, verses::TALVO> read_;  // the file's records read so far, by number
  bool failed_ = false;
  int blank_ = 0;
  std::set<int> blank_seen_;  // the file's blank records read so far, by number
};

// What the building of a test tells as it goes, for whoever shows its progress.
class Progress {
 public:
  // The building starts, before anything is drawn.
  virtual void started() = 0;
  // Question `count` (from 0) of `q_limit`, on `records` records, is built next.
  virtual void building(int records, int count, int q_limit) = 0;

 protected:
  ~Progress() = default;
};

// Builds a test of question_count(records.count(), questions) questions, each on a record
// drawn at random that no other question asks, telling `progress` (when given) how far it
// is. Every number is drawn from `random`, seeded by the caller (the quiz seeds it once, with
// the clock), which goes on from where the building leaves it. The questions point into
// `records`, which must outlive them. In the `lines` and `reverse` modes the questions ask
// only records that the mode can ask, and their number is mode_question_count's, which must
// not be 0.
void generate_test(Records& records, Random& random, Test& test, int questions = kMaxQuestions,
                   Mode mode = Mode::choice, Progress* progress = nullptr);
// As above, the questions asking the records `asked` in this order (at most kMostQuestions,
// all different, all such that the mode can ask them).
void generate_test(Records& records, Random& random, Test& test, std::span<const int> asked,
                   Mode mode = Mode::choice, Progress* progress = nullptr);
// The test from the first `n` records of `talvorine` (kMinRecords to kMaxRecords).
void generate_test(verses::TALVO* talvorine, int n, Random& random, Test& test, int questions = kMaxQuestions,
                   Progress* progress = nullptr);

// The record whose answer stands under `letter` ('A' to 'D') in the question.
const verses::TALVO* chosen(const UNIT& unit, char letter);
// The letter under which `record` stands in the question; 'D' for a record that is not
// among its answers.
char letter_of(const UNIT& unit, const verses::TALVO* record);

// Whether a line of a verse's text (60 characters) shows nothing: blanks alone (a NUL and
// the code 255 show as blanks too).
bool is_empty_line(const char* line);
// The line's characters without its trailing blanks.
std::string line_text(const char* line);
// The record's first line that is not empty, or null when every line is.
const char* first_line(const verses::TALVO& record);

// Whether the record is blank: every verse line empty and the answer blanks alone (all NUL,
// as a crash can leave records, or all blanks). A blank record is never a question or a
// choice.
bool is_blank(const verses::TALVO& record);

// Whether the `mode` can ask `record`: in `lines` a verse of two lines or more that are not
// empty; in `reverse` a verse with a line that is not empty and an answer that is not blank;
// in `recite` a verse of recite::kFewestWords words or more; in the other modes every record
// that is not blank.
bool askable(Mode mode, const verses::TALVO& record);

// The number of questions of a test of `questions` in `mode`, or 0 when the records give no
// such test: fewer than kMinRecords records that the mode can ask, or, without a mode, fewer
// than four answers that read differently as shown (the four choices of a question always
// do); in `lines`, fewer than four different lines that are not empty among all the verses,
// in `reverse` fewer than four different first lines (`recite` offers no choices, so it
// needs no different lines). The records are read from the first only until it is known;
// from a file that has enough of them, that is a few more than `questions`.
int mode_question_count(Records& records, Mode mode, int questions);

// The refusal of the verse file `name`, of `records`, when it gives no test in `mode`:
// too_few_records; without a mode and with kMinRecords records that can be asked (not blank),
// "You must have at least 4 different answers in NAME"; for the `lines`, `reverse` and `recite` modes
// "You must have at least 4 verses of two lines or more, and 4 different lines, in NAME",
// "You must have at least 4 verses with an answer, and 4 different first lines, in NAME" and
// "You must have at least 4 verses of 3 words or more in NAME".
std::string too_few_message(Mode mode, std::string_view name, Records& records);

// The text shown under `letter` ('A' to 'D'), in code page 437: the record's answer; in the
// `reverse` mode the verse's first line, in `lines` the line, without trailing blanks.
std::string choice_text(Mode mode, const UNIT& unit, char letter);
// The letter under which the right choice stands.
char right_choice(const UNIT& unit);

// What the question shows in the verse window, 5 lines of 60 characters: the verse; in the
// `lines` mode its first unit.shown lines, blanks after them; in `reverse` the answer, as
// shown_answer gives it, on the first line; in `recite` the cue of unit.hints.
std::string question_text(Mode mode, const UNIT& unit);

// The question mode's name, as practice keeps it with an answer: "choice", "type", "lines"
// or "reverse".
const char* mode_name(Mode mode);

// One answer given in the question loop: the letter struck and the record whose answer
// stands under it, the answer typed, or the verse recited.
struct Answer {
  char letter = 0;                       // 'A' to 'D'; 0 for a typed answer
  const verses::TALVO* given = nullptr;  // unit.A to unit.D, by the letter
  std::string typed;                     // the answer typed, code page 437
  Typed verdict = Typed::wrong;          // a typed answer against the right one
  recite::Recital recital;               // a recital judged against the verse
  bool right = false;  // counted right: the right choice, typed right or nearly, or recited at the bar or over it
};

// The answer `letter` to `unit`, judged.
Answer chosen_answer(const UNIT& unit, char letter);
// The answer `text` typed to `unit`, judged: a near miss counts as right.
Answer typed_answer(const UNIT& unit, std::string_view text);
// The verse of `unit` recited as the lines `typed`, judged at the unit's cue level.
Answer recited_answer(const UNIT& unit, std::vector<std::string> typed);
// The grade practice gives the answer `given` to `unit` in `mode`: right is 3 (good) and
// wrong 1 (forgot); typed, an exact answer 3, a near miss 2 (hard) and a wrong one 1;
// recited, the recital's grade at the unit's cue level (recite::grade).
int grade_of(Mode mode, const UNIT& unit, const Answer& given);

// The answers of a test in the order asked: answer i belongs to the test's question i.
struct Answers {
  int count = 0;  // the questions answered so far
  Answer answer[kMostQuestions];

  // Appends the answer `letter` to `unit`, the next question; true when it is the right one.
  bool record(const UNIT& unit, char letter);
  // Appends the typed answer `text` to `unit`; a near miss counts as right.
  Typed record_typed(const UNIT& unit, std::string_view text);
  // Appends the recital `typed` (its lines) of `unit`'s verse, judged at unit.hints; a
  // recital of grade 2 or more counts as right.
  const recite::Recital& record_recital(const UNIT& unit, std::vector<std::string> typed);
  // The answers counted right: the score, wherever it is shown.
  int score() const;
};

// The questions answered wrong, in the order they were asked.
std::vector<int> missed_questions(const Test& test, const Answers& answers);

// The value of --questions: a whole number of 1 to kMostQuestions in decimal digits alone;
// 0 for anything else.
int questions_option(std::string_view text);

// The value of --hints: one digit, 0 to recite::kLineCount; -1 for anything else.
int hints_option(std::string_view text);

// The pause before the question: kPause, or for a recital from the whole verse kReadFirst.
const char* pause_text(Mode mode, const UNIT& unit);
// "All recitals: 420 of 440 words, 95 %": the words right over the run, under the statistics.
std::string recitals_line(const recite::Tally& tally);
// "Words to work on: vales, o'er": the review's line of the words a recital got wrong or
// missed; empty when there are none.
std::string weak_words_line(const recite::Recital& recital);
// A list of `, `-separated items cut to `width` characters, at the end of an item, with
// ", ..." after the last item kept.
std::string fitted(const std::string& list, std::size_t width);
// The question over the choices in the modes whose choices are lines; null in the others.
const char* choices_heading(Mode mode);
// "   There are 100 records" and "   Now working on # 3": the progress screen's counts
// while question `count` (from 0) is built.
std::string records_count_line(int records);
std::string working_on_line(int count);
// "3 out of 20": question `q` (from 0) of `q_limit`.
std::string question_number(int q, int q_limit);
// "2 right out of 3": the running count under each feedback.
std::string running_count(int score, int answered);
// "You answered 2 question(s) out of 4.", and "This is a 50.0 score": the statistics.
std::string answered_line(int score, int q_limit);
std::string score_line(float final_score);
// "Missed 1 of 2: question 3 of 4": missed question `number` (from 0) of `missed`, test
// question `q` (from 0) of `q_limit`.
std::string missed_line(int number, int missed, int q, int q_limit);

// The percentage of right answers, in single precision.
float percentage(int score, int q_limit);
// The percentage as the statistics screen shows it: one decimal, at least two wide.
std::string percentage_text(float final_score);
// The one line the screen quiz leaves in the terminal at its end, once its screen has gone:
// "talvquiz: 14 right out of 20 (70.0%)".
std::string summary_line(int score, int answered);
// The grade message for a percentage. Exactly 90.0 is not above 90 and gets the moderate
// message, so every percentage gets exactly one.
const char* grade_message(float final_score);

}  // namespace quiz
