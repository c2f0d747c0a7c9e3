// SPDX-License-Identifier: MIT
#include "practice/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "files/files.h"
#include "practice/cache.h"
#include "practice/carry_over.h"
#include "practice/similar.h"

namespace practice {
namespace {

// A review line is at least 16 + 1 + 10 + 1 + 1 + 1 + 4 + 1 bytes: room for the reviews of
// a folder of this many bytes, which the memory takes only as it is filled.
constexpr std::uintmax_t kShortestReviewLine = 35;
// The reviews a thread reading the history gathers before adding them to the index.
constexpr std::size_t kPiece = 1 << 12;
// Another run may be letting the lock go as this one takes it: a few tries.
constexpr int kLockTries = 5;

std::string reason(const std::string& what, int error) { return what + " (" + std::strerror(error) + ")"; }

}  // namespace

std::string default_dir(const char* xdg_state_home, const char* home) {
  std::string dir;
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') {
    dir = xdg_state_home;
  } else if (home != nullptr && home[0] == '/') {
    dir = std::string(home) + "/.local/state";
  } else {
    return "";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir == "/") dir.clear();
  return dir + "/talvorine";
}

Place place_of(const std::string& chosen, const char* xdg_state_home, const char* home) {
  Place place;
  const std::string fallback = default_dir(xdg_state_home, home);
  place.dir = chosen.empty() ? fallback : chosen;
  while (place.dir.size() > 1 && place.dir.back() == '/') place.dir.pop_back();
  place.local_dir = fallback.empty() ? place.dir : fallback;
  if (!place.dir.empty()) place.old_dirs.push_back(place.dir);
  if (!fallback.empty() && fallback != place.dir) place.old_dirs.push_back(fallback);
  return place;
}

// ---------------------------------------------------------------------------------------
// The files a saving run holds: the lock of its verse file, and this machine's review file.

class Session::Files {
 public:
  Files(const Place& place, const std::string& verse_path, bool save, std::vector<std::string>& problems)
      : place_(place), folder_(place.dir), problems_(problems) {
    if (place.dir.empty()) {
      problems_.push_back("no place for the practice state (neither XDG_STATE_HOME nor HOME is set); it is not kept");
      return;
    }
    if (save) take_lock(verse_path);
  }
  ~Files() { let_go(); }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  ReviewFolder& folder() { return folder_; }
  bool locked() const { return lock_ >= 0; }
  bool saving() const { return lock_ >= 0 && (!log_ || log_->open()); }

  // This machine's review file, opened for the answers once the folder has been read.
  void open_log() {
    if (!locked() || log_) return;
    std::string problem;
    files::WriteFailure made;
    if (!files::make_directories(place_.local_dir, &made)) {
      told("cannot make the directory of the machine's id " + place_.local_dir + " (" + made.message() +
           "); this run's practice is not saved");
      let_go();
      return;
    }
    const std::optional<std::uint64_t> id = machine_id(place_.local_dir, problem);
    if (!id) {
      told(problem + "; this run's practice is not saved");
      let_go();
      return;
    }
    const std::string name = review_file_name(host_name(), *id);
    log_.emplace(place_.dir + "/" + name, folder_.found(name));
    if (!log_->open()) told(log_->problem());
  }

  // The review kept; false when it cannot be (told once).
  bool append(const Review& review) {
    if (!log_ || !log_->open()) return false;
    if (log_->append(review)) return true;
    told(log_->problem());
    return false;
  }

  // Ends the hold on the verse file's practice.
  void let_go() {
    if (lock_ < 0) return;
    files::remove_for_writing(lock_path_);
    ::close(lock_);
    lock_ = -1;
  }

 private:
  void told(const std::string& problem) {
    if (!told_) problems_.push_back(problem);
    told_ = true;
  }

