// SPDX-License-Identifier: MIT
#include "quiz/flow.h"

#include <deque>
#include <utility>

#include "quiz/practice.h"

namespace quiz {
namespace {

// The praise or the consolation of the answer `given`, drawn from `random`, and the count
// with it.
Feedback feedback_to(const Test& test, const Answer& given, const Answers& answers, Random& random,
                     std::string comes_back) {
  const int draw = random.rand() % 3;
  return {given.right,
          given.verdict == Typed::near_miss,
          given.right ? right_ans[draw] : wrong_ans[draw],
          answers.score(),
          answers.count,
          test.mode == Mode::recite ? &given.recital : nullptr,
          std::move(comes_back)};
}

// Question `q` shown (again), answered in the test's mode and judged; nothing when the user
// quits.
std::optional<Answer> answer_question(const Test& test, int q, Face& face, bool again) {
  const UNIT& unit = test.unit[q];
  if (!face.show_question(test, q, again)) return std::nullopt;
  if (test.mode == Mode::type) {
    const std::optional<std::string> typed = face.type_answer(test, q);
    if (!typed) return std::nullopt;
    return typed_answer(unit, *typed);
  }
  if (test.mode == Mode::recite) return recited_answer(unit, face.recite(test, q));
  const char letter = face.choose(test, q);
  if (letter == 'Q') return std::nullopt;
  return chosen_answer(unit, letter);
}

// The answer handed on, then fed back: whether it is asked again.
bool take_answer(const Test& test, int q, const Answer& given, const Answers& answers, Face& face, Random& random,
                 const AnswerHook& answered, int asked) {
  const int grade = grade_of(test.mode, test.unit[q], given);
  const bool again = answered && grade == practice::kForgot && asked < kMostAskings;
  const std::string comes_back = answered ? answered(test.unit[q], given, grade, again) : std::string();
  face.feedback(test, q, feedback_to(test, given, answers, random, comes_back));
  return again;
}

// What practice keeps with a recital: the verse's level for its next recital and, when it
// has any, its weak words.
constexpr const char* kLevelField = "level";
constexpr const char* kWeakField = "weak";

std::vector<practice::Field> recital_fields(const UNIT& unit, const Answer& given) {
  std::vector<practice::Field> fields = {
      {kLevelField, std::to_string(recite::level_after(unit.hints, given.recital.tally))}};
  const std::string weak = recite::joined(given.recital.weak_words());
  if (!weak.empty()) fields.push_back({kWeakField, weak});
  return fields;
}

// The value of the field `name` among `fields`, or nothing.
std::optional<std::string> field_of(const std::vector<practice::Field>& fields, const char* name) {
  for (const practice::Field& field : fields)
    if (field.name == name) return field.value;
  return std::nullopt;
}

// The verse's cue as its latest recital's fields leave it: its level (the whole verse for a
// verse never recited, or one whose level cannot be read) and its weak words.
void recall_recital(UNIT& unit, const std::vector<practice::Field>* fields) {
  unit.hints = recite::kWholeVerse;
  unit.weak.clear();
  if (fields == nullptr) return;
  if (const std::optional<std::string> level = field_of(*fields, kLevelField))
    unit.hints = std::max(hints_option(*level), recite::kWholeVerse);
  if (const std::optional<std::string> weak = field_of(*fields, kWeakField)) unit.weak = recite::split_words(*weak);
}

}  // namespace

bool ask_questions(const Test& test, Answers& answers, Face& face, Random& random, const AnswerHook& answered,
                   const std::string& practice_line) {
  face.start(test, practice_line);
  std::deque<std::pair<int, int>> again;  // the question, and the times it was asked
  for (int q = 0; q < test.q_limit; ++q) {
    const std::optional<Answer> given = answer_question(test, q, face, false);
    if (!given) return false;
    answers.answer[answers.count++] = *given;
    if (take_answer(test, q, answers.answer[answers.count - 1], answers, face, random, answered, 1))
      again.emplace_back(q, 1);
  }
  while (!again.empty()) {
    const auto [q, asked] = again.front();
    again.pop_front();
    const std::optional<Answer> given = answer_question(test, q, face, true);
    if (!given) return false;
    if (take_answer(test, q, *given, answers, face, random, answered, asked + 1)) again.emplace_back(q, asked + 1);
  }
  return true;
}

// For practice, the verses the question mode can ask. The records practice asks today that
// the mode can ask, at most `questions`, among the verses of `file` with --all (their keys
// as practice keeps them, or read), else of the table.
std::vector<int> Flow::practice_questions(int questions, std::FILE* file, unsigned seed) {
  const auto in_mode = [mode = settings_.mode](const verses::TALVO& verse) { return askable(mode, verse); };
  practice::VerseKeys keys(in_mode);
  if (settings_.all) {
    keys = practice_->keys_of(file, in_mode, mode_name(settings_.mode));
  } else {
    for (int k = 0; k < records_->count(); ++k) keys.add(k, talvorine_[k]);
    keys.sort();
  }
  const std::vector<int> asked =
      practice_->pick(keys, questions, seed, [this](int k) -> std::optional<verses::TALVO> {
        if (!settings_.all) return talvorine_[k];
        verses::TALVO record = records_->look_at(k);
        if (records_->failed()) return std::nullopt;
        return record;
      });
  practice_line_ = practice_start_line(practice_->figures().due, practice_->new_picked(), practice_->figures());
  if (settings_.mode == Mode::recite) recitals_ = practice_->last_fields(mode_name(Mode::recite));
  return asked;
}

void Flow::set_cues() {
  for (int q = 0; q < test_.q_limit; ++q) {
    UNIT& unit = test_.unit[q];
    if (practice_ == nullptr) {
      unit.hints = settings_.hints;
      continue;
    }
    const auto found = recitals_.find(practice::verse_key(*unit.correct));
    recall_recital(unit, found == recitals_.end() ? nullptr : &found->second);
  }
}

std::optional<Refusal> Flow::build(unsigned seed, Progress* progress) {
  random_ = Random(seed);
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
    if (asked.empty()) {
      refusal = Refusal{Refusal::Kind::nothing_due, nothing_due(practice_->figures(), practice_->today())};
    } else {
      generate_test(*records_, random_, test_, asked, settings_.mode, progress);
    }
  } else {
    generate_test(*records_, random_, test_, settings_.questions, settings_.mode, progress);
  }
  if (settings_.mode == Mode::recite) set_cues();
  if (!refusal && records_->failed())
    refusal = Refusal{Refusal::Kind::cannot_read, "Can't read " + verses::file_name()};
  std::fclose(file);
  return refusal;
}

