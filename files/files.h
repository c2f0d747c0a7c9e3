// SPDX-License-Identifier: MIT
#pragma once
// Opening the files a program reads or writes so that nothing can block on them: only a
// regular file is opened for use. A named pipe without a writer, a device that never ends
// or a socket is refused before anything reads or writes it. Here too: reading a file
// whole, the one rule by which writes are flushed to the disk, replacing a file whole, and
// every other write of the programs' files: in place, a truncation, a rename, a removal, a
// folder made, a lock.
//
// Writes go through symbolic links only by the link rule: a link is followed for writing,
// or for creating the file or the folder it names, only when it belongs to the user running
// the program (the effective user id) or to root, whoever owns the folder that holds it,
// whether or not the folder is sticky, and whatever the kernel's own guard for links
// allows; the rule is applied to every link on the way (a folder of the path that is a link
// included). So a link that another user planted in a shared folder, or in their own folder
// where root or a teacher works, never sends a write to a file of the user running the
// program, while a user's own link (TALVO.TXT pointing to their collection) keeps working.
// Reading through links is not affected.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace files {

// open(2) of `path` with `flags` (O_RDONLY, O_RDWR, O_WRONLY with O_CREAT, O_APPEND, ...),
// close-on-exec. The open itself cannot block: it is made non-blocking, and the descriptor
// is given back, blocking again, only when it reaches a regular file. -1 otherwise, with
// errno set (EISDIR for a directory, EINVAL for any other file that is not a regular one).
// A file that O_CREAT makes gets mode 0666 less the umask. Links are followed freely: for
// reading, or for a write whose path the program itself chose.
int open_regular(const std::string& path, int flags);

// open_regular, then a stream with fdopen's `mode` ("r", "rb", "r+b"); null when either
// fails.
std::FILE* fopen_regular(const std::string& path, int flags, const char* mode);

// Appends to `bytes` all that `fd` gives from where it stands to its end, again after an
// interrupted read; false, with errno set, when a read fails (`bytes` then holds what came
// before). For standard input, a pipe or a file opened another way.
bool read_all(int fd, std::string& bytes);

// The whole contents of the regular file `path` (opened by open_regular, so a pipe or a
// device is refused and nothing blocks); nullopt, with errno set, when it cannot be opened
// or read.
std::optional<std::string> read_file(const std::string& path);

// Writes all of `bytes` to `fd`, again after an interrupted or a partial write; false, with
// errno set (EIO for a write that took nothing), when it cannot. Safe in a signal handler.
bool write_all(int fd, std::string_view bytes);

// Whether two stats are of one file: the same device and inode.
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---------------------------------------------------------------------------------------
// Flushing to the disk, one rule for every write that must last: a file's bytes are flushed
// with fsync (its data and its length and times, never fdatasync alone) before the write
// counts as done, and a file made in a folder, or renamed into one, has that folder's
// entries flushed after it, so that its name lasts as well as its bytes. A file system that
// cannot flush a file or a folder (EINVAL) keeps them as it does, and the flush counts as
// done. replace_file flushes the new file before the rename and the folder after it.

// Flushes what was written to the open file, or the entries of the open folder, `fd` to the
// disk; false, with errno set, when it cannot, true also on EINVAL.
bool sync_file(int fd);

// sync_file of the folder `dir`, opened for it; false also when it cannot be opened.
bool sync_directory(const std::string& dir);

// ---------------------------------------------------------------------------------------
// Writing under the link rule.

// What the errno of a failed open, write or flush says, in the programs' words, to stand
// after "Can't write NAME: ": "no space left on the device", "the file size limit was
// reached", "the file was replaced by another program" (ESTALE, as replace_file gives it),
// ...; strerror's text, in lower case, for the errno values it does not name.
std::string error_text(int error);

// Why a write under the link rule did not happen.
struct WriteFailure {
  int error = 0;         // errno; EACCES when the link rule refused a link
  std::string link;      // the link the rule refused, as the path given reaches it; empty
                         // when the failure is another one
  uid_t link_owner = 0;  // that link's owner
  bool link_refused() const { return !link.empty(); }
  // For a refused link: "the symbolic link LINK belongs to user NAME (UID), neither you
  // nor root; it is not followed for writing". Otherwise strerror(error).
  std::string message() const;
};

// Stats the file that `path` reaches when it is written under the link rule (the path's
// links followed as the rule allows); false, with `why` filled when given, when a link is
// refused or the file cannot be reached (ENOENT for a missing one, whose folder may still
// be written). For a write on an open descriptor: the name still reaches its file for a
// writer when this gives the descriptor's device and inode.
bool stat_for_writing(const std::string& path, struct stat& reached, WriteFailure* why = nullptr);

// open_regular under the link rule: `flags` as for open(2), `mode` for a file that O_CREAT
// makes (less the umask). The last name of the path is opened with O_NOFOLLOW once the
// rule has followed its links, so it cannot be swapped for a link in between. With
// O_NOFOLLOW in `flags`, or O_CREAT|O_EXCL (the form for a new file: a `.partial`, a
// journal), the last name itself is never followed, even a link of the user's own: ELOOP or
// EEXIST when it is a link. -1 on failure, with errno and `why` set.
int open_for_writing(const std::string& path, int flags, mode_t mode, WriteFailure* why = nullptr);

// Makes the folders of the path `dir` that are missing (0700, less nothing: a state folder
// is the user's alone), each flushed in the folder above it, under the link rule: a folder
// is never made through a link it refuses. True when `dir` is a folder at the end; false,
// with errno and `why` set (ENOTDIR when it is something else), otherwise.
bool make_directories(const std::string& dir, WriteFailure* why = nullptr);

