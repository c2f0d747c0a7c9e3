// SPDX-License-Identifier: MIT
#include "practice/history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <future>
#include <random>

#include "files/files.h"
#include "practice/lines.h"

namespace practice {
namespace {

// Writes reviews as lines of text, reads them back from a folder of files, and appends new ones to
// a file of its own. ReviewFolder lists the files when constructed; its first reading passes each
// well-formed line to a callback and records what it found in each file. ReviewLog uses that
// record to decide whether its file may be added to and how its end must be mended, so the folder
// has to be read first. The line checks in read_review are what let whole_review and raw_field
// split fields without checking again.
constexpr std::string_view kHeadingStem = "talvorine reviews ";
constexpr std::size_t kKeyDigits = 16;
constexpr std::int64_t kLatestTime = std::int64_t{1} << 40;  // far past any clock

bool is_mode_char(char c) { return c >= 'a' && c <= 'z'; }
// The bytes a field's value holds only escaped.
bool needs_escape(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '%'; }

// What a byte is in a field's value: a byte of it, the blank that ends it, the '%' of an
// escape, or a byte it never holds; and whether it may be in a field's name. A table, as a
// million lines are read a byte at a time.
enum class InValue : unsigned char { kept, blank, escape, never };
struct Kind {
  InValue in_value = InValue::kept;
  bool in_name = false;
};
// Bytes not set here, those of UTF-8 letters among them, are kept in values and refused in names.
// The five bytes that are not `kept` must stay the same five that needs_escape names, or lines
// written here would be refused when read.
constexpr std::array<Kind, 256> kKind = [] {
  std::array<Kind, 256> kind{};
  for (const char c : {'\t', '\n', '\r'}) kind[static_cast<unsigned char>(c)].in_value = InValue::never;
  kind[static_cast<unsigned char>(' ')].in_value = InValue::blank;
  kind[static_cast<unsigned char>('%')].in_value = InValue::escape;
  for (int c = 'a'; c <= 'z'; ++c) kind[static_cast<std::size_t>(c)].in_name = true;
  for (int c = '0'; c <= '9'; ++c) kind[static_cast<std::size_t>(c)].in_name = true;
  kind[static_cast<unsigned char>('_')].in_name = true;
  return kind;
}();
// The cast matters where char is signed: a byte above 127 would otherwise be a negative index.
const Kind& kind_of(char c) { return kKind[static_cast<unsigned char>(c)]; }

// The fields " NAME=VALUE..." of a line: each a blank, a name, '=', and a value whose
// escapes are whole.
bool well_formed_fields(std::string_view fields) {
  const std::size_t size = fields.size();
  std::size_t at = 0;
  while (at < size) {
    if (fields[at] != ' ') return false;
    ++at;
    const std::size_t name = at;
    while (at < size && kind_of(fields[at]).in_name) ++at;
    // Refuses an empty name, which also rules out two blanks in a row or a blank at the line's
    // end. An empty value, as in " a=", is accepted.
    if (at == name || at == size || fields[at] != '=') return false;
    for (++at; at < size; ++at) {
      const InValue in = kind_of(fields[at]).in_value;
      if (in == InValue::kept) continue;
      // Leaves `at` on the blank, where the outer loop expects the next field to begin.
      if (in == InValue::blank) break;
      // Both digits must lie inside the text: in " a=%20" the '%' is at 3 and the size is 6, so 5
      // is still in range, while " a=%2" fails. The step of 2 below, with the loop's own, moves
      // past the escape.
      if (in == InValue::never || at + 2 >= size || hex_digit(fields[at + 1]) < 0 || hex_digit(fields[at + 2]) < 0)
        return false;
      at += 2;
    }
  }
  return true;
}

// The value of the field `name` among `fields` as written, escaped.
std::optional<std::string_view> raw_field(std::string_view fields, std::string_view name) {
  // `at` stands on the blank before a field. Splitting at blanks is enough because a value holds
  // its own blanks escaped: in " box=3 x=1" the first field runs from 1 to 6, "box=3".
  for (std::size_t at = 0; at < fields.size();) {
    const std::size_t end = std::min(fields.find(' ', at + 1), fields.size());
    const std::string_view field = fields.substr(at + 1, end - at - 1);
    // The size test keeps the index in range, and the '=' test keeps "bo" from matching "box=3".
    // With duplicate names the first one wins, as in Review::field.
    if (field.size() > name.size() && field.starts_with(name) && field[name.size()] == '=')
      return field.substr(name.size() + 1);
    at = end;
  }
  return std::nullopt;
}

std::string reason(const std::string& what, int error) { return what + " (" + std::strerror(error) + ")"; }

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Escapes just the bytes that would break a line into the wrong pieces, so "5% a" becomes
// "5%25%20a". The unsigned byte keeps both digit indexes between 0 and 15.
std::string escaped(std::string_view value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : value) {
    if (needs_escape(c)) {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Gives nothing for a bare blank, tab, line feed or carriage return, or for an escape without two
// hexadecimal digits. It accepts an escape of any byte, not only of those that escaped() writes:
// "%41" gives "A".
std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      if (needs_escape(text[at])) return std::nullopt;
      out += text[at];
      continue;
    }
    if (at + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit(text[at + 1]);
    const int low = hex_digit(text[at + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high << 4 | low);
    at += 2;
  }
  return out;
}

std::optional<std::string> Review::field(std::string_view name) const {
  for (const Field& f : fields)
    if (f.name == name) return f.value;
  return std::nullopt;
}

// For a view that read_review accepted, an empty result means that the field is absent, since its
// escapes have already been checked.
std::optional<std::string> ReviewView::field(std::string_view name) const {
  const std::optional<std::string_view> raw = raw_field(fields, name);
  if (!raw) return std::nullopt;
  return unescaped(*raw);
}

// A verse carried over from box 2 ends in " 3 carried box=2". Only field values are escaped; the
// grade must be 1 to 4, the mode small letters and the field names small letters, digits or '_',
// or read_review will refuse the line.
std::string review_line(const Review& review) {
  std::string line = key_text(review.verse);
  line += ' ';
  line += std::to_string(review.time);
  line += ' ';
  line += static_cast<char>('0' + review.grade);
  line += ' ';
  line += review.mode;
  for (const Field& f : review.fields) {
    line += ' ';
    line += f.name;
    line += '=';
    line += escaped(f.value);
  }
  line += '\n';
  return line;
}

// The view's mode and fields point into `line`, so they last only as long as its bytes do. On
// false the view may be partly filled and must not be used.
bool read_review(std::string_view line, ReviewView& view) {
  // KEY, a blank, TIME, a blank, GRADE, a blank, MODE: at least 16 + 1 + 1 + 1 + 1 + 1 + 1.
  if (line.size() < kKeyDigits + 6 || line.size() > kLongestReviewLine || line[kKeyDigits] != ' ') return false;
  if (!key_from_text(line.substr(0, kKeyDigits), view.verse)) return false;
  std::size_t at = kKeyDigits + 1;
  const std::size_t time_end = line.find(' ', at);
  // At most 13 digits keeps the sum below within 64 bits. 2^40 itself has 13 digits
  // (1099511627776), so the limit shuts out no time that the later test would allow, unless it is
  // padded with zeros.
  if (time_end == std::string_view::npos || time_end == at || time_end - at > 13) return false;
  std::int64_t time = 0;
  for (; at < time_end; ++at) {
    if (line[at] < '0' || line[at] > '9') return false;
    time = time * 10 + (line[at] - '0');
  }
  if (time >= kLatestTime) return false;
  view.time = time;
  at = time_end + 1;
  // Needs one more byte after the grade and its blank, so that the mode has somewhere to begin.
  if (at + 2 >= line.size() || line[at] < '1' || line[at] > '4' || line[at + 1] != ' ') return false;
  view.grade = line[at] - '0';
  at += 2;
  const std::size_t mode = at;
  while (at < line.size() && is_mode_char(line[at])) ++at;
  if (at == mode || (at < line.size() && line[at] != ' ')) return false;
  view.mode = line.substr(mode, at - mode);
  // Keeps the blank before the first field, so that all fields have the same form, " NAME=VALUE";
  // with no fields this is empty, which is well formed.
  view.fields = line.substr(at);
  return well_formed_fields(view.fields);
}

std::optional<Review> parse_review(std::string_view line) {
  ReviewView view{};
  if (!read_review(line, view)) return std::nullopt;
  return whole_review(view);
}

// The view must be one that read_review accepted: the result of unescaped is used here without a
// test, and each field is taken to have its '='.
Review whole_review(const ReviewView& view) {
  Review review{view.verse, view.time, view.grade, std::string(view.mode), {}};
  for (std::size_t at = 0; at < view.fields.size();) {
    const std::size_t end = std::min(view.fields.find(' ', at + 1), view.fields.size());
    const std::string_view field = view.fields.substr(at + 1, end - at - 1);
    const std::size_t equals = field.find('=');
    review.fields.push_back({std::string(field.substr(0, equals)), *unescaped(field.substr(equals + 1))});
    at = end;
  }
  return review;
}

// ---------------------------------------------------------------------------------------
// The folder.

ReviewFolder::ReviewFolder(std::string dir) : dir_(std::move(dir)) {
  DIR* folder = ::opendir(dir_.c_str());
  // A folder that cannot be opened is treated as one without review files, and no problem is
  // recorded.
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() > kReviewFileEnding.size() && name.ends_with(kReviewFileEnding) && name[0] != '.')
      files_.push_back({name, {}});
  }
  ::closedir(folder);
  // readdir promises no order; sorting makes the files be read, and their problems told, in the
  // same order each time.
  std::sort(files_.begin(), files_.end(), [](const File& a, const File& b) { return a.name < b.name; });
}

// A name that was not listed gives a default record, so ReviewLog can be started on a file that
// does not exist yet.
ReviewFolder::Found ReviewFolder::found(const std::string& name) const {
  for (const File& f : files_)
    if (f.name == name) return f.found;
  return {};
}

// Asks for the sizes at the time of the call; a file that has gone, or is not a regular one, adds
// nothing.
std::uintmax_t ReviewFolder::bytes_held() const {
  std::uintmax_t bytes = 0;
  struct stat st {};
  for (const File& f : files_)
    if (::stat((dir_ + "/" + f.name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) bytes += static_cast<std::uintmax_t>(st.st_size);
  return bytes;
}

std::vector<std::string> ReviewFolder::names() const {
  std::vector<std::string> names;
  for (const File& f : files_) names.push_back(f.name);
  return names;
}

namespace {

// A review file larger than this is read in stripes side by side.
constexpr std::uint64_t kLeastSplit = std::uint64_t{8} << 20;

}  // namespace

// What reading the lines of a review file, or of a stretch of it, found.
struct ReviewFolder::LinesRead {
  std::size_t damaged = 0;
  bool headed = false;
  bool newer = false;
  // Set by whatever line Lines hands out, whether a heading, a review or a damaged one.
  // ReviewLog::start uses it to tell a cut heading from a cut review.
  bool any_line = false;
};

// What a stripe of a file read in stripes found: its lines, whether a last piece of the
// file was left without its line feed, the error of a read that failed, and where the
// reading ended.
struct ReviewFolder::Stripe {
  LinesRead read;
  bool unfinished = false;
  int error = 0;
  std::uint64_t read_to = 0;
};

// Only the file's first line may be a heading. Further down, a line with the heading's stem counts
// as damaged, since its byte 16 is 's' where read_review wants a blank. Damaged lines are counted
// and passed over, and the reading goes on.
ReviewFolder::LinesRead ReviewFolder::read_lines(Lines& lines, bool first_line,
                                                 const std::function<void(const ReviewView&)>& each) {
  LinesRead read;
  std::string_view line;
  for (Lines::Got got; (got = lines.next(line)) != Lines::Got::end; first_line = false) {
    read.any_line = true;
    if (got == Lines::Got::too_long) {
      ++read.damaged;
      continue;
    }
    if (first_line && line == kReviewsHeading) {
      read.headed = true;
      continue;
    }
    // Tested after the exact heading, so what remains is a heading with a different ending. The
    // rest of the file is left unread, as its lines may follow other rules.
    if (first_line && line.starts_with(kHeadingStem)) {
      read.newer = true;
      break;
    }
    ReviewView view{};
    if (read_review(line, view)) {
      each(view);
    } else {
      ++read.damaged;
    }
  }
  return read;
}

namespace {

// Whether the file begins with the heading of another version, as its first line.
bool of_another_version(int fd) {
  char start[kLongestReviewLine + 1];
  // pread leaves the descriptor's offset where it was, so a reading that follows still begins at
  // the file's start. The extra byte of the buffer makes room for the line feed of a line of the
  // greatest length.
  const ssize_t got = ::pread(fd, start, sizeof start, 0);
  if (got <= 0) return false;
  const std::string_view first(start, static_cast<std::size_t>(got));
  const std::size_t end = first.find('\n');
  if (end == std::string_view::npos) return false;
  const std::string_view line = first.substr(0, end);
  return line.starts_with(kHeadingStem) && line != kReviewsHeading;
}

}  // namespace

void ReviewFolder::read(const std::function<void(const ReviewView&)>& each,
                        const std::map<std::string, std::uint64_t>& from) {
  // Only the first reading records findings, problems and sizes; later ones just pass on the
  // reviews, so nothing is told or counted twice. The flag is shared with read_in_parts.
  const bool first = !read_once_;
  read_once_ = true;
  for (File& file : files_) {
    // `unreadable` also covers a file whose first reading broke off partway, so its reviews are
    // passed on once at most.
    if (!first && (file.found.newer || file.found.unreadable)) continue;
    const std::string path = dir_ + "/" + file.name;
    const int fd = open_file(file, path, first);
    if (fd < 0) continue;
    const auto start = from.find(file.name);
    // An offset from `from` should be the start of a line: reading begins exactly there, and a
    // heading is looked for only at 0.
    const std::uint64_t offset = start == from.end() ? 0 : start->second;
    if (offset > 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
      ::close(fd);
      continue;
    }
    Lines lines(fd, kLongestReviewLine);
    // Starting further on means that there was something before, even if no line follows. Without
    // this, ReviewLog::start could take a torn review for a torn heading.
    file.found.any_line = file.found.any_line || offset > 0;
    const LinesRead read = read_lines(lines, offset == 0, each);
    ::close(fd);
    if (!first) continue;
    found_read(file, path, read, lines.unfinished(), lines.error(), offset, offset + lines.bytes());
  }
}

void ReviewFolder::read_in_parts(std::size_t parts,
                                 const std::function<void(std::size_t part, const ReviewView&)>& each) {
  // A folder already read, or fewer than two parts, is read on this thread with everything given
  // to part 0. Otherwise `each` may be called from several threads at once, each with its own part
  // number, so what it changes must be kept per part or locked.
  if (read_once_ || parts < 2) {
    read([&each](const ReviewView& review) { each(0, review); });
    return;
  }
  read_once_ = true;
  for (File& file : files_) {
    const std::string path = dir_ + "/" + file.name;
    const int fd = open_file(file, path, true);
    if (fd < 0) continue;
    struct stat st {};
    const std::uint64_t size = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // The heading is checked before splitting because the other stripes would pass on their lines
    // without knowing what the first stripe finds in it.
    if (size < kLeastSplit || of_another_version(fd)) {
      Lines lines(fd, kLongestReviewLine);
      const LinesRead read = read_lines(lines, true, [&each](const ReviewView& review) { each(0, review); });
      ::close(fd);
      found_read(file, path, read, lines.unfinished(), lines.error(), 0, lines.bytes());
      continue;
    }
    // Each stripe the lines that begin in it; the last to the file's end, however far it
    // has grown since. Each thread's reading of its own (and not beside another's).
    const auto read_stripe = [&](std::size_t s) {
      // Neighbouring stripes compute their common border by the same formula, leaving no gap or
      // overlap: with 10000000 bytes and 4 parts, stripe 1 goes from 2500000 to 5000000.
      Lines lines(fd, kLongestReviewLine, size * s / parts, s + 1 < parts ? size * (s + 1) / parts : UINT64_MAX);
      Stripe stripe;
      stripe.read = read_lines(lines, s == 0, [&each, s](const ReviewView& review) { each(s, review); });
      stripe.unfinished = lines.unfinished();
      stripe.error = lines.error();
      stripe.read_to = lines.read_to();
      return stripe;
    };
    std::vector<std::future<Stripe>> reading;
    for (std::size_t s = 1; s < parts; ++s) reading.push_back(std::async(std::launch::async, read_stripe, s));
    // This thread takes the first stripe, the only one that can set `headed` or `newer`, so those
    // two need no merging below.
    Stripe whole = read_stripe(0);
    // Taken in file order, so the earliest stripe's error is the one kept and read_to ends as the
    // last stripe's. get() also waits for each thread, which must be done before the descriptor
    // they share is closed.
    for (std::future<Stripe>& other : reading) {
      const Stripe more = other.get();
      whole.read.damaged += more.read.damaged;
      whole.read.any_line = whole.read.any_line || more.read.any_line;
      whole.unfinished = whole.unfinished || more.unfinished;
      if (whole.error == 0) whole.error = more.error;
      whole.read_to = more.read_to;
    }
    ::close(fd);
    found_read(file, path, whole.read, whole.unfinished, whole.error, 0, whole.read_to);
  }
}

int ReviewFolder::open_file(File& file, const std::string& path, bool first) {
  const int fd = files::open_regular(path, O_RDONLY);
  if (fd < 0) {
    // A file that has gone since the folder was listed is passed over silently; other failures are
    // recorded, and only in the first reading.
    if (first && errno != ENOENT) {
      file.found.unreadable = true;
      problems_.push_back(reason("cannot read the reviews " + path, errno) + "; they are not used");
    }
    return -1;
  }
  struct stat st {};
  if (first && ::fstat(fd, &st) == 0) {
    file.found.device = static_cast<std::uint64_t>(st.st_dev);
    file.found.inode = static_cast<std::uint64_t>(st.st_ino);
  }
  return fd;
}

void ReviewFolder::found_read(File& file, const std::string& path, const LinesRead& read, bool unfinished, int error,
                              std::uint64_t from, std::uint64_t read_to) {
  file.found.any_line = file.found.any_line || read.any_line;
  file.found.headed = file.found.headed || read.headed;
  file.found.newer = file.found.newer || read.newer;
  // Adds just the bytes of this reading: from 1000 to 1500 adds 500.
  size_ += read_to - from;
  // In a file left because of its heading, a missing last line feed is not ours to judge or mend.
  file.found.unfinished = unfinished && !file.found.newer;
  file.found.read_to = read_to;
  file.found.clean = read.damaged == 0 && !file.found.unfinished && !file.found.newer && error == 0;
  // Comes last because tell chooses its message by the flags set above.
  tell(file, path, read.damaged, error);
}

// Records at most one problem for a file, the gravest first: a foreign heading, then a failed
// read, then skipped lines.
void ReviewFolder::tell(File& file, const std::string& path, std::size_t damaged, int error) {
  if (file.found.newer) {
    problems_.push_back("the reviews " + path +
                        " are of a newer version of talvquiz; they are not used, and the file is left as it is");
    return;
  }
  if (error != 0) {
    // Makes later readings pass the file over and ReviewLog refuse to add to it, though the
    // reviews already passed on stay in use.
    file.found.unreadable = true;
    problems_.push_back(reason("cannot read all the reviews " + path, error) + "; those read are used");
    return;
  }
  if (damaged == 0 && !file.found.unfinished) return;
  std::string what;
  if (damaged > 0) what = counted(damaged, "damaged line", "damaged lines");
  // Both together read "2 damaged lines and an unfinished last line".
  if (file.found.unfinished) what += std::string(what.empty() ? "" : " and ") + "an unfinished last line";
  problems_.push_back("skipped " + what + " of the reviews " + path + ", which are left as they are");
}

// ---------------------------------------------------------------------------------------
// This machine's file.

std::string review_file_name(std::string_view host, std::uint64_t id) {
  std::string name;
  for (const char c : host) {
    // Other bytes become '_' one by one, a slash included, so the name stays a single file in the
    // folder: "my pc" gives "my_pc".
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    name += kept ? c : '_';
  }
  // The constructor of ReviewFolder ignores names that begin with a dot, so a host name that is
  // empty or begins with one gets a prefix; otherwise the file would be written but not read back.
  if (name.empty() || name[0] == '.') name.insert(0, "machine");
  return name + "-" + key_text(id) + std::string(kReviewFileEnding);
}

std::string host_name() {
  // One byte fewer is offered than the array holds, so the last zero remains and ends the name
  // even if it was cut short.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::optional<std::uint64_t> machine_id(const std::string& dir, std::string& problem) {
  const std::string path = dir + "/machine-id";
  const std::optional<std::string> kept = files::read_file(path);
  VerseKey id = 0;
  // Only 16 digits and a line feed count as an id. A file with other contents gets a new id in its
  // place, and with it this machine a new review file name.
  if (kept && kept->size() == kKeyDigits + 1 && kept->back() == '\n' && key_from_text(kept->substr(0, kKeyDigits), id))
    return id;
  // Only a missing file leads on to a new id; with another error the kept id may still be there,
  // and replacing it would lose it.
  if (!kept && errno != ENOENT) {
    problem = reason("cannot read the machine's id " + path, errno);
    return std::nullopt;
  }
  std::random_device random;
  // Each call gives 32 bits. The cast comes before the shift because shifting a 32-bit value by 32
  // is undefined.
  id = static_cast<std::uint64_t>(random()) << 32 | random();
  files::Replacement how;
  how.new_mode = 0600;
  files::WriteFailure why;
  if (!files::replace_file(path, key_text(id) + "\n", how, &why)) {
    problem = "cannot save the machine's id " + path + " (" + why.message() + ")";
    return std::nullopt;
  }
  return id;
}

ReviewLog::ReviewLog(std::string path, const ReviewFolder::Found& found) : path_(std::move(path)) {
  // After a failed start no descriptor stays open, so append returns false at once and problem_
  // holds the reason.
  if (!start(found) && fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

ReviewLog::~ReviewLog() {
  if (fd_ >= 0) ::close(fd_);
}

void ReviewLog::failed(const char* what, int error) {
  problem_ = std::string(what) + " " + path_ + " (" + std::strerror(error) + "); this run's practice is not saved";
}

bool ReviewLog::start(const ReviewFolder::Found& found) {
  if (found.newer || found.unreadable) {
    problem_ = "the reviews " + path_ + " cannot be added to; this run's practice is not saved";
    return false;
  }
  files::WriteFailure why;
  // O_EXCL tells a file made now from one already there, which decides whether the folder must be
  // synced below. Reading is asked for as well because a cut heading is read back, and O_APPEND
  // puts each write at the file's end.
  fd_ = files::open_for_writing(path_, O_RDWR | O_APPEND | O_CREAT | O_EXCL, 0600, &why);
  const bool made = fd_ >= 0;
  if (fd_ < 0 && errno == EEXIST) fd_ = files::open_for_writing(path_, O_RDWR | O_APPEND | O_NOFOLLOW, 0, &why);
  if (fd_ < 0) {
    problem_ = "cannot save the reviews " + path_ + " (" + why.message() + "); this run's practice is not saved";
    return false;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    failed("cannot save the reviews", errno);
    return false;
  }
  // A file made now, or left empty by a run that made it, gets its heading; one whose last
  // line was left unfinished, the line feed that ends it; one whose heading was cut short,
  // the rest of its heading.
  std::string start;
  if (st.st_size == 0) start = std::string(kReviewsHeading) + "\n";
  // Without this line feed the next review would be joined to the torn piece and both would be
  // lost; with it, only the piece counts as damaged.
  if (st.st_size > 0 && found.unfinished) start = "\n";
  if (st.st_size > 0 && found.unfinished && !found.any_line) {
    std::string piece(kReviewsHeading.size() + 1, '\0');
    const ssize_t got = ::pread(fd_, piece.data(), piece.size(), 0);
    piece.resize(static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    // The size test makes sure that the piece is the whole file. A file holding only the first 13
    // bytes of the heading gets the rest from byte 13 on; one lacking just the line feed gets that
    // alone.
    if (kReviewsHeading.starts_with(piece) && piece.size() == static_cast<std::size_t>(st.st_size)) {
      start = std::string(kReviewsHeading.substr(piece.size())) + "\n";
    } else if (piece.starts_with(kHeadingStem)) {
      problem_ = "the reviews " + path_ + " are being written by a newer version of talvquiz; this run's practice is not saved";
      return false;
    }
  }
  if (!start.empty() && !(files::write_all(fd_, start) && files::sync_file(fd_))) {
    failed("cannot save the reviews", errno);
    return false;
  }
  // A new file's name is kept by its folder, so the folder is synced too; otherwise a crash could
  // lose the file although its contents were synced.
  if (made && !files::sync_directory(path_.substr(0, path_.rfind('/')))) {
    failed("cannot save the reviews", errno);
    return false;
  }
  return true;
}

// True means that the line has been written and synced. The first failure closes the file, and
// every later call returns false without trying again.
bool ReviewLog::append(const Review& review) {
  if (fd_ < 0) return false;
  struct stat before {};
  const std::string line = review_line(review);
  if (::fstat(fd_, &before) == 0 && files::write_all(fd_, line) && files::sync_file(fd_)) return true;
  // Saved before the truncating and closing below can change errno. If fstat failed, st_size is
  // still 0 and nothing is cut, as the old end is not known.
  const int error = errno;
  // What was written of the line is cut off again, so that the next run finds no piece of it.
  if (before.st_size > 0 && files::truncate_file(fd_, before.st_size)) files::sync_file(fd_);
  ::close(fd_);
  fd_ = -1;
  failed("cannot save the reviews", error);
  return false;
}

}  // namespace practice
