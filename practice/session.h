// SPDX-License-Identifier: MIT
#pragma once
// One practice run on one verse file: the history read from the state folder (every
// machine's review file, and the old state of the verse file, carried over), the verses to
// ask picked by the schedule, each answer kept as a review in this machine's review file as
// it is given, and the figures of the file's practice.
//
// The state folder also holds "HASH.lock" (HASH a hash of the verse file's path) while a
// run saves: a second run on the same verse file at once practises without saving. Nothing
// in the folder is ever rewritten or removed, but the old state once carried over, and
// nothing is written through a link another user planted (files/files.h). A run over a
// whole verse file keeps a cache of what it read beside this machine's id
// (practice/cache.h), so that the next starts from it and reads only what was added.

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "practice/cache.h"
#include "practice/history.h"
#include "practice/keys.h"
#include "practice/schedule.h"
#include "verses/verses.h"

namespace practice {

// Where practice keeps its files.
struct Place {
  std::string dir;                    // the state folder: the review files and the locks
  std::string local_dir;              // where this machine's id is kept
  std::vector<std::string> old_dirs;  // where an old state of the verse file may be
};

// $XDG_STATE_HOME/talvorine (an absolute XDG_STATE_HOME only), else
// $HOME/.local/state/talvorine (an absolute HOME only); empty when there is neither.
std::string default_dir(const char* xdg_state_home, const char* home);
// The state folder `chosen` (--state-dir, or the environment's TALVORINE_STATE_DIR) when
// given (not empty), else the default folder. The machine's id is kept in the default folder
// where there is one, so that it stays with the machine when the state folder is shared;
// the old state is looked for in both.
Place place_of(const std::string& chosen, const char* xdg_state_home, const char* home);

// What the clock says: UTC seconds.
using Clock = std::function<std::int64_t()>;

class Session {
 public:
  // The practice of the verse file at `verse_path` (absolute), in `place`. `save`: the
  // run's answers are kept (a quiz), or nothing is written (the statistics).
  Session(Place place, std::string verse_path, Settings settings, Clock clock, bool save = true);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The keys of every verse of the open verse file `file` (sorted), the verses the question
  // mode `mode` cannot ask told by `askable`: from the cache that the last run kept, when
  // the file is as it was then, else read from the file (and, when there is no cache to
  // start from, the history read meanwhile by another thread). Before pick(), for a whole
  // file.
  VerseKeys keys_of(std::FILE* file, std::function<bool(const verses::TALVO&)> askable, std::string_view mode);

  // Reads the history and picks the questions of this run among the verses `keys` (sorted):
  // at most `count`, in the order to ask them, the figures of all of them counted.
  // `record_of` reads a record of the file by its number (for the rule of edited verses).
  // Once.
  std::vector<int> pick(const VerseKeys& keys, int count, std::uint64_t seed,
                        const std::function<std::optional<verses::TALVO>(int record)>& record_of);

  // The fields of the latest review in the question mode `mode` of each verse picked that
  // has one, read from the review files once the pick is done: what a mode keeps with a
  // verse from run to run (a verse edited since keeps them only where its reviews were taken
  // over into this machine's file).
  std::map<VerseKey, std::vector<Field>> last_fields(std::string_view mode);

  // An answer to `verse` with `grade` (1 to 4) in the question mode `mode`, with the mode's
  // own fields: kept as a review, and counted; the verse's standing after it.
  Standing answer(const verses::TALVO& verse, int grade, std::string_view mode, std::vector<Field> fields = {});

  const Figures& figures() const { return figures_; }
  // The new verses among those picked.
  long new_picked() const { return new_picked_; }
  int today() const;
  const Settings& settings() const { return settings_; }
  // Whether this run's answers are kept.
  bool saving() const;
  // Lets the state folder go: once, at the end of the run.
  void finish();
  // What went wrong, a line each (without line feeds); empty when nothing did.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  class Files;
  struct Sighting;
  void open_files();
  void read_reviews();
  void read_history();
  void take_over_edited(const VerseKeys& keys,
                        const std::function<std::optional<verses::TALVO>(int record)>& record_of);
  bool pick_from_cache(const VerseKeys& keys, Picker& picker);
  void pick_from_history(const VerseKeys& keys, Picker& picker);
  // `next(key, standing, recent)` gives the history's verses one by one; false after the last.
  template <class Next>
  void merge(const VerseKeys& keys, Picker& picker, const Next& next, CacheWriter* writer, Sighting& seen);
  std::vector<Covered> covered_now() const;

  Place place_;
  std::string verse_path_;
  Settings settings_;
  Clock clock_;
  bool save_;
  std::unique_ptr<Files> files_;
  std::optional<Calendar> calendar_;
  std::string cache_path_;
  CacheOf cache_of_;
  std::unique_ptr<CacheReader> cache_;
  bool keys_from_cache_ = false;
  std::function<std::optional<verses::TALVO>(int record)> record_of_;
  ReviewIndex index_;
  Figures figures_;
  std::map<VerseKey, std::optional<Standing>> asked_;  // the verses picked, as they stand now
  long new_picked_ = 0;
  std::vector<std::string> problems_;
  // The reviews being read by another thread, into index_ through files_ (last, so that it
  // is waited for before what it reads into goes).
  std::future<void> reading_;
};

}  // namespace practice
