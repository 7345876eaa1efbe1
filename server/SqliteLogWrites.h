// A SQLite VFS over "unix-excl" that writes a transaction's pages to the write-ahead log in one
// system call. SQLite writes each page of the log as two (the frame's header, then the page):
// here the frames a transaction appends are gathered and written together once its commit
// frame is complete, before SQLite lists them in the log's index, so that a commit is in the
// log when it returns, as before. Anything else done with the log writes what is gathered first.
#pragma once

namespace server {

// The VFS's name, registered on the first call.
[[nodiscard]] const char* GatheringLogVfs();

}  // namespace server
