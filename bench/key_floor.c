/* The floor of a pause's key: the least a program can do between a key typed
 * at a pause and the next result on the screen. It reads the sixteen numbers
 * and sets the controlling terminal raw once, before the first result, so
 * that each pause is only a poll() on the terminal, the read() of the key
 * and the write() of the next result; the modes are given back at the end.
 * Without a controlling terminal the pauses pass at once. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static void write_all(const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= (size_t)n;
    }
}

int main(void) {
    short A[4][4] = {{0}};
    char results[16][16];
    for (int e = 0; e < 16; ++e) {
        if (scanf("%hd", &A[e / 4][e % 4]) != 1) A[e / 4][e % 4] = 0;
        short b = 32767;
        for (int k = 0; k < 4; ++k) {
            if (A[k][k] < b) b = A[k][k];
        }
        snprintf(results[e], sizeof results[e], "Min = %d", b);
    }

    int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    struct termios cooked, raw;
    if (tty >= 0 && tcgetattr(tty, &cooked) == 0) {
        raw = cooked;
        raw.c_lflag &= (tcflag_t) ~(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(tty, TCSANOW, &raw) != 0) tty = -1;
    } else {
        tty = -1;
    }
    for (int e = 0; e < 16; ++e) {
        write_all(results[e], strlen(results[e]));
        if (tty < 0) continue;
        struct pollfd key = {tty, POLLIN, 0};
        unsigned char byte;
        if (poll(&key, 1, -1) < 0 || read(tty, &byte, 1) <= 0) {
            tcsetattr(tty, TCSANOW, &cooked);
            tty = -1;
        }
    }
    if (tty >= 0) tcsetattr(tty, TCSANOW, &cooked);
    return 0;
}