  // Makes the folder and the verse file's lock, or opens the lock there is, and locks it for
  // this run; a run that cannot does not save.
  void take_lock(const std::string& verse_path) {
    files::WriteFailure made;
    if (!files::make_directories(place_.dir, &made)) {
      told("cannot make the directory of the practice state " + place_.dir + " (" + made.message() + ")");
      return;
    }
    files::remove_stale_temporaries(place_.dir);
    lock_path_ = place_.dir + "/" + path_tag(verse_path) + ".lock";
    for (int tries = 0; tries < kLockTries; ++tries) {
      files::WriteFailure why;
      int fd = files::open_for_writing(lock_path_, O_RDWR | O_CREAT | O_EXCL, 0600, &why);
      if (fd < 0 && errno == EEXIST) fd = files::open_for_writing(lock_path_, O_RDWR | O_NOFOLLOW, 0, &why);
      if (fd < 0 && errno == ENOENT) continue;
      if (fd < 0) {
        told("cannot save the practice state " + lock_path_ + " (" + why.message() + ")");
        return;
      }
      if (!files::try_lock_alone(fd)) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
          told("the practice of " + verse_path + " is in use by another run; this run's practice is not saved");
        } else {
          told(reason("cannot lock the practice state " + lock_path_, error));
        }
        return;
      }
      // The lock held must be the one the name reaches: a run that let it go removes it.
      struct stat named {}, held {};
      if (!files::stat_for_writing(lock_path_, named) || ::fstat(fd, &held) != 0 || !files::same_file(named, held)) {
        ::close(fd);
        continue;
      }
      lock_ = fd;
      return;
    }
    told(reason("cannot lock the practice state " + lock_path_, EAGAIN));
  }

  const Place& place_;
  ReviewFolder folder_;
  std::vector<std::string>& problems_;
  std::string lock_path_;
  int lock_ = -1;
  std::optional<ReviewLog> log_;
  bool told_ = false;
};

// ---------------------------------------------------------------------------------------
// The run.

Session::Session(Place place, std::string verse_path, Settings settings, Clock clock, bool save)
    : place_(std::move(place)),
      verse_path_(std::move(verse_path)),
      settings_(settings),
      clock_(std::move(clock)),
      save_(save) {}

Session::~Session() = default;

int Session::today() const { return calendar_ ? calendar_->today() : 0; }

bool Session::saving() const { return files_ && files_->saving(); }

void Session::finish() {
  if (files_) files_->let_go();
}

// The clock read for the run, and the state folder taken (its lock, when the run saves).
void Session::open_files() {
  if (files_) return;
  calendar_.emplace(clock_());
  files_ = std::make_unique<Files>(place_, verse_path_, save_, problems_);
}

// Every review of the folder, in the order of their verses: a large file read by a few
// threads side by side, each gathering its reviews in a piece of its own, added to the
// index a piece at a time.
void Session::read_reviews() {
  ReviewFolder& folder = files_->folder();
  index_.reserve(static_cast<std::size_t>(folder.bytes_held() / kShortestReviewLine));
  const std::size_t parts = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
  // Each thread's piece on a cache line of its own, so that the threads do not slow each
  // other by writing next to each other.
  struct alignas(64) Piece {
    std::vector<ReviewIndex::Entry> entries;
  };
  std::vector<Piece> pieces(parts);
  std::mutex adding;
  const auto add = [&](std::vector<ReviewIndex::Entry>& piece) {
    const std::lock_guard<std::mutex> hold(adding);
    index_.add(piece);
    piece.clear();
  };
  folder.read_in_parts(parts, [&](std::size_t part, const ReviewView& review) {
    std::vector<ReviewIndex::Entry>& piece = pieces[part].entries;
    ReviewIndex::Entry entry{};
    if (!ReviewIndex::entry_of(review, entry)) return;
    if (piece.empty()) piece.reserve(kPiece);
    piece.push_back(entry);
    if (piece.size() == kPiece) add(piece);
  });
  for (Piece& piece : pieces) add(piece.entries);
  index_.sort();
}

