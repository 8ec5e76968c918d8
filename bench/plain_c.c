/* The same job written as the plain C program one would write first, with
 * the C library's scanf and printf: the yardstick for the start-up and
 * whole-run cost of diagmin. Its pause reads the controlling terminal when
 * there is one, as diagmin's does, and passes at once when there is none. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

static short A[4][4];

static void pause_for_key(int tty) {
    struct termios cooked, raw;
    unsigned char key;
    if (tty < 0) return;
    /* On a terminal stdout is line-buffered and a result ends no line: the
     * pause shows it first, as diagmin's does. */
    fflush(stdout);
    if (tcgetattr(tty, &cooked) != 0) return;
    raw = cooked;
    raw.c_lflag &= (tcflag_t) ~(ICANON | ECHO | ISIG | IEXTEN);
    tcsetattr(tty, TCSANOW, &raw);
    if (read(tty, &key, 1) < 0) key = 0;
    tcsetattr(tty, TCSANOW, &cooked);
}

int main(void) {
    int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            scanf("%hd", &A[i][j]);
            short b = 32767;
            for (int k = 0; k < 4; ++k) {
                if (A[k][k] < b) b = A[k][k];
            }
            printf("Min = %d", b);
            pause_for_key(tty);
        }
    }
    return 0;
}
