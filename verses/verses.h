// SPDX-License-Identifier: MIT
#pragma once
// The verse record and the verse file shared by both programs: 320-byte records back to
// back, no header, in "TALVO.TXT" in the current directory or in the file the user named.

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace verses {

// A verse's text: its lines and the characters of each.
inline constexpr int kVerseLines = 5;
inline constexpr int kLineLength = 60;

struct TALVO {
  char text[kVerseLines][kLineLength];  // five lines of 60 characters, blank-filled, no terminators
  char verse[20];    // the answer: NUL-terminated, at most 19 characters
};
static_assert(sizeof(TALVO) == 320, "a verse record is exactly 320 bytes");

inline constexpr long kRecordSize = 320;
inline constexpr int kAnswerMax = 19;

// The verse file's name as the user knows it.
inline constexpr const char* kFileName = "TALVO.TXT";

// The verse file is `name` (a path as the user gave it, relative to the current directory)
// from now on, instead of TALVO.TXT in the current directory. Set once, at start-up.
void use_file(const std::string& name);

// Whether use_file named the verse file.
bool file_given();

// The verse file's name for the messages: the name given to use_file, else "TALVO.TXT".
std::string file_name();

// The path of the verse file: the name given to use_file; without one, an existing file in
// the current directory whose name matches "TALVO.TXT" in any case, or "TALVO.TXT" when
// there is none, so both programs always reach the same file.
std::string file_path();

// Whether TALVO.TXT, in any case, is in the current directory (not a directory).
bool default_file_present();

// The file beside the verse file that keeps the bytes of a trailing piece shorter than a
// record before an append overwrites them: the verse file's name with ".partial" added.
std::string partial_path();

// Opens the verse file with a standard mode ("rb", "r+b"); null when it cannot be opened,
// and at once, without waiting on it, when it is not a regular file (a directory, a pipe, a
// socket, a device).
std::FILE* open_file(const char* mode);

// Opens the verse file for reading it whole ("rb"), with a shared lock that keeps writers
// out until the file is closed, so that no record is read half rewritten. When the lock
// cannot be had within a short wait the file is read without it. The lock belongs to the
// open file, as read_record's own does: a read_record on this stream ends it with its read,
// and from then on each read_record is locked alone.
std::FILE* open_for_loading();

// Reads record k (at byte 320 k) into `record` with one positioned read under a shared
// lock (waited for a short while, as open_for_loading); true only when a whole record was
// read, and `record` is unchanged otherwise. The stream's position is not used or moved.
bool read_record(std::FILE* file, long k, TALVO& record);

// The number of whole records of the open file, from its length under a shared lock: the
// last record is found without reading the others. 0 when the length cannot be had.
long record_count(std::FILE* file);

// Whether the record holds `text` in one of its five verse lines or in its answer, the
// letters A to Z matching in either case. An empty text is held by none.
bool holds_text(const TALVO& record, std::string_view text);

// Where find_record found the text.
struct Found {
  long k = -1;              // the record; -1 when no record holds it
  bool went_round = false;  // found only past the end of the file, from record 0 on
};

// The first record after record `after` that holds `text` (holds_text); past the end of
// the file the search goes round to record 0 and on up to record `after` itself. Many
// records are read at a time, each read under a shared lock, and searched where they were
// read, the text folded once for the whole search; a search from the record it found last
// reads on from there.
Found find_record(std::FILE* file, long after, std::string_view text);
// Reads the next whole record from the current position; false at the end, at a trailing
// piece shorter than a record and on a read error.
bool read_next(std::FILE* file, TALVO& record);

// Writers take an exclusive lock of the whole verse file for the write alone, waiting a
// short while for it; a save that cannot have it fails and writes nothing.

// A save writes only where the verse file's name reaches its file under the link rule (see
// files/files.h): a TALVO.TXT that is another user's link in a shared folder is refused.

// Why a save failed, for its message: "Can't write TALVO.TXT: " and the reason.
struct SaveFailure {
  enum class Kind {
    none,
    error,         // an open, read, write or flush failed: `error` is its errno
    locked,        // another program held the file's lock past the save's wait
    replaced,      // the name reaches another file than the one open: another program wrote a new one
    removed,       // the name reaches no file any more
    link_refused,  // the name reaches the file only through a link the link rule refuses
  };
  Kind kind = Kind::none;
  int error = 0;
  std::string link_message;  // for link_refused: the rule's message, naming the link and its owner
  std::string file;          // the file the failure was in when it is not the verse file (its .partial)

  // "no space left on the device", "the file size limit was reached", "another program has
  // held the file locked for 2 s", "the file was replaced by another program", ...; after
  // "FILE: " when the failure was in another file.
  std::string reason() const;

 private:
  std::string what_failed() const;
};

// How a rewrite ended.
enum class Rewritten {
  failed,    // nothing was written
  in_place,  // record k holds the record now
  appended,  // record k no longer held what the edit started from (another session saved
             // over it meanwhile), so the record was appended instead and record k kept
};

// Rewrites record k, which must be a whole record of the file, in place on a stream opened
// for update ("r+b"), when it still holds `started_from`, the record as it was read before
// the edit: one write of the 320 bytes, then a flush to the disk. On a write cut short the
// record's old bytes are put back, so the file never holds a part of a record. When record
// k holds anything else, the record is appended as append_record does, under the same
// lock. Fails, writing nothing, when the verse file's name now reaches another file than
// the stream's (the file was replaced or removed since it was opened). The stream is left
// after record k.
// A failure is told in `why`, when given.
Rewritten rewrite_record(std::FILE* file, long k, const TALVO& record, const TALVO& started_from,
                         SaveFailure* why = nullptr);

// How a delete ended.
enum class Deleted {
  failed,   // nothing was changed: the file could not be written, or its name reaches it
            // only through a link that the link rule refuses (files/files.h)
  deleted,  // the verse file was written anew without the record
  changed,  // record k no longer holds what was shown, or the verse file was replaced since
            // the stream was opened: nothing was changed
};

// Deletes record k of the verse file open as `file`, when it still holds `shown`: the file
// is written anew without it, every other byte as it was (files::replace_file: a temporary
// file beside it with its mode, owner and group, flushed, renamed over it, the folder
// flushed), all under the verse file's exclusive lock, so that a crash leaves either the
// old or the new file whole. A symbolic link to the verse file stays, and its target is
// written. The stream then holds the old file, which no longer is the verse file: the
// caller opens the verse file anew. Other sessions that hold the old file open cannot write
// into it any more (it was replaced).
// A failure (and, for `changed`, the file replaced or removed meanwhile) is told in `why`,
// when given.
Deleted delete_record(std::FILE* file, long k, const TALVO& shown, SaveFailure* why = nullptr);

// For a program that replaces the verse file whole (files::replace_file's before_rename):
// locks the file being replaced, open as `fd`, as a save does, exclusively when `fd` is open
// for writing and shared otherwise (either keeps saves out); the lock lasts until `fd` is
// closed. True at once for -1 (no file); false, with errno EAGAIN, when the lock cannot be
// had within a save's wait.
bool lock_for_replacement(int fd);

// How an append ended.
enum class Appended {
  failed,      // nothing was added; the verse file is as it was
  whole,       // the record landed whole at the end
  piece_kept,  // the record landed whole over a trailing piece, whose bytes were first
               // added to partial_path()
};

// Appends one record to the verse file (created when missing) at byte 320 x (its whole
// records), so that it reads back exactly whatever trails the file, and flushes it to the
// disk (and, when the add made the file, its folder: files/files.h). A trailing piece
// shorter than a record is added to partial_path() and flushed there first, then the verse
// file is cut back to its whole records, and only then is the record written; when keeping
// the piece fails, nothing is appended. So a program killed during the move leaves the
// piece in the verse file (perhaps kept already: a .partial file that already ends in the
// piece does not take it again), or kept once and the verse file cut back. The .partial file
// is never written through a link; a new one is made whole under a temporary name and
// renamed into place, with the verse file's permission bits (less the umask), and an
// existing one is used only when it has no other name (hard link), belongs to the user or to
// the verse file's owner, and is no wider than the verse file (the user's own is narrowed);
// an empty one of theirs (an older version left one when it was killed) is removed. A failed
// write puts the piece back, cuts the file back to the length it had under the lock and
// takes the piece out of the .partial file again, so that no other session's record is ever
// cut off. A failure is told in `why`, when given.
Appended append_record(const TALVO& record, SaveFailure* why = nullptr);

// Appends records as append_record appends one: all of them after the file's whole records
// in one write under one lock, so that another session's records never come between them,
// and a failed write leaves none of them.
Appended append_records(std::span<const TALVO> records, SaveFailure* why = nullptr);

// The same for records that come a piece at a time, as many as there are: each call of
// `next` gives the next piece, an empty one after the last, or nullopt when the records
// cannot be had (the append then fails and is undone). The lock is held from the first piece
// to the last.
Appended append_records(const std::function<std::optional<std::span<const TALVO>>()>& next,
                         SaveFailure* why = nullptr);

// append_record to the verse file at `path` instead, a file of the user's own: made private
// (0600, less the umask) when it is missing.
Appended append_record_to(const std::string& path, const TALVO& record, SaveFailure* why = nullptr);

// The answer field read as a string: up to the NUL, at most 19 characters.
std::string answer_of(const TALVO& record);

// The answer as the programs write it through the console: answer_of, with the characters
// that the console would act on instead of showing (bell, backspace, line feed, carriage
// return) turned into blanks, so that no answer can move the cursor off its line or scroll
// the screen under a window.
std::string shown_answer(const TALVO& record);
// Any text so turned into what the console can write on one line.
std::string shown_text(std::string text);

}  // namespace verses