// Every review of the folder (read by now, or read here), and those of the old state carried
// over: written to this machine's review file first when the run saves, and the old files
// then removed.
void Session::read_history() {
  if (reading_.valid()) {
    reading_.get();
  } else {
    read_reviews();
  }
  for (const std::string& problem : files_->folder().problems()) problems_.push_back(problem);
  files_->open_log();
  bool carried_any = false;
  for (const std::string& dir : place_.old_dirs) {
    const CarriedOver carried = carry_over(old_state_path(dir, verse_path_), verse_path_);
    if (!carried.problem.empty()) problems_.push_back(carried.problem);
    bool kept = files_->saving();
    for (const Review& review : carried.reviews) {
      index_.add(review);
      carried_any = true;
      kept = kept && files_->append(review);
    }
    if (!kept || carried.files.empty()) continue;
    for (const std::string& old : carried.files) files::remove_for_writing(old);
    files::sync_directory(dir);
  }
  if (carried_any) index_.sort();
}

// The verses of the file the history does not know, and the verses it knows, with their
// likeness, that are not in the file: each new verse that is an old one edited takes over
// its reviews.
void Session::take_over_edited(const VerseKeys& keys,
                               const std::function<std::optional<verses::TALVO>(int record)>& record_of) {
  std::vector<int> unknown;
  std::vector<VerseKey> absent;  // in order
  const std::span<const ReviewIndex::Entry> all = index_.all();
  std::size_t k = 0;
  for (std::size_t e = 0; e < all.size();) {
    const VerseKey verse = all[e].verse;
    bool likeness = false;
    for (; e < all.size() && all[e].verse == verse; ++e) likeness = likeness || all[e].has_likeness();
    for (; k < keys.size() && keys.key(k) < verse; ++k) unknown.push_back(keys.record(k));
    const bool present = k < keys.size() && keys.key(k) == verse;
    while (k < keys.size() && keys.key(k) == verse) ++k;
    if (!present && likeness) absent.push_back(verse);
  }
  for (; k < keys.size(); ++k) unknown.push_back(keys.record(k));
  if (unknown.empty() || absent.empty()) return;

  // The likeness of each verse no longer in the file, but of those an edit took over already.
  std::unordered_map<VerseKey, Likeness> old;
  std::set<VerseKey> taken;
  files_->folder().read([&](const ReviewView& review) {
    if (review.fields.empty()) return;
    if (const std::optional<std::string> from = review.field("from")) {
      VerseKey key = 0;
      if (key_from_text(*from, key)) taken.insert(key);
    }
    if (!std::binary_search(absent.begin(), absent.end(), review.verse) || old.contains(review.verse)) return;
    if (std::optional<Likeness> likeness = likeness_in(review)) old.emplace(review.verse, std::move(*likeness));
  });
  for (const VerseKey key : taken) old.erase(key);
  std::unordered_multimap<std::uint32_t, VerseKey> by_answer;
  for (const auto& [key, likeness] : old) by_answer.emplace(likeness.answer, key);

  std::map<VerseKey, std::pair<VerseKey, Likeness>> edits;  // the old verse, the new one and its likeness
  for (const int record : unknown) {
    if (by_answer.empty()) break;
    const std::optional<verses::TALVO> verse = record_of(record);
    if (!verse) continue;
    Likeness likeness = likeness_of(*verse);
    const auto [first, last] = by_answer.equal_range(likeness.answer);
    auto best = last;
    int fewest = 0;
    for (auto at = first; at != last; ++at) {
      const Likeness& was = old.at(at->second);
      if (!is_edit_of(likeness, was)) continue;
      const int changed = words_changed(likeness.words, was.words);
      if (best == last || changed < fewest) {
        best = at;
        fewest = changed;
      }
    }
    if (best == last) continue;
    edits.emplace(best->second, std::pair{verse_key(*verse), std::move(likeness)});
    by_answer.erase(best);
  }
  if (edits.empty()) return;

  // The old verses' reviews, each once, kept again as the new verses' (when the run saves).
  std::map<VerseKey, std::vector<Review>> reviews;
  files_->folder().read([&](const ReviewView& review) {
    if (!edits.contains(review.verse)) return;
    std::vector<Review>& of = reviews[review.verse];
    const bool seen = std::any_of(of.begin(), of.end(), [&](const Review& r) {
      return r.time == review.time && r.grade == review.grade;
    });
    if (!seen) of.push_back(whole_review(review));
  });
  for (auto& [was, edit] : edits) {
    const auto& [now, likeness] = edit;
    index_.copy(was, now);
    bool first = true;
    for (Review review : reviews[was]) {
      review.verse = now;
      std::erase_if(review.fields, [](const Field& f) { return f.name == "answer" || f.name == "words" || f.name == "from"; });
      review.fields.push_back({"from", key_text(was)});
      if (first) {
        for (Field& f : likeness_fields(likeness)) review.fields.push_back(std::move(f));
        index_.add(review);
      }
      first = false;
      files_->append(review);
    }
  }
  index_.sort();
}

