// d_echo: the Dravelon echomail interface.
int main() { return 0; }
