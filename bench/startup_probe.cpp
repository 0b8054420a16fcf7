// Does nothing. Timed next to `brx --version`, it shows what loading its libraries
// costs before any code of the program runs.
int main() { return 0; }
