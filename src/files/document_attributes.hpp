#pragma once
// Who may read a document is not in its permission bits alone: its access control list and its
// other extended attributes travel with the file. A save that replaces the document by a new file
// gives that file all of them first, so that nobody gains or loses access through the save.
namespace qora::files {

// What became of the document's access control list on the new file.
enum class AccessListCopy {
  None,    // the document has none, and neither has the new file (an inherited one is removed)
  Copied,  // the new file has the same list
  Lost,    // the document has one that could not be given to the new file, which has none
};

// Gives the open file `to` every extended attribute of the open file `from` that the file system
// and our rights allow; those refused (a file system that keeps none, "security." and "trusted."
// names that only the administrator may set, attributes we may not read) are left out.
AccessListCopy copy_extended_attributes(int from, int to);

}  // namespace qora::files