bool Flow::run(Face& face) {
  AnswerHook keep;
  if (practice_ != nullptr) {
    keep = [this](const UNIT& unit, const Answer& given, int grade, bool asked_again) {
      std::vector<practice::Field> fields;
      if (settings_.mode == Mode::recite) {
        fields = recital_fields(unit, given);
        // Asked again, the verse is cued at the level this recital leaves it at: the unit
        // handed on is this test's own.
        recall_recital(test_.unit[&unit - test_.unit], &fields);
      }
      const practice::Standing after =
          practice_->answer(*unit.correct, grade, mode_name(settings_.mode), std::move(fields));
      return comes_back(after, practice_->today(), asked_again);
    };
  }
  if (!ask_questions(test_, answers_, face, random_, keep, practice_line_)) return false;
  std::vector<std::string> more;
  if (settings_.mode == Mode::recite) {
    recite::Tally words;
    for (int k = 0; k < answers_.count; ++k) words += answers_.answer[k].recital.tally;
    more.push_back(recitals_line(words));
  }
  if (practice_ != nullptr) {
    for (std::string& line :
         practice_statistics(practice_->figures(), practice_->today(), practice_->settings().retention))
      more.push_back(std::move(line));
  }
  face.statistics(test_, answers_, more);
  if (settings_.review) face.review(test_, answers_);
  return true;
}

}  // namespace quiz
