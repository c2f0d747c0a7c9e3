// SPDX-License-Identifier: MIT
#pragma once
// The folder and the name a write under the link rule goes to; for files/ alone.

#include <sys/types.h>

#include <string>

#include "files/files.h"

namespace files::internal {

// open_regular of the name `name` in the folder `dir` (AT_FDCWD for the current one), with
// `mode` for a file that O_CREAT makes.
int open_regular_at(int dir, const std::string& name, int flags, mode_t mode);

// A folder, open (for the *at calls, and for flushing it), and a name in it.
class Place {
 public:
  Place() = default;
  Place(int dir, std::string name) : dir_(dir), name_(std::move(name)) {}
  ~Place();
  Place(Place&& other) noexcept;
  Place& operator=(Place&& other) noexcept;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  int dir() const { return dir_; }
  const std::string& name() const { return name_; }

 private:
  int dir_ = -1;
  std::string name_;
};

// Who owns what a write meets at a symbolic link: the user writing (the effective user
// id), the link, and the folder that holds the link.
struct LinkOwners {
  uid_t user;
  uid_t link;
  uid_t folder;
};

// The link rule: a link is followed for writing only when it belongs to the user writing or
// to root. The folder's owner does not count: root or a teacher working in a student's own
// folder must not follow the student's link to a file of theirs, and a link another user
// planted in a shared folder is refused whoever owns that folder.
bool may_follow(const LinkOwners& owners);

// Walks `path` from the current folder (or from / for an absolute one), one name at a
// time, never following a link the rule refuses; the last name's link is followed, by the
// rule, only when `follow_last`. The place of the last name when the walk reached its
// folder; false with `why` filled otherwise. Each folder is opened as it is reached, so no
// name checked can be swapped for a link behind the walk's back.
bool place_for_writing(const std::string& path, bool follow_last, Place& place, WriteFailure& why);

}  // namespace files::internal
