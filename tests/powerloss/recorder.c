/* The power-loss recorder: loaded with LD_PRELOAD into a program and every program it starts, it
 * writes one line to POWERLOSS_LOG for each call that changes a file or a name under POWERLOSS_ROOT,
 * with the bytes written, in the order the calls were made. powerloss.py rebuilds from these lines
 * the tree as a power cut after any one call would leave it.
 *
 * Lines (fields separated by one space; paths and data in hexadecimal, inode numbers decimal):
 *   <pid> C <path> <inode>          a name made for a new file (open with O_CREAT that created it)
 *   <pid> W <inode> <offset> <data> bytes written
 *   <pid> T <inode> <length>        the file's length set
 *   <pid> S <inode>                 fsync or fdatasync of a file
 *   <pid> D <path>                  fsync of a directory
 *   <pid> A                         sync or syncfs: everything on the disk
 *   <pid> F <inode> <flags>         sync_file_range (no promise that a power cut keeps the data)
 *   <pid> R <from> <to>             rename
 *   <pid> L <from> <to>             a second name (link)
 *   <pid> U <path>                  unlink
 *   <pid> M <path> / X <path>       mkdir / rmdir
 *   <pid> P <path>                  a change of modes or extended attributes (kept at once)
 * Files opened with fopen for writing are given a stream whose buffer is emptied through write(2)
 * here, so that the stdio of an outside program (crashmail) is seen too. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Stands in front of the libc calls that open, write, sync, rename and remove. A typical wrapper
   finds the real function with RESOLVE, takes the lock, makes the real call and, if it succeeded
   on something under the root, emits a line before letting go of the lock. Openers fill the fds
   table, from which the data and sync wrappers take the inode or directory path; the name wrappers
   work from absolute paths instead. Until start has set root and log_fd, calls are passed on and
   nothing is logged. */
#define MAX_FDS 4096
#define MAX_STREAMS 256

/* What a descriptor refers to. Files are known by inode, which stays the same when they are
   renamed; directories by path. An all-zero entry means the descriptor is not tracked. The entry
   owns its path, which is NULL for a file. */
struct tracked {
  int used;
  int directory;
  ino_t inode;
  char* path; /* of a directory */
};

/* Indexed by descriptor number; track, untrack and tracked ignore numbers outside the table. Read
   and changed with the lock held, apart from the filling in start. */
static struct tracked fds[MAX_FDS];
static char root[PATH_MAX];
/* Zero means the recorder is off: absolute then finds no path under the root. */
static size_t root_length;
/* Stays -1 when no log is open. The number can change while the program runs, because dup2 and
   dup3 move the log when the program wants its number. */
static int log_fd = -1;
/* Held over the real call and its log line together, so that lines of different threads come in
   the order of their calls. Recursive, so a thread that already holds it can enter another wrapper
   without blocking itself. */
static pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

/* The streams made by fopen_common with the descriptor behind each, for fileno to look up. A slot
   with a NULL stream is free. */
static struct {
  FILE* stream;
  int fd;
} streams[MAX_STREAMS];

#define REAL(name) real_##name
/* Declares a pointer to the next definition of a libc function. It is NULL until RESOLVE fills it,
   so a wrapper has to run RESOLVE before it calls or passes on the pointer. */
