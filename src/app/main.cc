// Entry point: everything lives in the library so the tests can reach it.
int main() { return 0; }
