// SPDX-License-Identifier: MIT
#include "quiz/flow.h"

#include <utility>

#include "console/console.h"

namespace quiz {
namespace {

// The praise or the consolation of the answer just recorded, and the count with it.
Feedback feedback_to(const Test& test, const Answers& answers) {
  const Answer& given = answers.answer[answers.count - 1];
  const int draw = console::rand() % 3;
  return {given.right,
          given.verdict == Typed::near_miss,
          given.right ? right_ans[draw] : wrong_ans[draw],
          answers.score(),
          answers.count,
          test.mode == Mode::recite ? &given.recital : nullptr};
}

// Question `q` shown, answered in the test's mode, recorded, handed on and fed back; false
// when the user quits.
bool ask_question(const Test& test, int q, Answers& answers, Face& face, const AnswerHook& answered) {
  const UNIT& unit = test.unit[q];
  if (!face.show_question(test, q)) return false;
  if (test.mode == Mode::type) {
    const std::optional<std::string> typed = face.type_answer(test, q);
    if (!typed) return false;
    answers.record_typed(unit, *typed);
  } else if (test.mode == Mode::recite) {
    answers.record_recital(unit, face.recite(test, q));
  } else {
    const char letter = face.choose(test, q);
    if (letter == 'Q') return false;
    answers.record(unit, letter);
  }
  if (answered) answered(unit, answers.answer[answers.count - 1].right);
  face.feedback(test, q, feedback_to(test, answers));
  return true;
}

}  // namespace

bool ask_questions(const Test& test, Answers& answers, Face& face, const AnswerHook& answered) {
  face.start(test);
  for (int q = 0; q < test.q_limit; ++q)
    if (!ask_question(test, q, answers, face, answered)) return false;
  return true;
}

// For practice, the verses the question mode can ask. The records practice asks: the best
// ranked that the mode can ask, at most `questions`, read from `file` with --all, else from
// the table. When they are all the file has, the state forgets the verses that are no longer
// in it.
std::vector<int> Flow::practice_questions(int questions, std::FILE* file, unsigned seed) {
  VerseKeys keys([mode = settings_.mode](const verses::TALVO& verse) { return askable(mode, verse); });
  bool seen = true;
  if (settings_.all) {
    seen = keys.add_file(file);
  } else {
    for (int k = 0; k < records_->count(); ++k) keys.add(k, talvorine_[k]);
  }
  keys.sort();
  return practice_->pick(std::move(keys), seen && records_->count() == whole_records(file), questions, seed);
}

std::optional<Refusal> Flow::build(unsigned seed, Progress* progress) {
  std::FILE* file = verses::open_for_loading();
  if (file == nullptr) return Refusal{Refusal::Kind::cannot_open, cannot_open(verses::file_name())};
  if (settings_.all) {
    records_.emplace(file);
  } else {
    records_.emplace(talvorine_, load_records(file, talvorine_));
  }
  std::optional<Refusal> refusal;
  const int questions = mode_question_count(*records_, settings_.mode, settings_.questions);
  if (questions == 0) {
    refusal = Refusal{Refusal::Kind::too_few, too_few_message(settings_.mode, verses::file_name(), *records_)};
  } else if (practice_ != nullptr) {
    const std::vector<int> asked = practice_questions(questions, file, seed);
    generate_test(*records_, seed, test_, asked, settings_.mode, progress);
  } else {
    generate_test(*records_, seed, test_, settings_.questions, settings_.mode, progress);
  }
  for (int q = 0; q < test_.q_limit; ++q) test_.unit[q].hints = settings_.hints;
  if (!refusal && records_->failed())
    refusal = Refusal{Refusal::Kind::cannot_read, "Can't read " + verses::file_name()};
  std::fclose(file);
  return refusal;
}

bool Flow::run(Face& face) {
  const bool answered = ask_questions(test_, answers_, face, [this](const UNIT& unit, bool right) {
    if (practice_ != nullptr) practice_->answer(verse_key(*unit.correct), right);
  });
  if (!answered) return false;
  std::vector<std::string> more;
  if (settings_.mode == Mode::recite) {
    recite::Tally words;
    for (int k = 0; k < answers_.count; ++k) words += answers_.answer[k].recital.tally;
    more.push_back(recitals_line(words));
  }
  if (practice_ != nullptr) more.push_back(boxes_line(practice_->counts()));
  face.statistics(test_, answers_, more);
  if (settings_.review) face.review(test_, answers_);
  return true;
}

}  // namespace quiz