#define DECLARE(ret, name, ...)                 \
  static ret (*real_##name)(__VA_ARGS__) = NULL;
DECLARE(int, open, const char*, int, ...)
DECLARE(int, openat, int, const char*, int, ...)
DECLARE(int, close, int)
DECLARE(ssize_t, write, int, const void*, size_t)
DECLARE(ssize_t, pwrite, int, const void*, size_t, off_t)
DECLARE(ssize_t, pwrite64, int, const void*, size_t, off_t)
DECLARE(ssize_t, writev, int, const struct iovec*, int)
DECLARE(int, ftruncate, int, off_t)
DECLARE(int, ftruncate64, int, off_t)
DECLARE(int, truncate, const char*, off_t)
DECLARE(int, fsync, int)
DECLARE(int, fdatasync, int)
DECLARE(int, sync_file_range, int, off_t, off_t, unsigned int)
DECLARE(int, syncfs, int)
DECLARE(void, sync, void)
DECLARE(int, rename, const char*, const char*)
DECLARE(int, renameat, int, const char*, int, const char*)
DECLARE(int, renameat2, int, const char*, int, const char*, unsigned int)
DECLARE(int, link, const char*, const char*)
DECLARE(int, linkat, int, const char*, int, const char*, int)
DECLARE(int, unlink, const char*)
DECLARE(int, unlinkat, int, const char*, int)
DECLARE(int, mkdir, const char*, mode_t)
DECLARE(int, mkdirat, int, const char*, mode_t)
DECLARE(int, rmdir, const char*)
DECLARE(int, chmod, const char*, mode_t)
DECLARE(int, fchmod, int, mode_t)
DECLARE(int, setxattr, const char*, const char*, const void*, size_t, int)
DECLARE(int, removexattr, const char*, const char*)
DECLARE(int, dup, int)
DECLARE(int, dup2, int, int)
DECLARE(int, dup3, int, int, int)
DECLARE(FILE*, fopen, const char*, const char*)
DECLARE(FILE*, fopen64, const char*, const char*)
DECLARE(int, fileno, FILE*)

#define RESOLVE(name)                                          \
  do {                                                         \
    if (real_##name == NULL) *(void**)(&real_##name) = dlsym(RTLD_NEXT, #name); \
  } while (0)

/* ---- paths */

static void normalise(char* path) {
  /* "." and ".." taken out of an absolute path, repeated slashes joined. */
  char out[PATH_MAX];
  /* Length of what is kept in out, which has a slash before each part and none at the end. With
     /a/b/../c, out grows to /a/b, shrinks to /a at the two dots and ends as /a/c. Only text is
     handled; symbolic links are not looked up. */
  size_t n = 0;
  const char* p = path;
  while (*p) {
    while (*p == '/') p++;
    if (!*p) break;
    const char* end = strchr(p, '/');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    if (len == 1 && p[0] == '.') {
    } else if (len == 2 && p[0] == '.' && p[1] == '.') {
      while (n > 0 && out[n - 1] != '/') n--;
      /* The loop above stopped just after the slash of the removed part; this drops the slash too.
         At the top n is already 0, so /.. stays at /. */
      if (n > 0) n--;
    } else if (n + 1 + len < sizeof out) {
      out[n++] = '/';
      memcpy(out + n, p, len);
      n += len;
    }
    p += len;
  }
  /* When no part is left the path is the root directory, not an empty string. */
  if (n == 0) out[n++] = '/';
  out[n] = 0;
  strcpy(path, out);
}

/* The absolute path of (dirfd, path) into out; 0 when it is not under the root. */
static int absolute(int dirfd, const char* path, char* out) {
  /* With the recorder off, or without a path, the answer is no and the caller goes straight to the
     real call. */
  if (root_length == 0 || path == NULL) return 0;
  if (path[0] == '/') {
    snprintf(out, PATH_MAX, "%s", path);
  } else {
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
      if (getcwd(base, sizeof base) == NULL) return 0;
    } else {
      /* The kernel shows the path of an open directory as a link in /proc, which gives the base
         for a path relative to dirfd. */
      char link[64];
      snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
      /* readlink adds no terminating zero, so one byte is kept free for it. */
      ssize_t n = readlink(link, base, sizeof base - 1);
      if (n <= 0) return 0;
      base[n] = 0;
    }
    snprintf(out, PATH_MAX, "%s/%s", base, path);
  }
  normalise(out);
  /* The prefix must end at a part of the path: with the root /tmp/a, /tmp/a and /tmp/a/x are
     inside, while /tmp/ab matches six characters but goes on with b and is outside. */
  return strncmp(out, root, root_length) == 0 && (out[root_length] == '/' || out[root_length] == 0);
}

/* ---- the log */

static void emit(const char* head, const void* data, size_t size) {
  /* Writes one line: head, then with data a space and two hex digits a byte, then a newline. data
     may be NULL for lines without bytes. */
  static const char digits[] = "0123456789abcdef";
  size_t head_length = strlen(head);
  /* For a head of 8 characters and 3 bytes of data this is 8 + 1 + 6 + 1 = 16. A write of 4096
     bytes comes to 8202 with such a head and takes the malloc path. */
  size_t total = head_length + (data ? 1 + 2 * size : 0) + 1;
  char small[4096];
  char* line = total <= sizeof small ? small : malloc(total);
  if (line == NULL) abort();
  memcpy(line, head, head_length);
  size_t n = head_length;
  if (data) {
    line[n++] = ' ';
    const unsigned char* bytes = data;
    for (size_t k = 0; k < size; k++) {
      line[n++] = digits[bytes[k] >> 4];
      line[n++] = digits[bytes[k] & 15];
    }
  }
  line[n++] = '\n';
  /* The real write is used so that a log line does not pass through the wrapper below. */
  RESOLVE(write);
  size_t done = 0;
  /* A write may take only part of the line; the loop sends the rest. */
  while (done < n) {
    ssize_t w = real_write(log_fd, line + done, n - done);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      abort(); /* a log that misses a call would make every result a lie */
    }
    done += (size_t)w;
  }
  if (line != small) free(line);
}

/* Turns /a into 2f61. Hex keeps spaces and newlines in a name from being taken for the end of a
   field or line. out must hold 2 * PATH_MAX bytes: the longest path, PATH_MAX - 1 bytes, fills all
   but one of them, with its terminating zero. */