// unlink(2) of the name `path` under the link rule: the links on the way to its folder are
// followed only as the rule allows, and the last name itself is removed (a link there is
// removed, never what it points to). False, with errno and `why` set, when a link is
// refused or the name cannot be removed (ENOENT when there is none).
bool remove_for_writing(const std::string& path, WriteFailure* why = nullptr);

// rename(2) of the name `from` to the name `to` under the link rule, the links on the way to
// both folders followed only as the rule allows; the names themselves are never followed (a
// link at `to` is replaced, never what it points to). False, with errno and `why` set, when a
// link is refused or the rename fails.
bool rename_for_writing(const std::string& from, const std::string& to, WriteFailure* why = nullptr);

// ---------------------------------------------------------------------------------------
// Writing in place, on a file open for writing.

// Writes all `count` bytes at `offset` (pwrite(2), so the file offset stays), again after
// an interrupted or a partial write; the bytes written: all of them, or fewer with errno set
// (EIO for a write that took nothing).
std::size_t write_at(int fd, const void* bytes, std::size_t count, off_t offset);

// Cuts, or lengthens with zero bytes, the file to `length` (ftruncate(2)), again after an
// interruption; false, with errno set, when it cannot.
bool truncate_file(int fd, off_t length);

// Gives the open file the permission bits `mode` (fchmod(2)); false, with errno set.
bool change_mode(int fd, mode_t mode);

// Takes room on the disk for the `length` bytes from `offset` of the open file, its size
// left as it is (fallocate(2) with FALLOC_FL_KEEP_SIZE), so that writes there later find the
// room; false, with errno set (EOPNOTSUPP where the file system cannot).
bool reserve_room(int fd, off_t offset, off_t length);

// ---------------------------------------------------------------------------------------
// Locks.

// A lock for a file that may sit on a network share used from several machines: a POSIX
// byte-range record lock, the kind that NFS carries to the server (flock locks are local to
// one machine on older NFS clients), over the whole file however long it grows. It is the
// open-file-description form (F_OFD_SETLK): it belongs to the descriptor that took it, so
// closing any other descriptor of the file in the same process does not drop it, and two
// descriptors of one process exclude each other as two processes do.
enum class RecordLock : short { read = F_RDLCK, write = F_WRLCK };

// Takes the lock `kind` on `fd`, trying again every few milliseconds while another holds a
// conflicting one, up to `wait`; false, with errno set (EAGAIN when the wait ran out).
bool lock_records(int fd, RecordLock kind, std::chrono::steady_clock::duration wait);

// Lets go of the record lock on `fd`.
void unlock_records(int fd);

// Takes, without waiting, the exclusive flock(2) lock on `fd`: a lock of the machine the
// program runs on, for a file no other machine uses. False, with errno set (EWOULDBLOCK when
// another holds it).
bool try_lock_alone(int fd);

// ---------------------------------------------------------------------------------------
// Replacing a whole file.

// How replace_file treats the file it replaces.
struct Replacement {
  // The mode of a file that did not exist before, less the umask (0600 for a private file).
  mode_t new_mode = 0666;
  // Called when the new contents are written and flushed, just before the rename, with a
  // descriptor of the file about to be replaced (open for update where the program may
  // write it, else for reading), or -1 when there is none or it can be neither read nor
  // written (it is replaced all the same, as rename allows). It returns false to give up
  // (nothing is replaced; `why` gets its errno, EAGAIN when it set none). A lock it takes on the descriptor (the
  // verse file's exclusive lock) is held across the rename and the folder's flush and
  // ends with replace_file. A caller that holds the file open under a lock of its own
  // compares the descriptor's file with its own here instead.
  std::function<bool(int existing)> before_rename;
  // Whether a last name that is a link is followed, as the link rule allows. False: never,
  // not even a link of the user's own; a link there is no regular file and is not replaced
  // (EINVAL), for a file that must never be written through a link (a .partial file).
  bool through_link = true;
};

// Replaces the file `path` reaches under the link rule with the contents that `write`
// writes to the descriptor it is given, all or nothing: a temporary file is made beside the
// file (beside a permitted link's target, and the link stays), written, given the old
// file's permission bits without setuid, setgid and sticky (`how.new_mode` when there was
// none) and, where the program may (as root), its owner and group, flushed to the disk and
// renamed over it; then the folder is flushed. An existing file that is not a regular one
// is never replaced (EISDIR for a directory, EINVAL otherwise), nor one whose name reaches
// another file, or none, by the time of the rename than at the start (ESTALE: another
// program replaced or removed it meanwhile). On failure nothing is left behind and the old
// file is as it was; `why` says what failed. After a replacement, the
// programs' stale temporary files in that folder are removed (remove_stale_temporaries).
// `write` returns false, with errno set, when it cannot write.
bool replace_file(const std::string& path, const std::function<bool(int fd)>& write, const Replacement& how = {},
                  WriteFailure* why = nullptr);
// The same with the whole contents at hand.
bool replace_file(const std::string& path, std::string_view contents, const Replacement& how = {},
                  WriteFailure* why = nullptr);

// The temporary files that replace_file makes are named ".NAME.talvtmp.XXXXXX" (NAME the
// replaced file's name, X a letter or digit); they are left behind only by a program that
// was killed while writing one.
inline constexpr std::chrono::hours kStaleAge{24};

// Whether a file name is one of the programs' own temporary files.
bool is_temporary_name(std::string_view name);

// Removes from the folder `dir` the programs' own temporary files (is_temporary_name) that
// are regular files of the user running the program, not changed for kStaleAge: those left
// by a run that was killed. Another run's fresh file is left alone, as is everything else.
// Links are not followed. How many were removed.
int remove_stale_temporaries(const std::string& dir);

}  // namespace files
