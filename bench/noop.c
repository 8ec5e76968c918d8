/* A program that does nothing: the floor of any start-up, the loader and the
 * C library's own. */
int main(void) { return 0; }