static void hex_path(char* out, const char* path) {
  static const char digits[] = "0123456789abcdef";
  size_t n = 0;
  for (const unsigned char* p = (const unsigned char*)path; *p && n + 3 < 2 * PATH_MAX; p++) {
    out[n++] = digits[*p >> 4];
    out[n++] = digits[*p & 15];
  }
  out[n] = 0;
}

static void emit_path(const char* op, const char* path) {
  char head[2 * PATH_MAX + 64];
  char hex[2 * PATH_MAX];
  hex_path(hex, path);
  snprintf(head, sizeof head, "%d %s %s", (int)getpid(), op, hex);
  emit(head, NULL, 0);
}

/* An empty path gives an empty field, so a rename into the root from outside has two spaces after
   the R. */
static void emit_two(const char* op, const char* from, const char* to) {
  char head[4 * PATH_MAX + 64];
  char a[2 * PATH_MAX], b[2 * PATH_MAX];
  hex_path(a, from);
  hex_path(b, to);
  snprintf(head, sizeof head, "%d %s %s %s", (int)getpid(), op, a, b);
  emit(head, NULL, 0);
}

/* ---- descriptors */

static void track(int fd, const char* path) {
  /* Called after an open has succeeded, or from start for an inherited descriptor. fstat supplies
     the inode and tells files from directories. */
  if (fd < 0 || fd >= MAX_FDS) return;
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  /* The slot may still own the path of an earlier directory. */
  free(fds[fd].path);
  fds[fd].used = 1;
  fds[fd].directory = S_ISDIR(st.st_mode);
  fds[fd].inode = st.st_ino;
  fds[fd].path = fds[fd].directory ? strdup(path) : NULL;
}

/* Frees the path and zeroes the entry, so doing it twice, or on a number that was never tracked,
   does no harm. */
static void untrack(int fd) {
  if (fd < 0 || fd >= MAX_FDS) return;
  free(fds[fd].path);
  memset(&fds[fd], 0, sizeof fds[fd]);
}

/* Gives NULL for a descriptor that is out of range or not tracked. The pointer leads into the
   table, so it holds only while the lock is held. */
static struct tracked* tracked(int fd) {
  if (fd < 0 || fd >= MAX_FDS || !fds[fd].used) return NULL;
  return &fds[fd];
}

/* Runs when the library is loaded, before main. Without both variables it leaves root_length at 0
   and log_fd at -1, which keeps the recorder off. */
__attribute__((constructor)) static void start(void) {
  const char* r = getenv("POWERLOSS_ROOT");
  const char* l = getenv("POWERLOSS_LOG");
  if (r == NULL || l == NULL) return;
  snprintf(root, sizeof root, "%s", r);
  /* The root gets the same form as the paths compared with it; /tmp/x/ becomes /tmp/x, for
     instance, so that the test for a following slash in absolute works. */
  normalise(root);
  root_length = strlen(root);
  RESOLVE(open);
  /* Opened with the real call, so the log's own opening is not recorded. O_APPEND makes each
     process that shares the log add at its end, and O_CLOEXEC keeps the descriptor from a program
     started with exec, which opens the log for itself here. */
  log_fd = real_open(l, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log_fd < 0) abort();
  /* Descriptors handed down by the program that started this one. */
  DIR* d = opendir("/proc/self/fd");
  if (d == NULL) return;
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    int fd = atoi(e->d_name);
    /* Leaves out the entries . and .., the descriptor that reads this folder, and the log. */
    if (e->d_name[0] == '.' || fd == dirfd(d) || fd == log_fd) continue;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = 0;
    /* Pipes and sockets show up as text such as pipe:[123], which does not begin with the root, so
       they are not tracked. */
    if (strncmp(target, root, root_length) == 0 && (target[root_length] == '/' || target[root_length] == 0))
      track(fd, target);
  }
  closedir(d);
}

/* ---- opening */

static int after_open(int fd, const char* full, int existed, int flags) {
  /* Tracks the new descriptor and writes the lines that the open itself calls for. A directory is
     only tracked, so that a later fsync of it can be logged by path. */
  if (fd < 0) return fd;
  /* Tracking and logging make calls of their own that may change errno, so the caller's value is
     kept. */
  int saved = errno;
  track(fd, full);
  struct tracked* t = tracked(fd);
  if (t && !t->directory) {
    char head[2 * PATH_MAX + 64];
    /* O_CREAT alone does not mean a file was made; the name must have been absent before the call. */
    if ((flags & O_CREAT) && !existed) {
      char hex[2 * PATH_MAX];
      hex_path(hex, full);
      snprintf(head, sizeof head, "%d C %s %lu", (int)getpid(), hex, (unsigned long)t->inode);
      emit(head, NULL, 0);
    }
    /* Comes after the C line, so a new file's inode is introduced before its length is set.
       Opening a missing file with O_CREAT and O_TRUNC for writing gives both lines, C and then T
       with length 0. */
    if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) {
      snprintf(head, sizeof head, "%d T %lu 0", (int)getpid(), (unsigned long)t->inode);
      emit(head, NULL, 0);
    }
  }
  errno = saved;
  return fd;
}

