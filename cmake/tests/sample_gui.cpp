// A GUI-subsystem program built by gk_program: it only has to start and end.
int main() { return 0; }