// Reviews a run may read after the cache before the cache is written anew.
constexpr std::size_t kTailBeforeRewrite = 4096;

struct Session::Sighting {
  long unknown = 0;               // verses of the file the history does not know
  long absent_with_likeness = 0;  // verses the history knows, with their likeness, not in the file
};

VerseKeys Session::keys_of(std::FILE* file, std::function<bool(const verses::TALVO&)> askable, std::string_view mode) {
  VerseKeys keys(std::move(askable));
  const std::optional<FileMark> mark = mark_of(::fileno(file));
  if (!place_.local_dir.empty() && mark) {
    cache_path_ = place_.local_dir + "/" + path_tag(verse_path_ + "\n" + place_.dir) + ".cache";
    cache_of_ = {*mark, text_tag(mode), parameters_tag(settings_.parameters), zone_tag(clock_())};
    cache_ = std::make_unique<CacheReader>(cache_path_, cache_of_);
    if (!cache_->open()) cache_.reset();
    if (cache_ && cache_->keys_match() && cache_->read_keys(keys)) {
      keys_from_cache_ = true;
      return keys;
    }
  }
  // Without a cache the whole history is to be read: by another thread, as this one reads
  // the verse file.
  if (!cache_) {
    open_files();
    reading_ = std::async(std::launch::async, [this] { read_reviews(); });
  }
  keys.add_file(file);
  keys.sort();
  return keys;
}

// The history's verses in the order of their keys, each with its standing, and the verses of
// `keys` among them: counted, offered to the picker, and kept in the cache being written.
template <class Next>
void Session::merge(const VerseKeys& keys, Picker& picker, const Next& next, CacheWriter* writer, Sighting& seen) {
  const int today = calendar_->today();
  const auto of_the_file = [&](std::size_t k, const Standing* standing) {
    figures_.count(standing, today);
    if (keys.askable(keys.record(k))) picker.add(keys.record(k), keys.key(k), standing);
  };
  std::size_t k = 0;
  VerseKey key = 0;
  Standing standing;
  std::vector<Recent> recent;
  while (next(key, standing, recent)) {
    for (; k < keys.size() && keys.key(k) < key; ++k, ++seen.unknown) of_the_file(k, nullptr);
    bool present = false;
    for (; k < keys.size() && keys.key(k) == key; ++k, present = true) of_the_file(k, &standing);
    if (!present && standing.likeness) ++seen.absent_with_likeness;
    if (writer != nullptr) {
      writer->add(CachedVerse{key, standing.memory, standing.first_time, standing.last_time,
                              static_cast<std::uint8_t>(standing.last_grade), standing.likeness});
      for (const Recent& r : recent) writer->add(CachedRecall{key, r.time, r.recalled});
    }
    recent.clear();
  }
  for (; k < keys.size(); ++k, ++seen.unknown) of_the_file(k, nullptr);
}

// What of each review file this run read, for the cache: the files read whole and clean.
std::vector<Covered> Session::covered_now() const {
  std::vector<Covered> covered;
  const ReviewFolder& folder = files_->folder();
  for (const std::string& name : folder.names()) {
    const ReviewFolder::Found found = folder.found(name);
    if (!found.clean) continue;
    const int fd = files::open_regular(place_.dir + "/" + name, O_RDONLY);
    if (fd < 0) continue;
    const std::optional<std::uint64_t> check = check_of(fd, found.read_to);
    ::close(fd);
    if (check) covered.push_back({name, found.device, found.inode, found.read_to, *check});
  }
  return covered;
}

