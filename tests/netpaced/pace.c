/* A sound card for ALSA's file device, built for the machine that runs wine: it takes the WAV that
 * the device writes at real time, at the rate its header gives, and keeps what it played in
 * DIR/play-PID.wav. When the sound does not come in time it plays silence for as long as it
 * waited, as a card that runs dry does, so the file tells what a listener heard and when. The file
 * appears (renamed from .part, sizes set) once the device was closed, and only if it played
 * something, so a reader knows it is whole. A small program rather than a script: a script's
 * start-up (seconds on a busy machine) would hold up the device's first writes, and the player.
 *     pace DIR */
#define _POSIX_C_SOURCE 200809L
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static const double kStartSeconds = 0.5;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void SleepFor(double seconds) {
  struct timespec t;
  t.tv_sec = (time_t)seconds;
  t.tv_nsec = (long)((seconds - (double)t.tv_sec) * 1e9);
  nanosleep(&t, NULL);
}

static int ReadExact(uint8_t* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t k = read(0, buf + got, n - got);
    if (k <= 0) return 0;
    got += (size_t)k;
  }
  return 1;
}

static uint32_t U32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void Put32(FILE* f, long at, uint32_t v) {
  const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
  fseek(f, at, SEEK_SET);
  fwrite(b, 1, 4, f);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  /* The head up to the data chunk, kept as it came. */
  static uint8_t head[4096];
  size_t headSize = 12;
  if (!ReadExact(head, 12) || memcmp(head, "RIFF", 4) != 0) return 0;
  uint32_t rate = 0, align = 0;
  for (;;) {
    if (headSize + 8 > sizeof(head) || !ReadExact(head + headSize, 8)) return 0;
    const uint8_t* id = head + headSize;
    const uint32_t size = U32(id + 4);
    headSize += 8;
    if (memcmp(id, "data", 4) == 0) break;
    const size_t body = size + (size & 1);
    if (headSize + body > sizeof(head) || !ReadExact(head + headSize, body)) return 0;
    if (memcmp(id, "fmt ", 4) == 0 && size >= 16) {
      rate = U32(head + headSize + 4);
      align = (uint32_t)head[headSize + 12] | (uint32_t)head[headSize + 13] << 8;
    }
    headSize += body;
  }
  if (rate == 0 || align == 0) return 0;
  const double perSecond = (double)rate * align;

  char part[4096], done[4096];
  snprintf(part, sizeof(part), "%s/play-%ld.part", argv[1], (long)getpid());
  snprintf(done, sizeof(done), "%s/play-%ld.wav", argv[1], (long)getpid());
  FILE* f = fopen(part, "wb");
  if (!f) return 1;
  fwrite(head, 1, headSize, f);

  /* The card starts once the pipe before it is full, as a card starts with its buffer filled:
   * the device's writes then block only as long as the card takes to play a piece. (ALSA's null
   * device under the file device takes sound at once, so wine takes an empty pipe for a device
   * about to run dry and pads it with silence of its own.) */
  struct pollfd first = {0, POLLIN, 0};
  poll(&first, 1, -1);
  SleepFor(kStartSeconds);
  const double start = Now();
  static uint8_t buf[1024], zeros[4096];
  size_t carry = 0;   /* bytes of a frame not yet whole */
  uint64_t total = 0; /* bytes played, silence included */
  for (;;) {
    const double ahead = start + (double)total / perSecond - Now();
    if (ahead > 0) SleepFor(ahead);
    struct pollfd p = {0, POLLIN, 0};
    const int ready = poll(&p, 1, 0) == 1;
    const double asked = Now();
    const ssize_t n = read(0, buf + carry, sizeof(buf) - carry);
    if (n <= 0) break;
    const double came = Now();
    if (!ready) {
      /* The card needed sound at `due` and had none until `came`: it played silence. A wait of
       * a millisecond or two is the reader's own. */
      const double due = start + (double)total / perSecond;
      const double dry = came - (asked > due ? asked : due);
      if (dry > 0.002) {
        uint64_t left = (uint64_t)(dry * rate) * align;
        fprintf(stderr, "pace: ran dry at %.3f s for %.2f ms\n", (double)total / perSecond,
                dry * 1000);
        total += left;
        while (left > 0) {
          const size_t k = left < sizeof(zeros) ? (size_t)left : sizeof(zeros) / align * align;
          fwrite(zeros, 1, k, f);
          left -= k;
        }
      }
    }
    const size_t have = carry + (size_t)n;
    const size_t whole = have / align * align;
    fwrite(buf, 1, whole, f);
    total += whole;
    carry = have - whole;
    memmove(buf, buf + whole, carry);
  }
  Put32(f, 4, (uint32_t)(headSize - 8 + total));
  Put32(f, (long)headSize - 4, (uint32_t)total);
  fclose(f);
  if (total == 0) return remove(part) != 0;
  return rename(part, done) != 0;
}
