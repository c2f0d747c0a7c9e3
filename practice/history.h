// SPDX-License-Identifier: MIT
#pragma once
// The history of practice: every answer given, kept as a review. The reviews are the truth;
// a verse's stability, difficulty and due day are what replaying its reviews through the
// memory model gives.
//
// The reviews live in a folder of review files, one file for each machine that practises
// (named HOST-ID.reviews, by the host and a random id the machine makes once), appended to
// and never rewritten, so that a file-sync tool sharing the folder between machines never
// has two writers of one file. A run reads every review file of the folder and takes the
// union: a review is the same review when its verse, time and grade match.
//
// A review file is text. Its first line is the heading "talvorine reviews 1"; then one
// review a line:
//
//     KEY TIME GRADE MODE[ NAME=VALUE]...
//
//   KEY    the verse's key, 16 lowercase hexadecimal digits (practice/keys.h)
//   TIME   when it was answered: seconds since 1970 UTC, in decimal
//   GRADE  1 (forgot), 2 (hard), 3 (good) or 4 (easy)
//   MODE   the question mode that asked it: a word of lowercase letters (choice, type,
//          lines, reverse; carried for a review carried over from the boxes of old)
//   NAME=VALUE  fields of a mode's own, any number: NAME of lowercase letters, digits and
//          '_', VALUE of any bytes but a blank, a tab, a line feed, a carriage return and
//          '%', which it holds as '%' and two hexadecimal digits. A reader skips the fields
//          it does not know, so a mode can keep more with its reviews without breaking an
//          older reader. Fields of the history itself:
//            box=N      a carried review: the verse stood in box N (1 to 5) of the boxes
//                       of old, and its stability is that box's interval, 2^(N-1) days
//            answer=H, words=W  the verse's text, as the rule for edited verses compares
//                       it (practice/similar.h), on a verse's first review on a machine
//            from=KEY   a review taken over from an edited verse's old form
//          and of the modes, those the quiz keeps:
//            level=N, weak=W  a recital: the verse's cue level for its next recital (0 to
//                       3) and its weak words, folded, a comma between (quiz/recite.h)
//
// Fields the history writes itself are named above; the others are the modes'. A line
// longer than kLongestReviewLine, a heading of another version ("talvorine reviews 2"), a
// line that is none of these, and a last line without its line feed (a file being written,
// or cut short by a sync) are skipped, and left as they are.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "practice/keys.h"

namespace practice {

inline constexpr std::string_view kReviewsHeading = "talvorine reviews 1";
inline constexpr std::size_t kLongestReviewLine = 4096;
inline constexpr std::string_view kReviewFileEnding = ".reviews";
inline constexpr int kBoxes = 5;

struct Field {
  std::string name;
  std::string value;
  friend bool operator==(const Field&, const Field&) = default;
};

struct Review {
  VerseKey verse = 0;
  std::int64_t time = 0;  // UTC seconds
  int grade = 3;          // 1 to 4
  std::string mode;
  std::vector<Field> fields;
  // The value of the field `name`; nothing when the review has none.
  std::optional<std::string> field(std::string_view name) const;
  friend bool operator==(const Review&, const Review&) = default;
};

// The review's line, with its line feed.
std::string review_line(const Review& review);
// The review a line (without its line feed) holds; nothing for a line that is not one.
std::optional<Review> parse_review(std::string_view line);

// A review as it stands in its line, for reading many fast: the fields as they are written.
struct ReviewView {
  VerseKey verse;
  std::int64_t time;
  int grade;
  std::string_view mode;
  std::string_view fields;  // " NAME=VALUE..." as the line holds them, escaped
  // The value of the field `name`, unescaped; nothing when the review has none.
  std::optional<std::string> field(std::string_view name) const;
};
// Reads the line into `view`; false for a line that is not a review.
bool read_review(std::string_view line, ReviewView& view);
// The review a view shows, its fields read.
Review whole_review(const ReviewView& view);

class Lines;

// A folder's review files, read whole review by review. What could not be used is told once
// for each file, in one line: a file of another version, one that cannot be read, damaged
// lines and an unfinished last line.
class ReviewFolder {
 public:
  // The review files of `dir` (none when there is no such folder).
  explicit ReviewFolder(std::string dir);
  // Gives `each` every review of every file, in the order of the files' lines (of a file
  // named in `from`, only those after its first so many bytes); the first pass collects
  // what is to be told.
  void read(const std::function<void(const ReviewView&)>& each, const std::map<std::string, std::uint64_t>& from = {});
  // The first pass as read() gives it, but with a large file read in `parts` stripes side
  // by side, each by a thread of its own: `each(part, review)` is called by `parts` threads
  // at once, each with its part's reviews in the order of their lines.
  void read_in_parts(std::size_t parts, const std::function<void(std::size_t part, const ReviewView&)>& each);
  // The names of the review files.
  std::vector<std::string> names() const;
  // The bytes of the files' reviews: what a pass reads.
  std::uintmax_t size() const { return size_; }
  // The bytes the files hold as they stand, before any pass: for room made ahead.
  std::uintmax_t bytes_held() const;
  const std::vector<std::string>& problems() const { return problems_; }
  // How a file was found by the first pass: usable for appending (true), or to be left as it
  // is; a file that was not there is usable.
  struct Found {
    bool newer = false;     // of another version
    bool unreadable = false;
    bool unfinished = false;  // its last line has no line feed
    bool headed = false;      // it has the heading
    bool any_line = false;    // it has a whole line
    bool clean = false;       // read whole by the first pass, every line a review but the heading
    std::uint64_t device = 0, inode = 0;
    std::uint64_t read_to = 0;  // the bytes of it the first pass read
  };
  Found found(const std::string& name) const;

