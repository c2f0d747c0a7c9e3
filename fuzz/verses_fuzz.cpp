// SPDX-License-Identifier: MIT
// The verse file as both programs read it: the quiz's load (the first 100 records, or any
// record on demand) and the browser's record reads, rewrites and appends on a real file,
// with every record read shown in the record window. The input is the file's bytes (the
// front) and the operations (taken from the end). Checked against a model of the file: the
// quiz gets exactly the whole records, a record read is whole and the file's own or fails
// and leaves the record as it was, a rewrite changes its record only, an append lands one
// record after the whole records and keeps a trailing piece in the .partial file, and a
// shown answer holds no character the console would act on.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "console/scripted.h"
#include "editor/editor.h"
#include "files/files.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_dir.h"
#include "quiz/quiz.h"
#include "verses/verses.h"
#include "window/twindow.h"

namespace {

constexpr std::size_t kRecord = sizeof(verses::TALVO);

std::string file_bytes(const char* name) { return files::read_file(name).value_or(""); }

bool same(const verses::TALVO& record, const std::string& model, long k) {
  return std::memcmp(&record, model.data() + static_cast<std::size_t>(k) * kRecord, kRecord) == 0;
}

void check_answer(const verses::TALVO& record) {
  const std::string answer = verses::answer_of(record);
  const std::string shown = verses::shown_answer(record);
  FUZZ_CHECK(answer.size() <= 19 && shown.size() == answer.size());
  FUZZ_CHECK(shown.find_first_of("\a\b\n\r") == std::string::npos);
}

// A recital of the verse judged at every cue level: each cue keeps the verse's characters
// but the letters it hides, the alignment takes every word of the verse and of the recital
// once and in order, the tally and the grade stay in their ranges, and the marks in text
// hold a line for each of the verse's.
void recite_at_every_level(const verses::TALVO& verse, const std::vector<std::string>& typed) {
  const std::string text(verse.text[0], sizeof verse.text);
  for (int level = quiz::recite::kWholeVerse; level <= quiz::recite::kLineCount; ++level) {
    const std::string cue = quiz::recite::cue(verse, level, typed);
    FUZZ_CHECK(cue.size() == text.size());
    if (level == quiz::recite::kFirstLetters || level == quiz::recite::kHalfHidden) {
      for (std::size_t i = 0; i < cue.size(); ++i) FUZZ_CHECK(cue[i] == text[i] || cue[i] == '_');
    }
    const quiz::recite::Recital r = quiz::recite::judge(verse, typed, level);
    int verse_word = 0;
    int typed_word = 0;
    for (const quiz::recite::Step& step : r.steps) {
      if (step.verse >= 0) {
        FUZZ_CHECK(step.verse == verse_word++);
      }
      if (step.typed >= 0) {
        FUZZ_CHECK(step.typed == typed_word++);
      }
    }
    FUZZ_CHECK(verse_word == static_cast<int>(r.verse_words.size()) &&
               typed_word == static_cast<int>(r.typed_words.size()));
    FUZZ_CHECK(r.tally.words == verse_word && r.tally.right + r.tally.wrong + r.tally.extra == typed_word);
    FUZZ_CHECK(quiz::recite::percent(r.tally) >= 0 && quiz::recite::percent(r.tally) <= 100);
    const int grade = quiz::recite::grade(r.tally, level);
    FUZZ_CHECK(grade >= 1 && grade <= 3);
    const int next = quiz::recite::level_after(level, r.tally);
    FUZZ_CHECK(next >= quiz::recite::kWholeVerse && next <= quiz::recite::kLineCount);
    FUZZ_CHECK(quiz::recite::marked_lines(r).size() ==
               std::max<std::size_t>(r.verse.size(), r.tally.extra > 0 ? 1 : 0));
  }
}

// The question modes over the loaded records: a test in each mode that the records allow,
// every question on a verse the mode can ask, its choices different texts and the right one
// among them; a typed answer is judged against each right answer, and a recital of lines
// against each verse.
void ask_in_every_mode(FuzzedDataProvider& ops, verses::TALVO* table, int n) {
  for (const quiz::Mode mode :
       {quiz::Mode::choice, quiz::Mode::type, quiz::Mode::lines, quiz::Mode::reverse, quiz::Mode::recite}) {
    quiz::Records records(table, n);
    const int questions = quiz::mode_question_count(records, mode, ops.ConsumeIntegralInRange(1, 20));
    if (questions == 0) continue;
    quiz::Test test{};
    quiz::Random random(ops.ConsumeIntegral<unsigned>());
    quiz::generate_test(records, random, test, questions, mode);
    FUZZ_CHECK(test.q_limit == questions);
    const std::string typed = ops.ConsumeRandomLengthString(19);
    std::vector<std::string> recited;
    for (int lines = ops.ConsumeIntegralInRange(0, 5); lines > 0; --lines)
      recited.push_back(ops.ConsumeRandomLengthString(80));
    for (int q = 0; q < test.q_limit; ++q) {
      const quiz::UNIT& u = test.unit[q];
      FUZZ_CHECK(quiz::askable(mode, *u.correct));
      FUZZ_CHECK(quiz::question_text(mode, u).size() == sizeof u.correct->text);
      quiz::check_typed(typed, verses::answer_of(*u.correct));
      if (mode == quiz::Mode::recite) {
        FUZZ_CHECK(quiz::recite::words_of(quiz::recite::verse_lines(*u.correct)).size() >= 3);
        recite_at_every_level(*u.correct, recited);
      }
      if (mode == quiz::Mode::type || mode == quiz::Mode::recite) continue;
      std::set<std::string> texts;
      for (const char letter : {'A', 'B', 'C', 'D'}) texts.insert(quiz::choice_text(mode, u, letter));
      // Answers may be empty; verses and lines shown as choices are not.
      FUZZ_CHECK(texts.size() == 4 && (mode == quiz::Mode::choice || texts.count("") == 0));
      const char right = quiz::right_choice(u);
      // `next` points at the line in its record, 60 characters and no terminator of its own.
      FUZZ_CHECK(mode == quiz::Mode::lines ? u.line[right - 'A'] == quiz::line_text(u.next)
                                           : quiz::chosen(u, right) == u.correct);
    }
  }
}

// The quiz's start-up read: the first 100 records loaded, or any of them read on demand.
void load_as_the_quiz(FuzzedDataProvider& ops, const std::string& model) {
  const int whole = static_cast<int>(model.size() / kRecord);
  std::FILE* file = verses::open_for_loading();
  FUZZ_CHECK(file != nullptr);
  static verses::TALVO table[quiz::kMaxRecords];
  const int n = quiz::load_records(file, table);
  FUZZ_CHECK(n == std::min(whole, quiz::kMaxRecords));
  for (int i = 0; i < n; ++i) FUZZ_CHECK(same(table[i], model, i));
  ask_in_every_mode(ops, table, n);

  quiz::Records records(file);
  FUZZ_CHECK(records.count() == whole);
  for (int reads = whole > 0 ? ops.ConsumeIntegralInRange(0, 4) : 0; reads > 0; --reads) {
    const int k = ops.ConsumeIntegralInRange(0, whole - 1);
    FUZZ_CHECK(same(*records.record(k), model, k));
  }
  FUZZ_CHECK(!records.failed());
  std::fclose(file);
}

// What the browser's F finds after record `after`: the first record that holds the text, going
// round past the end, as the model has them.
long model_find(const std::string& model, long after, const std::string& text) {
  const long whole = static_cast<long>(model.size() / kRecord);
  const long first = after < 0 || after >= whole - 1 ? 0 : after + 1;
  for (long i = 0; i < whole; ++i) {
    const long k = (first + i) % whole;
    verses::TALVO record;
    std::memcpy(&record, model.data() + static_cast<std::size_t>(k) * kRecord, kRecord);
    if (verses::holds_text(record, text)) return k;
  }
  return -1;
}

// The browser: reads by record number, shows them, finds, rewrites and appends.
void browse(FuzzedDataProvider& ops, std::string& model, WINDOW* wnd) {
  std::FILE* file = verses::open_file("r+b");
  FUZZ_CHECK(file != nullptr);
  verses::TALVO record{};
  std::memset(&record, 'r', kRecord);
  for (int op = ops.ConsumeIntegralInRange(0, 12); op > 0; --op) {
    const long whole = static_cast<long>(model.size() / kRecord);
    const long k = ops.ConsumeIntegralInRange<long>(-2, whole + 2);
    switch (ops.ConsumeIntegralInRange(0, 4)) {
      case 0:
      case 1: {
        const verses::TALVO before = record;
        const bool read = verses::read_record(file, k, record);
        FUZZ_CHECK(read == (k >= 0 && k < whole));
        FUZZ_CHECK(read ? same(record, model, k) : std::memcmp(&before, &record, kRecord) == 0);
        check_answer(record);
        text_display(wnd, &record.text[0][0], sizeof record.text);
        break;
      }
      case 2:
        if (k < 0 || k >= whole) break;
        record.verse[ops.ConsumeIntegralInRange<std::size_t>(0, 19)] = ops.ConsumeIntegral<char>();
        verses::TALVO on_disk;
        std::memcpy(&on_disk, model.data() + static_cast<std::size_t>(k) * kRecord, kRecord);
        FUZZ_CHECK(verses::rewrite_record(file, k, record, on_disk) == verses::Rewritten::in_place);
        model.replace(static_cast<std::size_t>(k) * kRecord, kRecord, reinterpret_cast<const char*>(&record), kRecord);
        std::fflush(file);
        FUZZ_CHECK(file_bytes(verses::file_path().c_str()) == model);
        break;
      case 3: {
        const std::string text = ops.ConsumeRandomLengthString(8);
        const verses::Found found = verses::find_record(file, k, text);
        FUZZ_CHECK(found.k == model_find(model, k, text));
        if (found.k >= 0) FUZZ_CHECK(found.went_round == (found.k <= k));
        break;
      }
      default: {
        // The record lands after the whole records; a trailing piece is kept in the
        // .partial file first.
        const std::size_t piece = model.size() % kRecord;
        const std::string partial = file_bytes(verses::partial_path().c_str());
        const verses::Appended appended = verses::append_record(record);
        FUZZ_CHECK(appended == (piece == 0 ? verses::Appended::whole : verses::Appended::piece_kept));
        FUZZ_CHECK(file_bytes(verses::partial_path().c_str()) == partial + model.substr(model.size() - piece));
        model.resize(model.size() - piece);
        model.append(reinterpret_cast<const char*>(&record), kRecord);
        FUZZ_CHECK(file_bytes(verses::file_path().c_str()) == model);
        break;
      }
    }
  }
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_scratch_directory(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 200 * kRecord) return 0;
  FuzzedDataProvider input(data, size);
  const char* name = input.ConsumeBool() ? "TALVO.TXT" : "talvo.txt";
  for (const char* old : {"TALVO.TXT", "talvo.txt", "TALVO.TXT.partial", "talvo.txt.partial"}) std::remove(old);
  const std::size_t file_size = input.ConsumeIntegralInRange<std::size_t>(0, input.remaining_bytes());
  std::string model = input.ConsumeBytesAsString(file_size);
  std::ofstream(name, std::ios::binary) << model;

  console::scripted::install();
  WINDOW* wnd = establish_record_window();
  display_window(wnd);
  load_as_the_quiz(input, model);
  browse(input, model, wnd);
  load_as_the_quiz(input, model);
  close_all();
  return 0;
}
