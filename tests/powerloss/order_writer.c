/* A job with known safe and unsafe write orders, for the power-loss harness's check of itself:
 *   order_writer MODE DIR
 * moves DIR/in/JOB into DIR/out/JOB (the job done once: in/JOB removed once out/JOB holds it), or
 * with MODE inplace overwrites DIR/out/JOB with in/JOB's bytes in place. When in/JOB is missing
 * there is nothing to do. The modes:
 *   safe        written to out/JOB.tmp, synced, renamed, out/ synced, in/JOB removed, in/ synced
 *   nosync      as safe but the data is never synced: an empty out/JOB after a power cut
 *   nodirsync   as safe but out/ is not synced before in/JOB goes: the rename may be lost
 *   inplace     out/JOB rewritten in place in two 4 KiB writes, then synced: torn pages
 *   stdio       as safe, through fopen, fwrite, fflush, fsync(fileno), fclose
 *   stdio-nosync  as stdio without the fsync */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void fail(const char* what) {
  perror(what);
  exit(1);
}

static void sync_dir(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0 || fsync(fd) != 0) fail(path);
  close(fd);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const char* mode = argv[1];
  char in[4096], out[4096], tmp[4096], in_dir[4096], out_dir[4096];
  snprintf(in, sizeof in, "%s/in/JOB", argv[2]);
  snprintf(out, sizeof out, "%s/out/JOB", argv[2]);
  snprintf(tmp, sizeof tmp, "%s/out/JOB.tmp", argv[2]);
  snprintf(in_dir, sizeof in_dir, "%s/in", argv[2]);
  snprintf(out_dir, sizeof out_dir, "%s/out", argv[2]);
  static char data[1 << 16];
  int fd = open(in, O_RDONLY);
  if (fd < 0) return 0;
  ssize_t size = read(fd, data, sizeof data);
  close(fd);
  if (size < 0) fail(in);
  unlink(tmp);   /* a dead run's half-written file */
  if (strcmp(mode, "inplace") == 0) {
    fd = open(out, O_WRONLY | O_CREAT, 0644);
    if (fd < 0) fail(out);
    for (ssize_t at = 0; at < size; at += 4096) {
      size_t n = (size_t)(size - at < 4096 ? size - at : 4096);
      if (pwrite(fd, data + at, n, at) != (ssize_t)n) fail(out);
    }
    if (fdatasync(fd) != 0) fail(out);
    close(fd);
  } else if (strncmp(mode, "stdio", 5) == 0) {
    FILE* f = fopen(tmp, "w");
    if (f == NULL) fail(tmp);
    if (fwrite(data, 1, (size_t)size, f) != (size_t)size || fflush(f) != 0) fail(tmp);
    if (strcmp(mode, "stdio") == 0 && fsync(fileno(f)) != 0) fail("fsync");
    if (fclose(f) != 0) fail(tmp);
    if (rename(tmp, out) != 0) fail(out);
    sync_dir(out_dir);
  } else {
    fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fail(tmp);
    if (write(fd, data, (size_t)size) != size) fail(tmp);
    if (strcmp(mode, "nosync") != 0 && fdatasync(fd) != 0) fail(tmp);
    close(fd);
    if (rename(tmp, out) != 0) fail(out);
    if (strcmp(mode, "nodirsync") != 0) sync_dir(out_dir);
  }
  if (unlink(in) != 0) fail(in);
  sync_dir(in_dir);
  return 0;
}
