// Low-level file calls of the C runtime, as the engine's file stream makes them:
// descriptor-based open, read, seek and close. Paths may use `\` as the folder
// separator; it is mapped to `/` before the host sees the path.
#pragma once

#include <cstdint>

namespace plat {

// Open flags the engine passes. Only reading is supported.
constexpr int _O_RDONLY = 0;
constexpr int _O_BINARY = 0x8000;

// Seek origins (same values as SEEK_SET, SEEK_CUR, SEEK_END).
constexpr int CRT_SEEK_SET = 0;
constexpr int CRT_SEEK_CUR = 1;
constexpr int CRT_SEEK_END = 2;

// Opens an existing file for reading. Returns a descriptor, or -1 when the file is
// missing, is a folder, cannot be read, or flags other than the ones above are given.
int crt_open(const char* path, int flags);
// Reads up to count bytes. Returns the bytes read, 0 at the end of the file, -1 on an
// error (bad descriptor, null buffer, count above INT_MAX).
int crt_read(int fd, void* buffer, unsigned count);
// Moves the file position. Returns the new position, or -1 (bad descriptor, bad
// origin, a position before the start of the file). Seeking past the end is allowed.
int64_t crt_lseek(int fd, int64_t offset, int origin);
// Closes the descriptor: 0, or -1 for a descriptor that is not open.
int crt_close(int fd);

}  // namespace plat