// From the cache: its verses and what the review files hold past what it covers. False
// when the cache does not hold (a file it covers changed or gone, an old state to carry
// over, a review added before a verse's last one, an edit to look for, or the cache itself
// damaged), and nothing is counted then.
bool Session::pick_from_cache(const VerseKeys& keys, Picker& picker) {
  if (!cache_) return false;
  for (const std::string& dir : place_.old_dirs)
    if (::access(old_state_path(dir, verse_path_).c_str(), F_OK) == 0) return false;
  ReviewFolder& folder = files_->folder();
  const std::vector<std::string> names = folder.names();
  std::map<std::string, std::uint64_t> from;
  for (const Covered& c : cache_->covered()) {
    if (!std::binary_search(names.begin(), names.end(), c.name)) return false;
    const int fd = files::open_regular(place_.dir + "/" + c.name, O_RDONLY);
    if (fd < 0) return false;
    const std::optional<FileMark> mark = mark_of(fd);
    const std::optional<std::uint64_t> check = mark && mark->size >= c.covered ? check_of(fd, c.covered) : std::nullopt;
    ::close(fd);
    if (!check || *check != c.check || mark->device != c.device || mark->inode != c.inode) return false;
    from[c.name] = c.covered;
  }
  ReviewIndex tail;
  bool future = false;
  folder.read(
      [&](const ReviewView& review) {
        tail.add(review);
        future = future || review.time > calendar_->now();
      },
      from);
  tail.sort();
  const bool uncovered = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return folder.found(name).clean && !from.contains(name);
  });
  std::optional<CacheWriter> writer;
  if (!future && (!keys_from_cache_ || uncovered || tail.all().size() > kTailBeforeRewrite))
    writer.emplace(cache_path_, cache_of_, covered_now(), keys);

  const Schedule schedule(settings_);
  const int measured_from = calendar_->today() - kMeasuredDays + 1;
  const std::int64_t kept_from = calendar_->now() - std::int64_t{kKeptDays} * 86400;
  const std::vector<CachedRecall>& recalls = cache_->recalls();
  std::size_t r = 0;
  const std::span<const ReviewIndex::Entry> added = tail.all();
  std::size_t t = 0;
  CachedVerse cached;
  bool has_cached = cache_->next_verse(cached);
  bool conflict = false;
  const auto next = [&](VerseKey& key, Standing& standing, std::vector<Recent>& recent) {
    if (!has_cached && t >= added.size()) return false;
    const bool from_cache = has_cached && (t >= added.size() || cached.key <= added[t].verse);
    key = from_cache ? cached.key : added[t].verse;
    std::size_t end = t;
    while (end < added.size() && added[end].verse == key) ++end;
    std::span<const ReviewIndex::Entry> reviews = added.subspan(t, end - t);
    t = end;
    if (!from_cache) {
      standing = schedule.standing_of(reviews, *calendar_, {}, &recent);
      return true;
    }
    Standing kept;
    kept.memory = cached.memory;
    kept.first_time = cached.first_time;
    kept.last_time = cached.last_time;
    kept.last_grade = cached.last_grade;
    kept.first_day = calendar_->day_of(cached.first_time);
    kept.last_day = calendar_->day_of(cached.last_time);
    kept.likeness = cached.likeness != 0;
    kept.due_day = kept.last_day + schedule.interval(cached.memory.stability);
    for (; r < recalls.size() && recalls[r].key < key; ++r) {
    }
    for (; r < recalls.size() && recalls[r].key == key; ++r) {
      if (recalls[r].time < kept_from) continue;
      recent.push_back({recalls[r].time, recalls[r].recalled != 0});
      if (calendar_->day_of(recalls[r].time) >= measured_from) {
        ++kept.asked;
        if (recalls[r].recalled != 0) ++kept.recalled;
      }
    }
    // Reviews added after the verse's last one go on from it; the same review again adds
    // nothing; one before it, or at its time with another grade, means replaying it all.
    while (!reviews.empty() && reviews.front().time() == cached.last_time &&
           reviews.front().grade() == cached.last_grade)
      reviews = reviews.subspan(1);
    if (!reviews.empty() && reviews.front().time() <= cached.last_time) conflict = true;
    standing = reviews.empty() ? kept : schedule.standing_of(reviews, *calendar_, kept, &recent);
    has_cached = cache_->next_verse(cached);
    return true;
  };
  Sighting seen;
  merge(keys, picker, next, writer ? &*writer : nullptr, seen);
  if (conflict || !cache_->whole() || (seen.unknown > 0 && seen.absent_with_likeness > 0)) {
    figures_ = Figures();
    return false;
  }
  for (const std::string& problem : folder.problems()) problems_.push_back(problem);
  if (writer) writer->finish();
  return true;
}