 private:
  struct File {
    std::string name;
    Found found;
  };
  struct LinesRead;
  struct Stripe;
  // Every line `lines` gives (the first line of the file first, when `first_line`), each
  // review to `each`; a heading of another version ends it.
  static LinesRead read_lines(Lines& lines, bool first_line, const std::function<void(const ReviewView&)>& each);
  // The file opened for reading (its device and inode kept by the first pass); -1 when it
  // cannot be, told by the first pass.
  int open_file(File& file, const std::string& path, bool first);
  // What the first pass found of the file, read from `from` to `read_to`, kept and told.
  void found_read(File& file, const std::string& path, const LinesRead& read, bool unfinished, int error,
                  std::uint64_t from, std::uint64_t read_to);
  void tell(File& file, const std::string& path, std::size_t damaged, int error);

  std::string dir_;
  std::vector<File> files_;
  std::uintmax_t size_ = 0;
  bool read_once_ = false;
  std::vector<std::string> problems_;
};

// The escaped form of a field's value, and back (nothing for a value wrongly escaped).
std::string escaped(std::string_view value);
std::optional<std::string> unescaped(std::string_view text);

}  // namespace practice

namespace practice {

// The name of a machine's review file: "HOST-ID.reviews", the host name with any character
// but a letter, a digit, '.' and '-' as '_' ("machine" when it is empty), ID the machine's
// id in 16 hexadecimal digits.
std::string review_file_name(std::string_view host, std::uint64_t id);
// The host name of this machine.
std::string host_name();

// This machine's id, kept in the file "machine-id" of `dir` (16 hexadecimal digits and a
// line feed): made once, at random, where there is none or it holds none. Nothing, with
// `problem` set, when it can be neither read nor made.
std::optional<std::uint64_t> machine_id(const std::string& dir, std::string& problem);

// A review file appended to a review at a time, each flushed to the disk before append
// returns, under the link rule. A file that did not exist is made (0600) with its heading;
// one whose last line was left unfinished gets a line feed first, so that the first review
// starts a line of its own and the piece before it stays as it was; a heading cut short is
// finished, and a file begun with the heading of another version is not written.
class ReviewLog {
 public:
  // The file at `path`, as the folder's reading found it.
  ReviewLog(std::string path, const ReviewFolder::Found& found);
  ~ReviewLog();
  ReviewLog(const ReviewLog&) = delete;
  ReviewLog& operator=(const ReviewLog&) = delete;

  // Whether the file is open for appending; else problem() says why.
  bool open() const { return fd_ >= 0; }
  // Appends the review; false when it cannot be written and flushed whole (what was written
  // of it is cut off again where the file allows), and the log takes no more.
  bool append(const Review& review);
  const std::string& path() const { return path_; }
  const std::string& problem() const { return problem_; }

 private:
  bool start(const ReviewFolder::Found& found);
  void failed(const char* what, int error);

  std::string path_;
  int fd_ = -1;
  std::string problem_;
};

}  // namespace practice
