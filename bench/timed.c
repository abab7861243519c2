/* Runs a command and writes its wall time in microseconds and its peak
   resident memory in KiB, "<us> <KiB>", to a file, leaving the command's own
   streams alone. Usage: timed FILE COMMAND [ARG...]. Exits with the command's
   status. POSIX only, so that the benchmark runs wherever a JVM does. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

int main(int argc, char **argv) {
    long long start, end, peak;
    pid_t pid;
    int status;
    struct rusage usage;
    FILE *out;
    if (argc < 3) {
        fputs("usage: timed FILE COMMAND [ARG...]\n", stderr);
        return 2;
    }
    start = now_us();
    pid = fork();
    if (pid < 0) {
        perror("timed: fork");
        return 2;
    }
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    if (waitpid(pid, &status, 0) != pid) {
        perror("timed: waitpid");
        return 2;
    }
    end = now_us();
    getrusage(RUSAGE_CHILDREN, &usage);
    peak = usage.ru_maxrss;
#ifdef __APPLE__
    peak /= 1024; /* bytes there, KiB on Linux */
#endif
    out = fopen(argv[1], "w");
    if (out == NULL || fprintf(out, "%lld %lld\n", end - start, peak) < 0 || fclose(out) != 0) {
        perror(argv[1]);
        return 2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