/* The common way of the openers. A path outside the root goes to the real call with no lock and no
   line. */
static int open_common(int (*call)(int, const char*, int, mode_t), int dirfd, const char* path, int flags,
                       mode_t mode) {
  char full[PATH_MAX];
  if (!absolute(dirfd, path, full)) return call(dirfd, path, flags, mode);
  pthread_mutex_lock(&lock);
  struct stat st;
  /* Must be asked before the call, since afterwards the name is there whether or not this call
     made it. */
  int existed = lstat(full, &st) == 0;
  int fd = call(dirfd, path, flags, mode);
  after_open(fd, full, existed, flags);
  pthread_mutex_unlock(&lock);
  return fd;
}

/* openat takes a variable argument list; this gives it the fixed signature that open_common
   expects. */
static int call_openat(int dirfd, const char* path, int flags, mode_t mode) {
  RESOLVE(openat);
  return real_openat(dirfd, path, flags, mode);
}

/* The mode argument is there only when a file may be created, and reading an argument that was not
   passed is undefined. __O_TMPFILE is tested because O_TMPFILE also contains the O_DIRECTORY bit,
   which would make a plain open of a directory look as if it had a mode. */
static mode_t mode_argument(int flags, va_list ap) {
  return (flags & (O_CREAT | __O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_argument(flags, ap);
  va_end(ap);
  return open_common(call_openat, AT_FDCWD, path, flags, mode);
}
/* A separate symbol in glibc that programs built for 64-bit offsets may call, so it needs a
   wrapper of its own. */
int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_argument(flags, ap);
  va_end(ap);
  return open_common(call_openat, AT_FDCWD, path, flags | O_LARGEFILE, mode);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_argument(flags, ap);
  va_end(ap);
  return open_common(call_openat, dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_argument(flags, ap);
  va_end(ap);
  return open_common(call_openat, dirfd, path, flags | O_LARGEFILE, mode);
}
/* glibc's headers turn open into this and its relatives in fortified builds when the flags are not
   known at compile time and no mode is given, hence mode 0. */
int __open_2(const char* path, int flags) { return open_common(call_openat, AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return open_common(call_openat, AT_FDCWD, path, flags, 0); }
int __openat_2(int dirfd, const char* path, int flags) { return open_common(call_openat, dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char* path, int flags) { return open_common(call_openat, dirfd, path, flags, 0); }
/* creat is defined as open with these three flags, so it logs a C line for a new file and a T line
   of length 0 in either case. */
int creat(const char* path, mode_t mode) {
  return open_common(call_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
int creat64(const char* path, mode_t mode) {
  return open_common(call_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

int close(int fd) {
  RESOLVE(close);
  pthread_mutex_lock(&lock);
  /* A program that closes all its descriptors must not end the log. It is told EBADF, as for a
     number that is not open. */
  if (fd == log_fd && log_fd >= 0) {
    pthread_mutex_unlock(&lock);
    errno = EBADF;
    return -1;
  }
  /* The entry goes before the real close, because after it the kernel may give the number to
     another file. */
  untrack(fd);
  int r = real_close(fd);
  pthread_mutex_unlock(&lock);
  return r;
}

/* Gives the new descriptor the entry of the old one. A failed dup passes -1 and changes nothing. */
static int after_dup(int old, int fd) {
  if (fd >= 0 && tracked(old) && fd < MAX_FDS) {
    untrack(fd);
    fds[fd] = fds[old];
    /* The struct copy above shares the path pointer. Each entry frees its own path, so the copy
       needs its own string. */
    fds[fd].path = fds[old].path ? strdup(fds[old].path) : NULL;
  }
  return fd;
}
int dup(int old) {
  RESOLVE(dup);
  pthread_mutex_lock(&lock);
  int r = after_dup(old, real_dup(old));
  pthread_mutex_unlock(&lock);
  return r;
}
int dup2(int old, int new_fd) {
  RESOLVE(dup2);
  pthread_mutex_lock(&lock);
  /* The program does not know the log's number and may choose it. With the log at 3, dup2(5, 3)
     first moves the log to a free number, and 3 then becomes the copy of 5. */
  if (new_fd == log_fd) { /* keep the log: it moves out of the way first */
    RESOLVE(dup);
    int moved = real_dup(log_fd);
    /* A duplicate does not inherit close-on-exec, so it is set again. */
    fcntl(moved, F_SETFD, FD_CLOEXEC);
    log_fd = moved;
  }
  if (old != new_fd) untrack(new_fd);
  int r = after_dup(old, real_dup2(old, new_fd));
  pthread_mutex_unlock(&lock);
  return r;
}
int dup3(int old, int new_fd, int flags) {
  RESOLVE(dup3);
  pthread_mutex_lock(&lock);
  /* The same move of the log as in dup2. */
  if (new_fd == log_fd) {
    RESOLVE(dup);
    int moved = real_dup(log_fd);
    fcntl(moved, F_SETFD, FD_CLOEXEC);
    log_fd = moved;
  }
  untrack(new_fd);
  int r = after_dup(old, real_dup3(old, new_fd, flags));
  pthread_mutex_unlock(&lock);
  return r;
}

/* ---- data */

static void emit_write(struct tracked* t, off_t offset, const void* data, size_t size) {
  /* The size passed is what the call reported as written, not what was asked for. */
  char head[128];
  snprintf(head, sizeof head, "%d W %lu %lld", (int)getpid(), (unsigned long)t->inode, (long long)offset);
  emit(head, data, size);
}

/* Where the next write will land, so it has to be asked before the write moves the position. With
   O_APPEND the kernel writes at the end whatever the position: in a file of 100 bytes the answer
   is 100. */
static off_t write_offset(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_APPEND)) {
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_size : 0;
  }
  return lseek(fd, 0, SEEK_CUR);
}

ssize_t write(int fd, const void* data, size_t size) {
  RESOLVE(write);
  if (root_length == 0) return real_write(fd, data, size);
  pthread_mutex_lock(&lock);
  struct tracked* t = tracked(fd);
  /* Pipes, terminals and files outside the root are not logged. The lock is dropped before their
     write, which may block and would hold up the other threads. */
  if (t == NULL || t->directory) {
    pthread_mutex_unlock(&lock);
    return real_write(fd, data, size);
  }
  off_t offset = write_offset(fd);
  ssize_t r = real_write(fd, data, size);
  int saved = errno;
  /* Only the r bytes that were taken are logged; a short or failed write must not put more into
     the rebuilt tree than the file received. */
  if (r > 0) emit_write(t, offset, data, (size_t)r);
  pthread_mutex_unlock(&lock);
  errno = saved;
  return r;
}

/* Shared by pwrite and pwrite64. The lock covers both the call and the line, and errno is put back
   after the logging. */
static ssize_t pwrite_common(ssize_t (*call)(int, const void*, size_t, off_t), int fd, const void* data,
                             size_t size, off_t offset) {
  pthread_mutex_lock(&lock);
  ssize_t r = call(fd, data, size, offset);
  int saved = errno;
  struct tracked* t = tracked(fd);
  if (r > 0 && t && !t->directory) emit_write(t, offset, data, (size_t)r);
  pthread_mutex_unlock(&lock);
  errno = saved;
  return r;
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  RESOLVE(pwrite);
  return pwrite_common(real_pwrite, fd, data, size, offset);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  RESOLVE(pwrite64);
  return pwrite_common(real_pwrite64, fd, data, size, offset);
}

/* Logs the pieces as one write, as the kernel made it, by joining them in a buffer. */
ssize_t writev(int fd, const struct iovec* parts, int count) {
  RESOLVE(writev);
  pthread_mutex_lock(&lock);
  struct tracked* t = tracked(fd);
  off_t offset = t ? write_offset(fd) : 0;
  ssize_t r = real_writev(fd, parts, count);
  int saved = errno;
  if (r > 0 && t && !t->directory) {
    char* joined = malloc((size_t)r);
    if (joined == NULL) abort();
    size_t n = 0;
    for (int k = 0; k < count && n < (size_t)r; k++) {
      /* Stops at the number of bytes really written: with pieces of 10 and 20 bytes and a result
         of 15, it takes 10 and then 5. */
      size_t take = parts[k].iov_len < (size_t)r - n ? parts[k].iov_len : (size_t)r - n;
      memcpy(joined + n, parts[k].iov_base, take);
      n += take;
    }
    emit_write(t, offset, joined, n);
    free(joined);
  }
  pthread_mutex_unlock(&lock);
  errno = saved;
  return r;
}

/* Logs the new length, whether the file was cut or grown, and only when the call succeeded. */
static int truncate_common(int (*call)(int, off_t), int fd, off_t length) {
  pthread_mutex_lock(&lock);
  int r = call(fd, length);
  int saved = errno;
  struct tracked* t = tracked(fd);
  if (r == 0 && t) {
    char head[128];
    snprintf(head, sizeof head, "%d T %lu %lld", (int)getpid(), (unsigned long)t->inode, (long long)length);
    emit(head, NULL, 0);
  }
  pthread_mutex_unlock(&lock);
  errno = saved;
  return r;
}
int ftruncate(int fd, off_t length) {
  RESOLVE(ftruncate);
  return truncate_common(real_ftruncate, fd, length);
}
int ftruncate64(int fd, off_t length) {
  RESOLVE(ftruncate64);
  return truncate_common(real_ftruncate64, fd, length);
}
int truncate(const char* path, off_t length) {
  RESOLVE(truncate);
  char full[PATH_MAX];
  if (!absolute(AT_FDCWD, path, full)) return real_truncate(path, length);
  pthread_mutex_lock(&lock);
  struct stat st;
  int r = real_truncate(path, length);
  int saved = errno;
  /* There is no descriptor here, so the inode comes from the path. stat follows symbolic links, as
     truncate does. */
  if (r == 0 && stat(full, &st) == 0) {
    char head[128];
    snprintf(head, sizeof head, "%d T %lu %lld", (int)getpid(), (unsigned long)st.st_ino, (long long)length);
    emit(head, NULL, 0);
  }
  pthread_mutex_unlock(&lock);
  errno = saved;
  return r;
}

/* ---- syncs */

static int sync_common(int (*call)(int), int fd) {
  pthread_mutex_lock(&lock);
  int r = call(fd);
  int saved = errno;
  struct tracked* t = tracked(fd);
  /* A failed sync promises nothing and is not logged. As the lock was held during the call, no
     other thread's write under it can be logged between the sync and its line and so pass for
     synced. */
  if (r == 0 && t) {
    if (t->directory) {
      emit_path("D", t->path);
    } else {
      char head[128];
      snprintf(head, sizeof head, "%d S %lu", (int)getpid(), (unsigned long)t->inode);
      emit(head, NULL, 0);
    }
  }
  pthread_mutex_unlock(&lock);
  errno = saved;
  return r;
}
int fsync(int fd) {
  RESOLVE(fsync);
  return sync_common(real_fsync, fd);
}
int fdatasync(int fd) {
  RESOLVE(fdatasync);
  return sync_common(real_fdatasync, fd);
}
/* Only the flags are logged, not the range. */
int sync_file_range(int fd, off_t offset, off_t count, unsigned int flags) {
  RESOLVE(sync_file_range);
  pthread_mutex_lock(&lock);
  int r = real_sync_file_range(fd, offset, count, flags);
  int saved = errno;
  struct tracked* t = tracked(fd);
  if (r == 0 && t) {
    char head[128];
    snprintf(head, sizeof head, "%d F %lu %u", (int)getpid(), (unsigned long)t->inode, flags);
    emit(head, NULL, 0);
  }
  pthread_mutex_unlock(&lock);
  errno = saved;
  return r;
}
int syncfs(int fd) {
  RESOLVE(syncfs);
  pthread_mutex_lock(&lock);
  int r = real_syncfs(fd);
  int saved = errno;
  /* The descriptor need not be tracked, so the test is whether a log is open; without one emit
     would abort. */
  if (r == 0 && log_fd >= 0) {
    char head[64];
    snprintf(head, sizeof head, "%d A", (int)getpid());
    emit(head, NULL, 0);
  }
  pthread_mutex_unlock(&lock);
  errno = saved;
  return r;
}
void sync(void) {
  RESOLVE(sync);
  pthread_mutex_lock(&lock);
  real_sync();
  /* sync returns nothing and cannot report failure, so an open log is the only condition. */
  if (log_fd >= 0) {
    char head[64];
    snprintf(head, sizeof head, "%d A", (int)getpid());
    emit(head, NULL, 0);
  }
  pthread_mutex_unlock(&lock);
}

/* ---- names */

static int names_common(const char* op, int r, int ok_a, const char* a, int ok_b, const char* b) {
  /* The real call is made as an argument of this function, so errno still holds its value on
     entry. */
  int saved = errno;
  /* One side under the root is enough. The side outside is logged as an empty path, so a file
     moved out of the root shows where it left from. With one path, ok_b is 0 and ok_a decides. */
  if (r == 0 && (ok_a || ok_b)) {
    if (b) {
      emit_two(op, ok_a ? a : "", ok_b ? b : "");
    } else {
      emit_path(op, a);
    }
  }
  errno = saved;
  return r;
}

int renameat2(int olddir, const char* from, int newdir, const char* to, unsigned int flags) {
  RESOLVE(renameat2);
  char a[PATH_MAX], b[PATH_MAX];
  /* Worked out before the call and kept in local buffers, so the calls made here cannot disturb
     the errno of the rename. */
  int ok_a = absolute(olddir, from, a), ok_b = absolute(newdir, to, b);
  pthread_mutex_lock(&lock);
  int r = names_common("R", real_renameat2(olddir, from, newdir, to, flags), ok_a, a, ok_b, b);
  pthread_mutex_unlock(&lock);
  return r;
}
int renameat(int olddir, const char* from, int newdir, const char* to) {
  RESOLVE(renameat);
  char a[PATH_MAX], b[PATH_MAX];
  int ok_a = absolute(olddir, from, a), ok_b = absolute(newdir, to, b);
  pthread_mutex_lock(&lock);
  int r = names_common("R", real_renameat(olddir, from, newdir, to), ok_a, a, ok_b, b);
  pthread_mutex_unlock(&lock);
  return r;
}
int rename(const char* from, const char* to) {
  RESOLVE(rename);
  char a[PATH_MAX], b[PATH_MAX];
  int ok_a = absolute(AT_FDCWD, from, a), ok_b = absolute(AT_FDCWD, to, b);
  pthread_mutex_lock(&lock);
  int r = names_common("R", real_rename(from, to), ok_a, a, ok_b, b);
  pthread_mutex_unlock(&lock);
  return r;
}
int linkat(int olddir, const char* from, int newdir, const char* to, int flags) {
  RESOLVE(linkat);
  char a[PATH_MAX], b[PATH_MAX];
  int ok_a = absolute(olddir, from, a), ok_b = absolute(newdir, to, b);
  pthread_mutex_lock(&lock);
  int r = names_common("L", real_linkat(olddir, from, newdir, to, flags), ok_a, a, ok_b, b);
  pthread_mutex_unlock(&lock);
  return r;
}
int link(const char* from, const char* to) {
  RESOLVE(link);
  char a[PATH_MAX], b[PATH_MAX];
  int ok_a = absolute(AT_FDCWD, from, a), ok_b = absolute(AT_FDCWD, to, b);
  pthread_mutex_lock(&lock);
  int r = names_common("L", real_link(from, to), ok_a, a, ok_b, b);
  pthread_mutex_unlock(&lock);
  return r;
}
int unlinkat(int dirfd, const char* path, int flags) {
  RESOLVE(unlinkat);
  char a[PATH_MAX];
  int ok = absolute(dirfd, path, a);
  pthread_mutex_lock(&lock);
  /* With AT_REMOVEDIR unlinkat does the work of rmdir, so it gets rmdir's letter. */
  int r = names_common((flags & AT_REMOVEDIR) ? "X" : "U", real_unlinkat(dirfd, path, flags), ok, a, 0, NULL);
  pthread_mutex_unlock(&lock);
  return r;
}
int unlink(const char* path) {
  RESOLVE(unlink);
  char a[PATH_MAX];
  int ok = absolute(AT_FDCWD, path, a);
  pthread_mutex_lock(&lock);
  int r = names_common("U", real_unlink(path), ok, a, 0, NULL);
  pthread_mutex_unlock(&lock);
  return r;
}
int rmdir(const char* path) {
  RESOLVE(rmdir);
  char a[PATH_MAX];
  int ok = absolute(AT_FDCWD, path, a);
  pthread_mutex_lock(&lock);
  int r = names_common("X", real_rmdir(path), ok, a, 0, NULL);
  pthread_mutex_unlock(&lock);
  return r;
}
/* The C library's own remove would do its work inside the library, past the wrappers, so it is
   replaced by one that calls them. */
int remove(const char* path) {
  char a[PATH_MAX];
  struct stat st;
  /* lstat keeps a symbolic link to a directory from being taken for the directory; the link is
     unlinked. */
  if (absolute(AT_FDCWD, path, a) && lstat(a, &st) == 0 && S_ISDIR(st.st_mode)) return rmdir(path);
  return unlink(path);
}
int mkdirat(int dirfd, const char* path, mode_t mode) {
  RESOLVE(mkdirat);
  char a[PATH_MAX];
  int ok = absolute(dirfd, path, a);
  pthread_mutex_lock(&lock);
  int r = names_common("M", real_mkdirat(dirfd, path, mode), ok, a, 0, NULL);
  pthread_mutex_unlock(&lock);
  return r;
}
int mkdir(const char* path, mode_t mode) {
  RESOLVE(mkdir);
  char a[PATH_MAX];
  int ok = absolute(AT_FDCWD, path, a);
  pthread_mutex_lock(&lock);
  int r = names_common("M", real_mkdir(path, mode), ok, a, 0, NULL);
  pthread_mutex_unlock(&lock);
  return r;
}
int chmod(const char* path, mode_t mode) {
  RESOLVE(chmod);
  char a[PATH_MAX];
  int ok = absolute(AT_FDCWD, path, a);
  pthread_mutex_lock(&lock);
  int r = names_common("P", real_chmod(path, mode), ok, a, 0, NULL);
  pthread_mutex_unlock(&lock);
  return r;
}
int fchmod(int fd, mode_t mode) {
  RESOLVE(fchmod);
  pthread_mutex_lock(&lock);
  int r = real_fchmod(fd, mode);
  int saved = errno;
  /* The entry of a file holds no path, but the P line needs one, so it is read from /proc. */
  if (r == 0 && tracked(fd)) {
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) {
      target[n] = 0;
      emit_path("P", target);
    }
  }
  pthread_mutex_unlock(&lock);
  errno = saved;
  return r;
}
/* Logged like chmod, by path alone; the attribute's name and value are left out. */
int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
  RESOLVE(setxattr);
  char a[PATH_MAX];
  int ok = absolute(AT_FDCWD, path, a);
  pthread_mutex_lock(&lock);
  int r = names_common("P", real_setxattr(path, name, value, size, flags), ok, a, 0, NULL);
  pthread_mutex_unlock(&lock);
  return r;
}
int removexattr(const char* path, const char* name) {
  RESOLVE(removexattr);
  char a[PATH_MAX];
  int ok = absolute(AT_FDCWD, path, a);
  pthread_mutex_lock(&lock);
  int r = names_common("P", real_removexattr(path, name), ok, a, 0, NULL);
  pthread_mutex_unlock(&lock);
  return r;
}

/* ---- streams: fopen for writing under the root gets a stream that writes through write(2) */

static ssize_t stream_read(void* cookie, char* buffer, size_t size) { return read((int)(long)cookie, buffer, size); }
static ssize_t stream_write(void* cookie, const char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    /* The cookie is the descriptor number itself stored in a pointer. write is the wrapper above,
       and this is how stdio's buffered bytes reach the log. */
    ssize_t w = write((int)(long)cookie, buffer + done, size - done);
    if (w <= 0) return done ? (ssize_t)done : -1;
    done += (size_t)w;
  }
  return (ssize_t)done;
}
/* fopencookie expects the new position back through offset, and 0 or -1 as the result. */
static int stream_seek(void* cookie, off64_t* offset, int whence) {
  off_t r = lseek((int)(long)cookie, (off_t)*offset, whence);
  if (r < 0) return -1;
  *offset = r;
  return 0;
}
static int stream_close(void* cookie) {
  int fd = (int)(long)cookie;
  pthread_mutex_lock(&lock);
  /* The slot is freed before the close. Afterwards another thread could open a stream on the same
     number, and this loop would wipe its slot. */
  for (int k = 0; k < MAX_STREAMS; k++)
    if (streams[k].stream && streams[k].fd == fd) streams[k].stream = NULL;
  pthread_mutex_unlock(&lock);
  return close(fd);
}

static FILE* fopen_common(FILE* (*call)(const char*, const char*), const char* path, const char* mode) {
  char full[PATH_MAX];
  /* A mode without any of these letters cannot write, so the stream is left to the real fopen. */
  int writes = strpbrk(mode, "wa+") != NULL;
  if (!writes || !absolute(AT_FDCWD, path, full)) return call(path, mode);
  /* From here on the mode becomes open flags: w gives O_WRONLY with O_CREAT and O_TRUNC, a+ gives
     O_RDWR with O_CREAT and O_APPEND, and r+ gives O_RDWR alone. */
  int flags = strchr(mode, '+') ? O_RDWR : O_WRONLY;
  if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
  if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
  /* A w or a further on in the mode string can bring a read-only mode this far. */
  if (mode[0] == 'r' && !strchr(mode, '+')) flags = O_RDONLY;
  if (strchr(mode, 'e')) flags |= O_CLOEXEC;
  if (strchr(mode, 'x')) flags |= O_EXCL;
  /* This is the wrapper, so creation and truncation are logged and the descriptor is tracked. 0666
     is the mode fopen uses, less the umask. */
  int fd = open(path, flags, 0666);
  if (fd < 0) return NULL;
  cookie_io_functions_t io = {stream_read, stream_write, stream_seek, stream_close};
  FILE* stream = fopencookie((void*)(long)fd, mode, io);
  if (stream == NULL) {
    /* Without a stream nobody else would close the descriptor. */
    close(fd);
    return NULL;
  }
  pthread_mutex_lock(&lock);
  for (int k = 0; k < MAX_STREAMS; k++) {
    if (streams[k].stream == NULL) {
      streams[k].stream = stream;
      streams[k].fd = fd;
      break;
    }
  }
  pthread_mutex_unlock(&lock);
  return stream;
}
FILE* fopen(const char* path, const char* mode) {
  RESOLVE(fopen);
  return fopen_common(real_fopen, path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
  RESOLVE(fopen64);
  return fopen_common(real_fopen64, path, mode);
}
/* A stream from fopencookie has no descriptor as far as libc knows, so the table answers for it.
   That lets fsync(fileno(f)) work: fflush sends the data through stream_write as a W line, and the
   fsync then finds the tracked descriptor and adds the S line. */
int fileno(FILE* stream) {
  RESOLVE(fileno);
  pthread_mutex_lock(&lock);
  for (int k = 0; k < MAX_STREAMS; k++) {
    if (streams[k].stream == stream) {
      int fd = streams[k].fd;
      pthread_mutex_unlock(&lock);
      return fd;
    }
  }
  pthread_mutex_unlock(&lock);
  return real_fileno(stream);
}
