// Linked with one whole library: the link itself is the check, so nothing runs.
int main() { return 0; }
