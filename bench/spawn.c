/* Times whole runs of two commands side by side.

   usage: spawn RUNS INPUT_A PROG_A [ARG...] -- INPUT_B PROG_B [ARG...]

   Runs A and B in turn, RUNS times each (which goes first alternates), each
   with standard input from its INPUT file and standard output to /dev/null,
   after a few warm-up runs. Prints one line: the median wall time of A and of
   B in seconds, their ratio, and the peak resident memory of A and of B in
   KiB. Fails if any run does not exit with status 0.

   The timed runs start through posix_spawn, which costs the least. The peak
   memory comes from one more run of each through fork: a child that shares
   this process's memory until exec (as posix_spawn's does) would report this
   process's pages as its own. A forked copy of this small process still adds
   its few pages, so the figure is an upper bound. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct command {
  const char* input;
  char** argv;
};

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void check_status(const struct command* c, int status) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "spawn: %s < %s did not exit with status 0\n", c->argv[0], c->input);
    exit(1);
  }
}

/* One run; returns its wall time in seconds. */
static double run_once(const struct command* c) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, c->input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const double t0 = now();
  pid_t pid;
  int status;
  if (posix_spawn(&pid, c->argv[0], &fa, NULL, c->argv, environ) != 0 ||
      waitpid(pid, &status, 0) != pid) {
    perror(c->argv[0]);
    exit(1);
  }
  const double t1 = now();
  posix_spawn_file_actions_destroy(&fa);
  check_status(c, status);
  return t1 - t0;
}

/* One run through fork; returns the peak resident memory in KiB. */
static long peak_rss(const struct command* c) {
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(1);
  }
  if (pid == 0) {
    const int in = open(c->input, O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
    close(in);
    close(out);
    execve(c->argv[0], c->argv, environ);
    _exit(127);
  }
  int status;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid) {
    perror("wait4");
    exit(1);
  }
  check_status(c, status);
  return ru.ru_maxrss;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double median(double* v, int n) {
  qsort(v, (size_t)n, sizeof *v, by_value);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char** argv) {
  int sep = 0;
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "--") == 0) sep = i;
  const int runs = argc > 1 ? atoi(argv[1]) : 0;
  if (runs < 1 || sep < 4 || argc - sep < 3) {
    fprintf(stderr, "usage: %s RUNS INPUT_A PROG_A [ARG...] -- INPUT_B PROG_B [ARG...]\n", argv[0]);
    return 2;
  }
  argv[sep] = NULL;
  const struct command a = {argv[2], argv + 3}, b = {argv[sep + 1], argv + sep + 2};
  double* ta = malloc(sizeof(double) * (size_t)runs);
  double* tb = malloc(sizeof(double) * (size_t)runs);
  if (ta == NULL || tb == NULL) return 1;
  for (int i = 0; i < 2; ++i) {
    run_once(&a);
    run_once(&b);
  }
  for (int i = 0; i < runs; ++i) {
    if (i % 2 == 0) {
      ta[i] = run_once(&a);
      tb[i] = run_once(&b);
    } else {
      tb[i] = run_once(&b);
      ta[i] = run_once(&a);
    }
  }
  const double ma = median(ta, runs), mb = median(tb, runs);
  printf("%.9f %.9f %.3f %ld %ld\n", ma, mb, ma / mb, peak_rss(&a), peak_rss(&b));
  return 0;
}
