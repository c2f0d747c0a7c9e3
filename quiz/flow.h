// SPDX-License-Identifier: MIT
#pragma once
// One run of the quiz, whichever face shows it: the test built from the verse file as the
// command line asks, its questions asked in order, each answer judged, kept for practice,
// praised or consoled and counted. A face (the screen, the plain lines) shows what the
// flow reports and reads the answers; the flow itself draws nothing.

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "practice/session.h"
#include "quiz/quiz.h"
#include "verses/verses.h"

namespace quiz {

// Why the verse file gives no test.
struct Refusal {
  enum class Kind {
    cannot_open,  // there is no such file, or it cannot be opened
    too_few,      // too few records, or too few that the question mode can ask
    cannot_read,  // a record that the test needs cannot be read
    nothing_due,  // practice: nothing is due today, and no new verse is to be asked
  };
  Kind kind;
  std::string message;  // what the user is told
  // The exit status: 0 when the file holds too few verses or nothing is due, which is no
  // failure; else 1.
  int status() const { return kind == Kind::too_few || kind == Kind::nothing_due ? 0 : 1; }
};

// What the command line asks of a run.
struct Settings {
  Mode mode = Mode::choice;
  int questions = kMaxQuestions;
  bool all = false;     // draw from every record of the file, not only the first kMaxRecords
  bool review = false;  // go over the missed questions after the statistics
  int hints = recite::kDefaultLevel;  // `recite`: the cue's level
};

// The feedback to one answer.
struct Feedback {
  bool right;        // counted right
  bool near_miss;    // a typed answer nearly right: counted right, the right spelling shown
  const char* said;  // the praise or the consolation: one of right_ans or wrong_ans
  int score;         // the answers right so far, this one with them
  int answered;      // the answers given so far
  const recite::Recital* recital = nullptr;  // a recital, judged
  std::string comes_back;  // practice: when the verse comes back ("Next: in 14 days"); else empty
};

// What shows the questions and reads their answers.
class Face {
 public:
  // The questions of `test` are about to be asked; `practice_line` tells what practice asks
  // today (empty without practice).
  virtual void start(const Test& test, const std::string& practice_line) = 0;
  // Question `q` shown, until the user goes on; false when the user quits instead. `again`:
  // asked again, after a wrong answer.
  virtual bool show_question(const Test& test, int q, bool again) = 0;
  // The letter chosen for question `q`: 'A' to 'D', or 'Q' to quit.
  virtual char choose(const Test& test, int q) = 0;
  // The answer typed to question `q` (code page 437), or nothing to quit.
  virtual std::optional<std::string> type_answer(const Test& test, int q) = 0;
  // The verse of question `q` recited: the lines typed (code page 437).
  virtual std::vector<std::string> recite(const Test& test, int q) = 0;
  // What the answer to question `q` gets.
  virtual void feedback(const Test& test, int q, const Feedback& feedback) = 0;
  // Every question answered: the score of `answers`, then the lines `more`.
  virtual void statistics(const Test& test, const Answers& answers, const std::vector<std::string>& more) = 0;
  // After the statistics, when asked for: the questions answered wrong.
  virtual void review(const Test& test, const Answers& answers) = 0;

 protected:
  ~Face() = default;
};

// Told of every answer as it is given, with its grade and whether the run asks the question
// again; what it gives back is shown with the feedback as when the verse comes back.
using AnswerHook = std::function<std::string(const UNIT& unit, const Answer& given, int grade, bool asked_again)>;

// The times a question is asked in a run at most: once, and twice again after wrong answers.
inline constexpr int kMostAskings = 3;

// Asks the questions of `test` in order through `face` (started with `practice_line`), in
// the test's mode (chosen, typed or recited), each answer recorded in `answers` and handed
// to `answered` when there is one, then its feedback drawn with random.rand() % 3 (the
// generator as the test's building left it, in the quiz). With
// `answered`, a question answered wrong is asked again after the others, until it is
// answered right or has been asked kMostAskings times; those answers are handed on and fed
// back too, but not recorded. False when the user quits.
bool ask_questions(const Test& test, Answers& answers, Face& face, Random& random, const AnswerHook& answered = {},
                   const std::string& practice_line = {});

// A run on the verse file that verses:: names: its test, its answers and its practice.
class Flow {
 public:
  // `practice`, when given, picks the verses and keeps the answers; it must outlive this.
  Flow(const Settings& settings, practice::Session* practice) : settings_(settings), practice_(practice) {}
  Flow(const Flow&) = delete;
  Flow& operator=(const Flow&) = delete;

  // Builds the test as the settings ask, from the first kMaxRecords records or from every
  // record of the file, on records drawn at random or picked for practice, telling
  // `progress` how far it is. Recitals are cued at the settings' level, or in practice at
  // each verse's own level with its weak words, as its latest recital left them (a verse
  // never recited starts at the whole verse). The numbers drawn, for the test and then for
  // the feedback of run, come from a generator seeded with `seed`. A refusal when the file
  // gives no test, or practice nothing to ask today.
  std::optional<Refusal> build(unsigned seed, Progress* progress = nullptr);
  // Asks the test through `face`, each answer kept in the practice (a recital with the
  // verse's next level and its weak words), and with practice each wrong answer asked again; with every question
  // answered the statistics follow (for recitals, the words right over the run; with practice, its figures under them)
  // and, when the settings ask for it, the review. False when the user quits.
  bool run(Face& face);

  const Test& test() const { return test_; }
  const Answers& answers() const { return answers_; }
  // The blank records left out of the test (Records::blank), once it is built.
  int blank_left_out() const { return records_ ? records_->blank() : 0; }

 private:
  std::vector<int> practice_questions(int questions, std::FILE* file, unsigned seed);
  void set_cues();

  Settings settings_;
  practice::Session* practice_;
  std::string practice_line_;
  std::map<practice::VerseKey, std::vector<practice::Field>>
      recitals_;  // practice: each verse's latest recital's fields
  verses::TALVO talvorine_[kMaxRecords];
  std::optional<Records> records_;  // the records the questions point into
  Random random_;
  Test test_{};
  Answers answers_;
};

}  // namespace quiz
