// SPDX-License-Identifier: MIT
#include "tests/harness/verse_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tmuxtest {

// Builds verse files in memory as records set end to end, with no header or separator, so record i
// starts at byte 320 * i. The numbered and the recited files both get their layout from record():
// 5 * 60 bytes of text, then 20 of answer. verse_number() reads back the number that
// numbered_record() puts in a first line.
std::string record(const std::vector<std::string>& lines, const std::string& answer) {
  std::string bytes;
  for (std::size_t k = 0; k < 5; ++k) {
    std::string line = k < lines.size() ? lines[k] : std::string();
    line.resize(60, ' ');
    bytes += line;
  }
  std::string field = answer.substr(0, 20);
  field.resize(20, '\0');
  return bytes + field;
}

std::string numbered_answer(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Answer %02d", i);
  return buf;
}

std::string numbered_record(int i) {
  char first[61];
  std::snprintf(first, sizeof first, "Verse %02d under the hill", i);
  return record({first, "where the grey wind goes", "", "the end of verse " + std::to_string(i)}, numbered_answer(i));
}

std::string numbered_file(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += numbered_record(i);
  return bytes;
}

int verse_number(const std::string& line) {
  int number = -1;
  // %d reads decimal despite the leading zero, so "Verse 08 under" gives 8; an indented line does
  // not match.
  if (std::sscanf(line.c_str(), "Verse %d", &number) != 1) return -1;
  return number;
}

const std::vector<ReciteVerse>& recite_verses() {
  static const std::vector<ReciteVerse> verses = {
      {{"Tyger Tyger, burning bright,", "In the forests of the night;"}, "The Tyger"},
      {{"Piping down the valleys wild,", "Piping songs of pleasant glee,"}, "Introduction"},
      {{"Little Lamb who made thee", "Dost thou know who made thee"}, "The Lamb"},
      {{"I wandered lonely as a cloud", "That floats on high o'er vales and hills,"}, "Daffodils"},
  };
  return verses;
}

std::string recite_file() {
  std::string bytes;
  for (const ReciteVerse& v : recite_verses()) bytes += record(v.lines, v.answer);
  return bytes;
}

int word_count(const ReciteVerse& verse) {
  int count = 0;
  for (const std::string& line : verse.lines) {
    // Starts afresh on each line, so a line's last word and the next line's first count as two:
    // "The Tyger" has 4 + 6 = 10.
    bool in_word = false;
    for (const char c : line) {
      if (c != ' ' && !in_word) ++count;
      in_word = c != ' ';
    }
  }
  return count;
}

std::vector<std::string> recited_with_two_slips(const ReciteVerse& verse) {
  std::vector<std::string> lines = verse.lines;
  const std::size_t second = lines[0].find(' ') + 1;
  // The comma goes with the word: "Tyger Tyger, burning bright," becomes "Tyger Zebra burning
  // bright,". The line needs a third word, or substr throws on npos.
  lines[0] = lines[0].substr(0, second) + "Zebra" + lines[0].substr(lines[0].find(' ', second));
  lines[1] = lines[1].substr(lines[1].find(' ') + 1);
  return lines;
}

}  // namespace tmuxtest
