#pragma once

// A layer under SQLite, over its ordinary "unix" file system, that joins a
// file's consecutive, contiguous writes into one system write.
//
// A transaction writes its rollback journal as three writes a page (the
// page number, the page, a checksum) and the database's changed pages one
// write each, in page order; the system call of each is most of their cost.
// The layer keeps the latest run of contiguous writes to a database file
// or its rollback journal in memory and hands it to the system in one write
// before anything that could tell: a read or size of that file, any other
// change on any file of the process (a write elsewhere, a sync, truncation,
// lock given up, file control, shared memory, close, open, delete,
// existence check), a write that does not continue the run, or a run that
// reaches kMaxRunBytes. The system thus sees the same changes to the files,
// in the same order, with the same bytes; only a run of writes with no
// change between them arrives as one, and reads always see what was
// written before them. Another connection reads a file only once the
// writer has given up its lock, and giving up a lock hands the run over
// first.
//
// Why that is safe: SQLite's durability rests only on what a sync makes
// durable, and the syncs and their order are unchanged; between two syncs
// the kernel may already keep writes in memory and reorder them, so a
// power loss can find no state it could not find before. A process that
// dies with a run pending leaves the files as a plain one that died just
// before those writes, a state SQLite recovers from like any other.
// An error of a delayed write is reported by the call that handed it over
// (the sync that follows every write SQLite relies on, in the full
// synchronous mode the application uses), as the kernel reports a failed
// write-back at the sync.
namespace GatheredWrites {

// The layer's name among SQLite's file systems.
inline constexpr const char *kVfsName = "gathered-writes";

// A run never grows past this (a write that would take it further starts
// the next one); SQLite writes at most a 64 KB page at a time.
inline constexpr int kMaxRunBytes = 1 << 20;

// Registers the layer and makes it the process default, so that every
// connection opened afterwards (the application's and any other in the
// process) uses it. The first call does the work; later calls only report.
// False when SQLite has no "unix" file system to wrap (the default is then
// left as it is).
bool install();

} // namespace GatheredWrites
