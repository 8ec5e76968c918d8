// diagmin: reads a 4x4 matrix element by element and, after each one, shows
// the smallest value on its main diagonal and waits for a key.
#include "console.h"

cell A[4][4];  // the matrix; elements not read yet are 0
cell b;        // the diagonal minimum of the latest scan
cell i;        // row of the element being read
cell j;        // column of the element being read

int main() {
    using console::getch;
    using console::printf;
    using console::scanf;

    for (i = 0; i < 4; ++i) {
        for (j = 0; j < 4; ++j) {
            scanf("%d", A[i][j]);
            b = 32767;
            for (cell k = 0; k < 4; ++k) {
                if (A[k][k] < b) b = A[k][k];
            }
            printf("Min = %d", b);
            getch();
        }
    }
    // The standard exit: a buffered output is written out, and the status
    // says whether all of it could be.
    return console::finish();
}
