// dvu: Dravelon Utilities.
int main() { return 0; }