// From the whole history: every review file read, the old state carried over, edited verses
// taken over; and the cache written anew for the next run.
void Session::pick_from_history(const VerseKeys& keys, Picker& picker) {
  read_history();
  const bool future = !index_.all().empty() &&
                      std::any_of(index_.all().begin(), index_.all().end(),
                                  [&](const ReviewIndex::Entry& e) { return e.time() > calendar_->now(); });
  std::optional<CacheWriter> writer;
  if (!cache_path_.empty() && !future) writer.emplace(cache_path_, cache_of_, covered_now(), keys);
  take_over_edited(keys, record_of_);
  const Schedule schedule(settings_);
  const std::span<const ReviewIndex::Entry> all = index_.all();
  std::size_t e = 0;
  const auto next = [&](VerseKey& key, Standing& standing, std::vector<Recent>& recent) {
    if (e >= all.size()) return false;
    key = all[e].verse;
    std::size_t end = e;
    while (end < all.size() && all[end].verse == key) ++end;
    standing = schedule.standing_of(all.subspan(e, end - e), *calendar_, {}, &recent);
    e = end;
    return true;
  };
  Sighting seen;
  merge(keys, picker, next, writer ? &*writer : nullptr, seen);
  if (writer) writer->finish();
}

std::vector<int> Session::pick(const VerseKeys& keys, int count, std::uint64_t seed,
                               const std::function<std::optional<verses::TALVO>(int record)>& record_of) {
  open_files();
  record_of_ = record_of;
  std::optional<Picker> picker;
  picker.emplace(calendar_->today(), settings_.ahead, count, seed);
  if (!pick_from_cache(keys, *picker)) {
    picker.emplace(calendar_->today(), settings_.ahead, count, seed);
    pick_from_history(keys, *picker);
  }
  files_->open_log();
  const long new_allowed = settings_.new_per_day - figures_.new_today;
  std::vector<int> records;
  for (Chosen& chosen : picker->chosen(new_allowed)) {
    records.push_back(chosen.record);
    if (!chosen.standing) ++new_picked_;
    asked_.emplace(chosen.key, std::move(chosen.standing));
  }
  // The history is needed no more: only the verses asked.
  index_ = ReviewIndex();
  cache_.reset();
  return records;
}

std::map<VerseKey, std::vector<Field>> Session::last_fields(std::string_view mode) {
  std::map<VerseKey, std::pair<std::int64_t, std::vector<Field>>> latest;
  if (files_) {
    files_->folder().read([&](const ReviewView& review) {
      if (review.mode != mode || !asked_.contains(review.verse)) return;
      const auto [at, added] = latest.try_emplace(review.verse, review.time, std::vector<Field>{});
      if (!added && review.time < at->second.first) return;
      at->second = {review.time, whole_review(review).fields};
    });
  }
  std::map<VerseKey, std::vector<Field>> fields;
  for (auto& [verse, last] : latest) fields.emplace(verse, std::move(last.second));
  return fields;
}

Standing Session::answer(const verses::TALVO& verse, int grade, std::string_view mode, std::vector<Field> fields) {
  const VerseKey key = verse_key(verse);
  std::optional<Standing>& known = asked_[key];
  Review review{key, clock_(), std::clamp(grade, kForgot, kEasy), std::string(mode), std::move(fields)};
  if (!known || !known->likeness)
    for (Field& f : likeness_fields(likeness_of(verse))) review.fields.push_back(std::move(f));
  if (saving()) files_->append(review);
  const int today = this->today();
  Standing after = Schedule(settings_).after_answer(known, review.grade, today);
  after.likeness = true;
  figures_.count(known ? &*known : nullptr, today, -1);
  figures_.count(&after, today);
  known = after;
  return after;
}

}  // namespace practice
