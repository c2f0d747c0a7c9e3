// SPDX-License-Identifier: MIT
#include "practice/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "practice/test_verses.h"
#include "tests/harness/scratch_dir.h"

namespace {

using practicetest::verse;

// The keys are kept in every machine's review files: a verse's key never changes, whatever
// the machine or the version that works it out.
TEST(VerseKeys, AVerseHasTheSameKeyEverywhereAndAlways) {
  EXPECT_EQ(practice::key_text(practice::verse_key(verse(0))), "6f32b79320be11ad");
  EXPECT_EQ(practice::key_text(practice::verse_key(verse(7))), "2945d9203ab3223d");
}

TEST(VerseKeys, EveryByteOfTheRecordCounts) {
  const verses::TALVO base = verse(3);
  std::set<practice::VerseKey> keys = {practice::verse_key(base)};
  for (std::size_t i = 0; i < sizeof base; ++i) {
    verses::TALVO changed = base;
    reinterpret_cast<unsigned char*>(&changed)[i] ^= 0x01;
    keys.insert(practice::verse_key(changed));
  }
  EXPECT_EQ(keys.size(), sizeof base + 1);
}

// Keys read back from their text, eight digits at a time: any key as written, and no text
// with a character other than a lowercase hexadecimal digit anywhere.
TEST(VerseKeys, ReadBackFromTheirTextAndFromNothingElse) {
  std::mt19937_64 random(5);
  for (int i = 0; i < 2000; ++i) {
    const practice::VerseKey key = i < 2 ? (i == 0 ? 0 : ~practice::VerseKey{0}) : random();
    practice::VerseKey read = 0;
    ASSERT_TRUE(practice::key_from_text(practice::key_text(key), read)) << key;
    EXPECT_EQ(read, key);
  }
  const std::string good = "0123456789abcdef";
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (int c = 0; c < 256; ++c) {
      std::string text = good;
      text[at] = static_cast<char>(c);
      const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      practice::VerseKey read = 0;
      EXPECT_EQ(practice::key_from_text(text, read), digit) << at << " " << c;
    }
  }
  practice::VerseKey read = 0;
  EXPECT_FALSE(practice::key_from_text(good.substr(1), read));
  EXPECT_FALSE(practice::key_from_text(good + "0", read));
}

// A file read whole, records hashed a few at a time and read in large pieces (a large file by
// several threads, each a stripe of it): the keys of its records one by one, a piece past the
// last whole record left out, the verses a mode cannot ask told.
TEST(VerseKeys, AFilesKeysAreThoseOfItsRecords) {
  const std::string dir = scratchtest::make_dir("keys");
  ASSERT_FALSE(dir.empty());
  for (const std::size_t count : {0u, 1u, 3u, 4u, 5u, 799u, 800u, 801u, 2403u, 70001u}) {
    for (const std::size_t piece : {0u, 100u}) {
      SCOPED_TRACE(std::to_string(count) + " records and " + std::to_string(piece) + " bytes");
      std::string bytes;
      std::vector<verses::TALVO> records;
      for (std::size_t i = 0; i < count; ++i) {
        records.push_back(verse(static_cast<int>(i)));
        bytes.append(reinterpret_cast<const char*>(&records.back()), sizeof(verses::TALVO));
      }
      bytes.append(piece, 'x');
      const std::string path = dir + "/TALVO.TXT";
      practicetest::write_file(path, bytes);
      // The verses whose number ends in 0 cannot be asked.
      const auto askable = [](const verses::TALVO& r) { return std::string(r.verse).back() != '0'; };
      practice::VerseKeys keys(askable);
      std::FILE* file = std::fopen(path.c_str(), "rb");
      ASSERT_NE(file, nullptr);
      ASSERT_TRUE(keys.add_file(file));
      std::fclose(file);
      keys.sort();
      std::multiset<std::tuple<practice::VerseKey, int, bool>> got, expected;
      for (std::size_t k = 0; k < keys.size(); ++k) got.insert({keys.key(k), keys.record(k), keys.askable(keys.record(k))});
      for (std::size_t i = 0; i < count; ++i)
        expected.insert({practice::verse_key(records[i]), static_cast<int>(i), askable(records[i])});
      EXPECT_EQ(got, expected);
      EXPECT_EQ(keys.records(), count);
    }
  }
}

}  // namespace
